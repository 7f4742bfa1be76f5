#pragma once
// Account-name tests and labels shared by sign-in, registration and settings.
#include "util/json.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace fenk {

// The signed-in user's sign-in identities as the back end reports them.
struct MyIdentity {
    QString email;
    QString areaCode;
    QString phoneNumber;
    QString username;
    // Missing or null members read as ""; a member of another kind throws std::invalid_argument.
    static MyIdentity fromJson(const Json& j);
    bool operator==(const MyIdentity&) const = default;
};

namespace account {

// (code, translated region name), "+86" first; built on each call so names follow the language.
QList<std::pair<QString, QString>> areaCodes();

bool validUsername(const QString& text);
QString cleanPhone(const QString& text);
bool isPhone(const QString& text);

QString identityLabel(const std::optional<MyIdentity>& identity, const QString& fallback);
QString refreshedAccount(const QString& account, const MyIdentity& identity);

// The waiting time of a rate-limited request ("" below one second).
QString waitText(qint64 seconds);

}  // namespace account
}  // namespace fenk
