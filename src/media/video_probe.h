#pragma once
// What sending a video needs from the file itself: a JPEG thumbnail of its
// first frame (at most 720 x 720, quality 80) and its length.
#include <qcoro/qcorotask.h>
#include <QString>

#include <functional>
#include <optional>

namespace fenk::media {

struct VideoProbe {
    QString thumbPath;
    qint64 seconds = 0;  // whole seconds, rounded down; 0 when unknown
};

// None when no frame could be read (not a video, or none in time).
QCoro::Task<std::optional<VideoProbe>> probeVideo(QString path);

// Replaces the prober (tests); empty restores the Qt Multimedia one.
using VideoProber = std::function<QCoro::Task<std::optional<VideoProbe>>(QString)>;
void setVideoProber(VideoProber prober);

}  // namespace fenk::media
