#pragma once
// Replies of the user, identity and account-security endpoints.
#include "util/json.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace fenk::api {

// A user found by user name or search.
struct PublicUser {
    QString userID;  // required: a reply without a text "userID" throws BadReply
    QString nickname, faceURL, username;
    static PublicUser fromJson(const Json& j);
};

struct Presence {
    bool online = false, hidden = false;
    qint64 lastSeen = 0;  // ms since the epoch
    // Hidden users read as offline with no last-seen time.
    static Presence fromJson(const Json& j);
};

// May I nudge this user now.
struct NudgeStatus {
    bool ok = false;
    QString reason;
    qint64 wait = 0;  // seconds
    static NudgeStatus fromJson(const Json& j);
    // The text shown when the nudge is refused.
    QString refusal() const;
};

struct NudgePrefs {
    QString mode = QStringLiteral("friends");  // "all", "friends" or "off"
    QString text, defaultText;
    static NudgePrefs fromJson(const Json& j);
};

struct DeviceInfo {
    QString deviceID, platform;
    std::optional<QDateTime> lastLogin;  // local time
    bool online = false, current = false;
    static DeviceInfo fromJson(const Json& j);
};

struct DmRule {
    bool friendsOnly = false, hidden = false;
};

struct QrCreated {
    QString token, url;
    static QrCreated fromJson(const Json& j);
};

struct QrPoll {
    QString status, userID, imToken, chatToken, nickname;
    static QrPoll fromJson(const Json& j);
    bool confirmed() const;
};

struct QrScanned {
    QString platform, ip;
    static QrScanned fromJson(const Json& j);
};

struct UsernameInfo {
    QString username;
    std::optional<QDateTime> nextChange;  // local time of the next allowed change
};

}  // namespace fenk::api
