/*
 * Reads a video's thumbnail and length through a replaceable function: probeVideo() calls the one
 * given to setVideoProber(), or the media kit's when that slot is empty.
 */
#include "media/video_probe.h"

#include "media/media_kit.h"

namespace fenk::media {

namespace {

VideoProber& proberSlot() {
    static VideoProber prober;
    return prober;
}

}  // namespace

void setVideoProber(VideoProber prober) {
    proberSlot() = std::move(prober);
}

QCoro::Task<std::optional<VideoProbe>> probeVideo(QString path) {
    if (proberSlot()) {
        auto probing = proberSlot()(path);
        co_return co_await std::move(probing);
    }
    auto probing = mediaKit().probeVideo(path);
    co_return co_await std::move(probing);
}

}  // namespace fenk::media
