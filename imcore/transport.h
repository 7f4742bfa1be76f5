#pragma once
// The core's link to a server. The store and event logic talk only to this
// interface; the null transport below accepts everything locally, a later
// one will speak to a local back end over a websocket.
#include <functional>
#include <memory>
#include <string>

#include "imcore/core_types.h"

namespace fenk::imcore {

class Transport {
public:
    // Messages pushed by the server reach the core through this sink.
    using IncomingSink = std::function<void(const Json& message)>;

    virtual ~Transport() = default;
    virtual Outcome login(const std::string& userID, const std::string& token) = 0;
    virtual void logout() = 0;
    // Hands an outgoing message (already stored, seq assigned) to the server;
    // an error outcome marks the send failed.
    virtual Outcome deliver(const Json& message) = 0;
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
