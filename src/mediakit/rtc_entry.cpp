// GStreamer's call media engine, made when the first call needs it.
#include "calls/gst/gst_engine.h"
#include "mediakit/kit_entry.h"

extern "C" FENK_MEDIAKIT_EXPORT fenk::rtc::RtcEngine* fenk_media_rtc_engine(const std::function<bool()>* loopbackOnly) {
    auto options = fenk::rtc::gst::MediaOptions::fromEnvironment();
    if (loopbackOnly) options.loopbackOnly = *loopbackOnly;
    return new fenk::rtc::gst::GstRtcEngine(std::move(options));
}

extern "C" FENK_MEDIAKIT_EXPORT void fenk_media_warm_calls() {
    fenk::rtc::gst::GstRtcEngine::warm();
}
