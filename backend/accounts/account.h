#pragma once
// One account of the local back end as a request reads and changes it.
#include "backend/accounts/password_hash.h"

#include <QString>
#include <QStringList>

namespace fenk::backend {

struct Account {
    QString userID;
    QString email;  // lower case
    QString phone;  // area code + number, e.g. "+8613800138000"
    QString phoneArea;  // the area code part of phone, when known
    QString username;
    QString nickname;
    PasswordHash password;  // over the client's MD5 hex
    PasswordHash twoStep;   // unset: no second step
    QString twoStepHint;
    bool codeOnNewDevice = false;  // a device never seen asks for a code
    // Few per account: a list.
    QStringList knownDevices;
    void knowDevice(const QString& deviceID) {
        if (!knownDevices.contains(deviceID)) knownDevices.append(deviceID);
    }
    bool retired = false;  // removed: found by nobody, its names free
};

}  // namespace fenk::backend
