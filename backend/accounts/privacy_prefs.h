#pragma once
// What a user's privacy preferences (data "prefs", written through
// "/biz/me/prefs") let others do. Read by the relay and the routes that act
// on another user: a value of the wrong type reads as the open default.
#include "backend/http_types.h"

#include <optional>

namespace fenk::backend::privacy_prefs {

// The user's preference object, or an empty object.
Json prefsOf(const Json& data, const QString& userID);
// True only when the key holds exactly JSON true.
bool flagOn(const Json& data, const QString& userID, const char* key);
// "all", "friends" or "none"; anything else reads as "all".
QString voiceFrom(const Json& data, const QString& userID);

// Why from may not send a one-to-one message of contentType to to; nullopt
// when allowed. 103 is a voice message.
std::optional<QString> directRefusal(const Json& data, const QString& from, const QString& to,
                                     bool friends, qint64 contentType);

// Whether a and b are friends (data "friends", pairs of ids).
bool areFriends(const Json& data, const QString& a, const QString& b);
// Why from may not nudge to under to's nudge settings; nullopt when allowed.
std::optional<QString> nudgeRefusal(const Json& data, const QString& from, const QString& to);

// The nudge settings {"mode": "all"|"friends"|"off", "text"} of a user
// (data "nudgePrefs"); mode "friends" and an empty text when none are stored.
QString nudgeMode(const Json& data, const QString& userID);
QString nudgeText(const Json& data, const QString& userID);

}  // namespace fenk::backend::privacy_prefs
