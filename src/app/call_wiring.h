#pragma once
// One-to-one calls in the running app: the IM session's call hooks (the
// service's dependencies and restore after each login, the "fenk.call"
// notices, CallPush), the call record summaries, the notifier's call
// balloon, the chat's call actions (header, composer, record bubbles), the
// profile's call and ringtone rows, the notification settings' ringtone row,
// and the call window.
namespace fenk {
class Im;
class Notifier;
}
namespace fenk::calls {
class CallService;
}

namespace fenk::app {

// service: the process's (CallService::I()) in the app; tests hand in their own.
void wireCalls(Im& im, Notifier& notifier, calls::CallService& service);
// Loads the media library and starts GStreamer on a worker thread, a moment
// after the first frame: the first call then shows its screen as fast as later ones.
void warmCallMedia();

}  // namespace fenk::app
