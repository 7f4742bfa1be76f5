#pragma once
// What pasted or dropped files give a note: the pictures among them (read
// whole, up to 200 MiB each, silently passed over beyond that or when
// unreadable), the videos (by extension, with their sizes) and a count of
// files that are neither. Reads files: call it off the UI thread.
#include "notes/media/image_jobs.h"

#include <QStringList>

#include <vector>

namespace fenk::notes::media {

constexpr qint64 kMaxClipPicture = 209'715'200;

struct NoteClip {
    std::vector<PictureBytes> images{};
    QString words{};
    std::vector<NoteVideo> videos{};
    int skipped = 0;
    bool empty() const { return images.empty() && videos.empty(); }
};

std::vector<PictureBytes> readImageFiles(const QStringList& paths);
NoteClip noteClipFromFiles(const QStringList& paths);

}  // namespace fenk::notes::media
