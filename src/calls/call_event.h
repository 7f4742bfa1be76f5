#pragma once
// One "fenk.call" business notice from the back end, and its parser.
#include "util/json.h"

#include <QString>

#include <optional>

namespace fenk::calls {

// Every field is text; "" when the key is absent.
struct CallEvent {
    QString kind{};    // "ring", "accepted", "taken", "ended", "signal"
    QString callID{};
    QString from{};    // the caller ("ring")
    QString media{};   // "voice" or "video" ("ring")
    QString reason{};  // end reason ("ended")
    QString type{};    // signal type: "offer", "answer", "ice", "control"
    QString data{};    // signal payload, a JSON text
    QString device{};  // the device that answered ("taken")
    QString forUser{};  // the user the notice is meant for; empty = any ("for")

    static CallEvent fromJson(const Json& data);
};

namespace call_service {

// A notice text or object -> the event, or none when it is no call notice.
// The object may come whole or as JSON text in a "detail" field.
std::optional<CallEvent> parseCallNotice(const Json& value);
std::optional<CallEvent> parseCallNotice(const std::string& text);

}  // namespace call_service
}  // namespace fenk::calls
