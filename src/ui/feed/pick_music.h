#pragma once
// How the note composer and the story editor open the music picker: pushes
// MusicPickerPage and resolves with its pick, or nothing when it was left
// with back (keep the music you had). A pick whose m is empty removes it.
#include "ui/feed/music_picker_page.h"

#include <qcoro/qcorotask.h>

namespace fenk::ui::feed {

QCoro::Task<std::optional<MusicPick>> pickMusic(const QWidget* context, std::optional<fenk::feed::NoteMusic> music,
                                                bool hasVideo);

}  // namespace fenk::ui::feed
