/*
 * Checks and words account names: it reads the back end's identities, tests user names and phone
 * numbers, and phrases waiting times. identityLabel ranks the identities for display, and
 * refreshedAccount falls back on it when a remembered account text matches none of them.
 * Translated words are looked up on each call, so they follow the current language.
 */
#include "services/account.h"

#include "services/i18n.h"

#include <QRegularExpression>

#include <stdexcept>

namespace fenk {

MyIdentity MyIdentity::fromJson(const Json& j) {
    const auto text = [&](const char* key) -> QString {
        if (!j.is_object()) throw std::invalid_argument("identity is not an object");
        auto it = j.find(key);
        if (it == j.end() || it->is_null()) return {};
        if (!it->is_string())
            throw std::invalid_argument(std::string("identity: ") + key + " is not text");
        return qstr(it->get<std::string>());
    };
    return {text("email"), text("areaCode"), text("phoneNumber"), text("username")};
}

namespace account {
namespace {

// Matches the whole text only because the patterns passed in carry \A and \z themselves; one
// without them would accept a partial match.
bool whole(const char* pattern, const QString& text) {
    return QRegularExpression(QString::fromLatin1(pattern)).match(text).hasMatch();
}

QString withoutPhoneMarks(QString s) {
    static const QRegularExpression marks(QStringLiteral("[\\s()\\-]"));
    return s.remove(marks);
}

}  // namespace

QList<std::pair<QString, QString>> areaCodes() {
    static const char* const codes[] = {"86", "852", "853", "886", "1",  "44", "81", "82",
                                        "65", "60",  "66",  "84",  "63", "62", "61", "64",
                                        "49", "33",  "39",  "34",  "7",  "91", "971"};
    QList<std::pair<QString, QString>> out;
    for (const char* code : codes)
        out.append({QStringLiteral("+") + QLatin1String(code),
                    i18n::t(QStringLiteral("components.phoneInput.a") + QLatin1String(code))});
    return out;
}

bool validUsername(const QString& text) {
    // One letter and 4 to 19 more characters make 5 to 20 in all. Trimming applies to the test
    // alone; the caller's text keeps its outer blanks.
    return whole("\\A[A-Za-z][A-Za-z0-9_]{4,19}\\z", text.trimmed());
}

// Brackets stay in, unlike in withoutPhoneMarks.
QString cleanPhone(const QString& text) {
    static const QRegularExpression marks(QStringLiteral("[\\s\\-]"));
    return QString(text).remove(marks);
}

bool isPhone(const QString& text) {
    const QString rest = withoutPhoneMarks(text.trimmed());
    // Either "+" with 6 to 18 digits, or eleven digits starting with 13 to 19 and no area code.
    return whole("\\A\\+\\d{6,18}\\z", rest) || whole("\\A1[3-9]\\d{9}\\z", rest);
}

QString identityLabel(const std::optional<MyIdentity>& id, const QString& fallback) {
    if (!id) return fallback;
    if (!id->email.isEmpty()) return id->email;
    // Trimming drops the leading space left by an empty area code.
    if (!id->phoneNumber.isEmpty()) return (id->areaCode + ' ' + id->phoneNumber).trimmed();
    if (!id->username.isEmpty()) return QStringLiteral("@") + id->username;
    return fallback;
}

// Keeps the account as typed while it still names one of the identities: "+1 555-0100" is reduced
// to "+15550100", which ends with the stored "5550100". Otherwise the preferred label replaces it.
QString refreshedAccount(const QString& account, const MyIdentity& id) {
    const QString t = account.trimmed().toLower();
    const QString c = withoutPhoneMarks(t);
    if (!t.isEmpty()) {
        const QString bare = t.startsWith('@') ? t.mid(1) : t;
        // The emptiness tests matter: every text ends with an empty phone number, so a missing one
        // would match any account.
        if ((!id.email.isEmpty() && id.email.compare(t, Qt::CaseInsensitive) == 0) ||
            (!id.phoneNumber.isEmpty() && c.endsWith(id.phoneNumber)) ||
            (!id.username.isEmpty() && id.username.compare(bare, Qt::CaseInsensitive) == 0))
            return account;
    }
    return identityLabel(id, account);
}

QString waitText(qint64 seconds) {
    if (seconds < 1) return {};
    qint64 h = seconds / 3600;
    // Minutes round up so that the wait is never understated: 61 seconds give 2 minutes, and 3541
    // seconds give 60, carried into the hour below.
    qint64 m = (seconds % 3600 + 59) / 60;
    if (m == 60) {  // rounding up reached the next hour: never "1 h 60 min"
        ++h;
        m = 0;
    }
    if (h > 0) {
        if (m == 0) return i18n::t(QStringLiteral("api.bizApi.waitHour"), {{"h", h}});
        return i18n::t(QStringLiteral("api.bizApi.waitHourMin"), {{"h", h}, {"m", m}});
    }
    return i18n::t(QStringLiteral("api.bizApi.waitMin"), {{"m", std::max<qint64>(m, 1)}});
}

}  // namespace account
}  // namespace fenk
