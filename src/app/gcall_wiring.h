#pragma once
// Group calls in the running app: the service's dependencies after each IM
// login (after the one-to-one calls' own), the "fenk.gcall" notices, the
// one-to-one calls' busy hook, the group page's admin-only switch, and the
// group chat's call button and banner.
#include <memory>

namespace fenk {
class Im;
}
namespace fenk::rtc {
class VideoRenderer;
}
namespace fenk::gcalls {
class GcallService;
class RelayEngine;
}

namespace fenk::app {

// The capture and relay connection of group calls: GStreamer's from the
// media library (loaded at the first group call); tests may set their own
// before the IM login.
fenk::gcalls::RelayEngine*& gcallRelayEngine();

// The renderer of one stream on the group-call screens (the call engine's).
std::unique_ptr<rtc::VideoRenderer> makeGcallRenderer();

// service: GcallService::I() in the app; tests hand in their own.
void wireGroupCalls(Im& im, gcalls::GcallService& service);

}  // namespace fenk::app
