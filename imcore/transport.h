#pragma once
// The core's link to a server. The store and event logic talk only to this
// interface; the null transport below accepts everything locally, the
// websocket one (ws_transport.h) speaks to the local back end.
#include <functional>
#include <memory>
#include <string>

#include "imcore/core_types.h"

namespace fenk::imcore {

class Transport {
public:
    // What the server pushes reaches the core through this sink, one frame at
    // a time in arrival order, with a "type": "msg", "read", "revoke",
    // "friendRequest", "group", or "link" ({"up": bool}) when the link comes
    // back after a loss or goes down. Called on the transport's own thread:
    // the sink must not wait for the core.
    using IncomingSink = std::function<void(const Json& frame)>;

    virtual ~Transport() = default;
    virtual Outcome login(const std::string& userID, const std::string& token) = 0;
    virtual void logout() = 0;
    // Hands an outgoing message (already complete) to the server; an error
    // outcome marks the send failed. The data of a success may carry the
    // server's {"seq", "serverMsgID", "sendTime"}. May wait for the link.
    virtual Outcome deliver(const Json& message) = 0;
    // Any other request of the server ({"type", ...}); waits for its answer.
    virtual Outcome request(const Json&) { return Outcome::ok(); }
    // A request whose answer nobody waits for; kept until the link is up.
    virtual void post(const Json&) {}
    // Uploads a local file; the data is {"url"}. The progress callback gets 0..100.
    virtual Outcome upload(const std::string&, const std::string&,
                           const std::function<void(int)>&) {
        return Outcome::error(kErrArgs, "no server to upload to");
    }
    // Tells the link's news (up) again after delayMs if the same link is still
    // up then, with "again": true: a catch-up that failed on a link that stayed
    // up is run again, or what came while the app was away would wait for the
    // next reconnect.
    virtual void linkNewsAgain(int /*delayMs*/, bool /*first*/) {}
    // True when a server is behind this transport.
    virtual bool remote() const { return false; }
    virtual void setIncomingSink(IncomingSink sink) = 0;
};

// No server: logins and sends succeed, nothing ever arrives by itself (tests
// inject incoming messages through the control interface instead).
class NullTransport final : public Transport {
public:
    Outcome login(const std::string&, const std::string&) override { return Outcome::ok(); }
    void logout() override {}
    Outcome deliver(const Json&) override { return Outcome::ok(); }
    void setIncomingSink(IncomingSink sink) override { sink_ = std::move(sink); }

private:
    IncomingSink sink_;
};

}  // namespace fenk::imcore
