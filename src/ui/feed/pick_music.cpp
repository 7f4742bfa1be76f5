#include "ui/feed/pick_music.h"

#include "ui/nav/nav.h"

namespace fenk::ui::feed {

QCoro::Task<std::optional<MusicPick>> pickMusic(const QWidget* context, std::optional<fenk::feed::NoteMusic> music,
                                                bool hasVideo) {
    auto pushing = nav::push<MusicPick>(context, new MusicPickerPage(std::move(music), hasVideo));
    co_return co_await std::move(pushing);
}

}  // namespace fenk::ui::feed
