/*
 * Reads users' privacy choices from the server's JSON data and decides whether a message or nudge
 * may go through. The receiver's settings count, not the sender's. A refusal is the text to answer
 * with; nullopt means allowed. Nothing here writes, and a missing or malformed setting falls back
 * to a default: off for flags, "all" for voice, "friends" for nudges.
 */
#include "backend/accounts/privacy_prefs.h"
#include "backend/messaging/friend_index.h"

namespace fenk::backend::privacy_prefs {

namespace {

const Json& privacyMemberOf(const Json& data, const char* bucket, const QString& userID) {
    // Static because the function returns a reference, which must outlive the call. Otherwise the
    // result points into data and holds only while that entry is unchanged.
    static const Json empty = Json::object();
    const auto all = data.find(bucket);
    if (all == data.end() || !all->is_object()) return empty;
    const auto mine = all->find(userID.toStdString());
    return mine != all->end() && mine->is_object() ? *mine : empty;
}

}  // namespace

Json prefsOf(const Json& data, const QString& userID) {
    return privacyMemberOf(data, "prefs", userID);
}

bool flagOn(const Json& data, const QString& userID, const char* key) {
    const Json& mine = privacyMemberOf(data, "prefs", userID);
    const auto it = mine.find(key);
    // The type is tested first because get<bool> throws on other types; a stored 1 or "true"
    // counts as off.
    return it != mine.end() && it->is_boolean() && it->get<bool>();
}

QString voiceFrom(const Json& data, const QString& userID) {
    const Json& mine = privacyMemberOf(data, "prefs", userID);
    const auto it = mine.find("voiceFrom");
    if (it == mine.end() || !it->is_string()) return QStringLiteral("all");
    const std::string v = it->get<std::string>();
    // Only the two restricting values pass; an unknown word means "all".
    return v == "friends" || v == "none" ? QString::fromStdString(v) : QStringLiteral("all");
}

std::optional<QString> directRefusal(const Json& data, const QString& from, const QString& to,
                                     bool friends, qint64 contentType) {
    // Messages to oneself skip the receiver's own limits.
    if (from == to) return std::nullopt;
    if (!friends && flagOn(data, to, "friendsOnlyDM"))
        return QStringLiteral("the user takes messages from friends only");
    // The voice setting is consulted for this content type only, after the friends-only rule, so a
    // stranger blocked by both gets the friends-only text. Here the caller supplies friends;
    // nudgeRefusal looks the friendship up itself.
    if (contentType == 103) {
        const QString voice = voiceFrom(data, to);
        if (voice == QLatin1String("none")) return QStringLiteral("the user takes no voice messages");
        if (voice == QLatin1String("friends") && !friends)
            return QStringLiteral("the user takes voice messages from friends only");
    }
    return std::nullopt;
}

bool areFriends(const Json& data, const QString& a, const QString& b) {
    return friend_index::areFriends(data, a, b);
}

std::optional<QString> nudgeRefusal(const Json& data, const QString& from, const QString& to) {
    const QString mode = nudgeMode(data, to);
    if (mode == QLatin1String("off")) return QStringLiteral("The user does not take nudges");
    // Friendship is looked up in this mode alone. It is also the default, so a user who never
    // chose a mode refuses nudges from strangers.
    if (mode == QLatin1String("friends") && !areFriends(data, from, to))
        return QStringLiteral("The user takes nudges from friends only");
    return std::nullopt;
}

QString nudgeMode(const Json& data, const QString& userID) {
    const Json& mine = privacyMemberOf(data, "nudgePrefs", userID);
    const auto it = mine.find("mode");
    if (it == mine.end() || !it->is_string()) return QStringLiteral("friends");
    const std::string v = it->get<std::string>();
    return v == "all" || v == "off" ? QString::fromStdString(v) : QStringLiteral("friends");
}

QString nudgeText(const Json& data, const QString& userID) {
    const Json& mine = privacyMemberOf(data, "nudgePrefs", userID);
    const auto it = mine.find("text");
    // Empty when no text was set or the stored value is not a string.
    return it != mine.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

}  // namespace fenk::backend::privacy_prefs
