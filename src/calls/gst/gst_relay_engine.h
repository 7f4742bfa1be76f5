#pragma once
// Group calls' capture and relay connections on GStreamer. The camera sends
// 640 x 360 at 24 frames, the screen at most 1280 x 720 at 15 (test sources
// when FENK_MEDIA=test, as for one-to-one calls).
#include "calls/gst/gst_engine.h"
#include "gcalls/gcall_relay.h"

namespace fenk::rtc::gst {

class GstRelayEngine final : public gcalls::RelayEngine {
public:
    explicit GstRelayEngine(MediaOptions options = MediaOptions::fromEnvironment());

    QCoro::Task<StreamPtr> userMedia(bool video) override;
    QCoro::Task<StreamPtr> screenMedia() override;
    std::unique_ptr<gcalls::RelayConnection> connect(const Json& iceServers) override;
    StreamPtr wrap(const TrackPtr& track, const QString& label) override;
    void setSpeaker(bool on) override { speaker_ = on; }

    MediaOptions& options() { return options_; }

private:
    MediaOptions options_;
    bool speaker_ = false;
};

}  // namespace fenk::rtc::gst
