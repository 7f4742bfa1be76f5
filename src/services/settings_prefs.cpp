/*
 * Reads the privacy switches from the server's preference object or from the device-wide copies,
 * with off and "all" standing in where the object has no usable value.
 */
#include "services/settings_prefs.h"

#include "services/session_store.h"

namespace fenk::settings_prefs {

bool flagOf(const Json& prefs, const char* key) {
    if (!prefs.is_object()) return false;
    const auto it = prefs.find(key);
    // The kind is checked before get<bool>, which throws on other kinds, so 1 or "true" reads as
    // false.
    return it != prefs.end() && it->is_boolean() && it->get<bool>();
}

QString voiceFromOf(const Json& prefs) {
    if (!prefs.is_object()) return QStringLiteral("all");
    const auto it = prefs.find(kVoiceFrom);
    if (it == prefs.end() || !it->is_string()) return QStringLiteral("all");
    const std::string v = it->get<std::string>();
    return v == "friends" || v == "none" ? QString::fromStdString(v) : QStringLiteral("all");
}

PrivacyPrefs PrivacyPrefs::fromJson(const Json& prefs) {
    // Positional: the order must match the fields of PrivacyPrefs, and two swapped flags would
    // still compile.
    return {flagOf(prefs, kFriendsOnly), flagOf(prefs, kHidePresence), flagOf(prefs, kInviteApproval),
            flagOf(prefs, kHideForwardName), voiceFromOf(prefs)};
}

PrivacyPrefs PrivacyPrefs::fromLocal(const SessionStore& store) {
    // hideForwardName and voiceFrom have no local copy, so they keep their defaults, false and
    // "all".
    PrivacyPrefs p;
    p.friendsOnly = store.getBool(kFriendsOnly, false);
    p.hidePresence = store.getBool(kHidePresence, false);
    p.inviteApproval = store.getBool(kInviteApproval, false);
    return p;
}

void PrivacyPrefs::storeLocal(SessionStore& store) const {
    store.setBool(kFriendsOnly, friendsOnly);
    store.setBool(kHidePresence, hidePresence);
    store.setBool(kInviteApproval, inviteApproval);
}

}  // namespace fenk::settings_prefs
