#pragma once
// One answer of the back end's public configuration ("/biz/config"). Every
// member has a default, taken when the member is missing or of another kind,
// so screens work before the first answer and when it never comes.
#include "util/json.h"

#include <QList>
#include <QPair>
#include <QString>

namespace fenk::api {

struct PublicConfig {
    bool registerEmail = true;
    bool registerPhone = false;
    bool registerUsername = true;
    bool registerOpen = true;
    bool inviteRequired = false;
    bool emailCode = false;
    bool smsCode = false;
    bool passwordReset = false;
    bool editEnabled = true;
    bool nudge = false;
    bool forBothDelete = true;
    bool forBothClear = true;
    bool channels = false;
    bool burn = true;
    int editMinutes = 5;
    int revokeHours = 24;
    int imageMB = 20;
    int videoMB = 200;
    int fileMB = 200;
    int pinMax = 20;
    bool calls = true;
    int callLostSeconds = 30;
    int usernameDays = 1;

    static PublicConfig fromJson(const Json& json);

    // (label, method) of the offered sign-up methods, in the fixed order.
    QList<QPair<QString, QString>> registerMethods() const;
    // "" below 1 day, "every day" for 1, else "every n days".
    QString usernameEvery() const;

    bool operator==(const PublicConfig&) const = default;
};

}  // namespace fenk::api
