// Group calls' media on GStreamer, made when the first group call needs it.
#include "calls/gst/gst_relay_engine.h"
#include "mediakit/kit_entry.h"

extern "C" FENK_MEDIAKIT_EXPORT fenk::gcalls::RelayEngine* fenk_media_relay_engine(const std::function<bool()>* loopbackOnly) {
    auto options = fenk::rtc::gst::MediaOptions::fromEnvironment();
    if (loopbackOnly) options.loopbackOnly = *loopbackOnly;
    return new fenk::rtc::gst::GstRelayEngine(std::move(options));
}
