/*
 * Turns the back end's replies about users, nudges, devices and QR sign-in into plain records. The
 * parsers share no state and read leniently, so a missing member usually becomes an empty value;
 * PublicUser is the strict one, as its id is required. The methods refusal and confirmed then
 * judge values that were already parsed.
 */
#include "api/records/user_records.h"

#include "api/records/iso_time.h"
#include "api/reply_reader.h"
#include "services/account.h"
#include "services/i18n.h"

namespace fenk::api {

PublicUser PublicUser::fromJson(const Json& j) {
    return {needStr(j, "userID"), str(j, "nickname"), str(j, "faceURL"), str(j, "username")};
}

Presence Presence::fromJson(const Json& j) {
    if (flag(j, "hidden")) return {false, true, 0};
    return {flag(j, "online"), false, integer(j, "lastSeen")};
}

NudgeStatus NudgeStatus::fromJson(const Json& j) {
    return {flag(j, "ok"), str(j, "reason"), integer(j, "wait")};
}

// Picks the most telling text there is: the reason with the waiting time, then the bare reason,
// then a general refusal. It doesn't look at ok, so the caller has to check that first.
QString NudgeStatus::refusal() const {
    const QString w = account::waitText(wait);
    if (!w.isEmpty())
        return i18n::t(QStringLiteral("userProfile.waitMore"),
                       {{QStringLiteral("reason"), reason}, {QStringLiteral("w"), w}});
    if (!reason.isEmpty()) return reason;
    return i18n::t(QStringLiteral("userProfile.cantNudge"));
}

NudgePrefs NudgePrefs::fromJson(const Json& j) {
    NudgePrefs p;
    const Json& mode = member(j, "mode");
    // An unknown or missing mode leaves the default "friends" in place.
    if (mode == "all" || mode == "friends" || mode == "off") p.mode = textOf(mode);
    p.text = str(j, "text");
    p.defaultText = str(j, "defaultText");
    return p;
}

namespace {
// The member's text form, where a missing member reads as the text "null".
QString textFormOf(const Json& j, std::string_view key) {
    const Json& v = member(j, key);
    // Without this case textOf would give an empty text for null.
    return v.is_null() ? QStringLiteral("null") : textOf(v);
}
}  // namespace

DeviceInfo DeviceInfo::fromJson(const Json& j) {
    return {textFormOf(j, "deviceID"), textFormOf(j, "platform"),
            localTimeOf(member(j, "lastLogin")), flag(j, "online"), flag(j, "current")};
}

QrCreated QrCreated::fromJson(const Json& j) {
    return {str(j, "token"), str(j, "url")};
}

QrPoll QrPoll::fromJson(const Json& j) {
    return {str(j, "status"), str(j, "userID"), str(j, "imToken"), str(j, "chatToken"),
            str(j, "nickname")};
}

bool QrPoll::confirmed() const {
    // The status alone is not enough: sign-in needs both the id and the token. An empty chatToken
    // is accepted.
    return status == QLatin1String("confirmed") && !userID.isEmpty() && !imToken.isEmpty();
}

QrScanned QrScanned::fromJson(const Json& j) {
    return {str(j, "platform"), str(j, "ip")};
}

}  // namespace fenk::api
