#pragma once
// The server-mirrored switches of the settings pages: how the preference
// object of "/me/prefs" reads and the device-wide copies kept of it (what the
// notification switches change in the Notifier: im/pipeline/notifier_prefs.h).
#include "util/json.h"

#include <QString>

namespace fenk {
class SessionStore;
}

namespace fenk::settings_prefs {

// Keys of the preference object (and of their device-wide copies).
inline constexpr const char* kHidePreview = "hidePreview";
inline constexpr const char* kChime = "chime";
inline constexpr const char* kFriendsOnly = "friendsOnlyDM";
inline constexpr const char* kHidePresence = "hidePresence";
inline constexpr const char* kInviteApproval = "groupInviteApproval";
inline constexpr const char* kHideForwardName = "hideForwardName";
inline constexpr const char* kVoiceFrom = "voiceFrom";

// True only when the key holds exactly JSON true (a non-object reads as empty).
bool flagOf(const Json& prefs, const char* key);
// "friends" or "none" when exactly that text, else "all".
QString voiceFromOf(const Json& prefs);

struct PrivacyPrefs {
    bool friendsOnly = false;
    bool hidePresence = false;
    bool inviteApproval = false;
    bool hideForwardName = false;
    QString voiceFrom = QStringLiteral("all");

    static PrivacyPrefs fromJson(const Json& prefs);
    // The device-wide copies of the three switches kept locally (false when absent).
    static PrivacyPrefs fromLocal(const SessionStore& store);
    // Writes the three local copies, in the order friends only, presence, approval.
    void storeLocal(SessionStore& store) const;
};

}  // namespace fenk::settings_prefs
