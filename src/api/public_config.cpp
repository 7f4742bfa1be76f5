/*
 * Reads a configuration answer into a PublicConfig and turns some of its settings into display
 * text. Reading starts from a default-constructed record, so the values in the struct declaration
 * serve as the fallbacks. The sign-up list and the username interval are worked out from the
 * record's fields when asked for, not stored.
 */
#include "api/public_config.h"

#include "api/reply_reader.h"
#include "services/i18n.h"

#include <algorithm>

namespace fenk::api {

namespace {

// A number above zero, cut toward zero, clamped to int; else the default.
int positive(const Json& record, const char* key, int fallback) {
    const Json& v = member(record, key);
    // The sign is tested before the cut, so 0.5 passes and ends as 0, while 0 and -3 give the
    // fallback.
    if (!v.is_number() || v.get<double>() <= 0) return fallback;
    return int(std::clamp<qint64>(*asInteger(v), 0, INT_MAX));
}

}  // namespace

PublicConfig PublicConfig::fromJson(const Json& j) {
    PublicConfig c;
    const Json& reg = object(j, "register");
    const Json& edit = object(j, "edit");
    const Json& upload = object(j, "upload");
    const Json& forBoth = object(j, "forBoth");
    // Each call passes the field's current value, still the default at this point, as the
    // fallback, so a default is changed in the struct alone.
    c.registerEmail = flag(reg, "email", c.registerEmail);
    c.registerPhone = flag(reg, "phone", c.registerPhone);
    c.registerUsername = flag(reg, "username", c.registerUsername);
    c.registerOpen = flag(j, "registerOpen", c.registerOpen);
    c.inviteRequired = flag(j, "inviteRequired", c.inviteRequired);
    c.emailCode = flag(j, "emailCode", c.emailCode);
    c.smsCode = flag(j, "smsCode", c.smsCode);
    c.passwordReset = flag(j, "passwordReset", c.passwordReset);
    c.editEnabled = flag(edit, "enabled", c.editEnabled);
    c.nudge = flag(j, "nudge", c.nudge);
    c.forBothDelete = flag(forBoth, "delete", c.forBothDelete);
    c.forBothClear = flag(forBoth, "clear", c.forBothClear);
    c.channels = flag(j, "channels", c.channels);
    c.burn = flag(j, "burn", c.burn);
    c.editMinutes = positive(edit, "minutes", c.editMinutes);
    c.revokeHours = positive(j, "revokeHours", c.revokeHours);
    c.imageMB = positive(upload, "imageMB", c.imageMB);
    c.videoMB = positive(upload, "videoMB", c.videoMB);
    c.fileMB = positive(upload, "fileMB", c.fileMB);
    c.pinMax = positive(j, "pinMax", c.pinMax);
    c.calls = flag(j, "calls", c.calls);
    // Values out of range are pulled to the nearest bound, not refused: 5 becomes 10 and 300
    // becomes 120. Without a number the default 30 stays.
    if (auto lost = asInteger(member(j, "callLostSeconds")))
        c.callLostSeconds = int(std::clamp<qint64>(*lost, 10, 120));
    // Zero is accepted here, unlike in positive(), and usernameEvery() gives an empty text for it;
    // a negative number keeps the default 1.
    if (const Json& days = member(j, "usernameDays"); days.is_number() && days.get<double>() >= 0)
        c.usernameDays = int(std::clamp<qint64>(*asInteger(days), 0, INT_MAX));
    return c;
}

QList<QPair<QString, QString>> PublicConfig::registerMethods() const {
    QList<QPair<QString, QString>> out;
    if (registerEmail)
        out.append({i18n::t(QStringLiteral("myProfile.email")), QStringLiteral("email")});
    if (registerPhone)
        out.append({i18n::t(QStringLiteral("register.phone")), QStringLiteral("phone")});
    if (registerUsername)
        out.append({i18n::t(QStringLiteral("register.username")), QStringLiteral("username")});
    return out;
}

QString PublicConfig::usernameEvery() const {
    if (usernameDays < 1) return {};
    if (usernameDays == 1) return i18n::t(QStringLiteral("myProfile.everyDay"));
    return i18n::t(QStringLiteral("myProfile.everyNDays"), {{QStringLiteral("n"), usernameDays}});
}

}  // namespace fenk::api
