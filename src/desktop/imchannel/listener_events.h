#pragma once
// Turns the IM core's listener events (an event code and a data text per
// listener slot) into the event calls that the IM SDK client expects on its
// channel: the listener's name, and a map with "type" and, where the event has
// them, "data", "errCode" and "errMsg". Codes a listener does not list are
// dropped.
#include "engine/value.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace fenk::imchannel {

// The listener slots the channel gives out, by the key it remembers them under.
enum class ListenerKind { Conn, User, Friend, Group, Conversation, AdvancedMsg, CustomBusiness };

// The channel method under which a listener's events reach the client,
// e.g. "connectListener".
const char* eventCallName(ListenerKind kind);

struct ListenerEvent {
    std::string callName;  // "connectListener", ...
    std::string type;      // the listener method, e.g. "onRecvNewMessage"
    std::optional<Value> data;
    std::optional<int64_t> errCode;
    std::optional<std::string> errMsg;

    // The argument map of the event call: "type" first, then only the parts present.
    Value arguments() const;
};

// A listener event whose data has a member of the wrong kind ("errCode" or
// "progress" that is not a number); the event is not delivered.
class ListenerEventError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// advancedMsgListenerId is echoed as "id" in every advanced-message event.
// Returns nothing for a code the listener does not list; throws ListenerEventError.
std::optional<ListenerEvent> translateListenerEvent(ListenerKind kind, int64_t code,
                                                    const std::string& data,
                                                    const std::string& advancedMsgListenerId);

// The event call of one send progress report; clientMsgID is the value of the
// send call's "message" member of that name (null when there is none).
ListenerEvent sendProgressEvent(Value clientMsgID, int64_t progress);

}  // namespace fenk::imchannel
