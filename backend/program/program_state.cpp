#include "backend/program/program_state.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>
#include <stdexcept>

namespace fenk::backend {

namespace {

QString text(const Json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                            : QString();
}

std::string str(const QString& s) {
    return s.toStdString();
}

// The client sends lower-case hex MD5 of the password; that is what gets hashed.
QString clientDigest(const QString& password) {
    return QString::fromLatin1(
        QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex());
}

Json hashJson(const PasswordHash& h) {
    if (!h.isSet()) return nullptr;
    return {{"salt", h.salt.toBase64().toStdString()}, {"hash", h.hash.toBase64().toStdString()}};
}

PasswordHash hashOf(const Json& j) {
    if (!j.is_object()) return {};
    return {QByteArray::fromBase64(text(j, "salt").toLatin1()),
            QByteArray::fromBase64(text(j, "hash").toLatin1())};
}

void fillCommon(const Json& from, PublicService& pub, Json& data) {
    if (from.contains("config") && from["config"].is_object()) pub.config = from["config"];
    if (from.contains("packs") && from["packs"].is_object())
        for (auto it = from["packs"].begin(); it != from["packs"].end(); ++it)
            if (it.value().is_object()) pub.packs.insert(QString::fromStdString(it.key()), *it);
    for (const char* key : {"friends", "groups", "conversations"})
        data[key] = from.contains(key) && from[key].is_array() ? from[key] : Json::array();
    // The relay's messages, by conversation (absent: built from the conversations).
    if (from.contains("history") && from["history"].is_object()) data["history"] = from["history"];
    // Per-user tab layouts and the published announcement.
    for (const char* key : {"tabPrefs", "announcement"})
        if (from.contains(key) && from[key].is_object()) data[key] = from[key];
    // Each account's chat folders, by user id.
    if (from.contains("folders") && from["folders"].is_object()) data["folders"] = from["folders"];
}

AccountService::Account& addNamed(AccountService& accounts, const Json& u, const QString& digest) {
    const QString username = text(u, "username"), email = text(u, "email");
    auto& a = accounts.addAccount(text(u, "userID"), email.isEmpty() ? username : email, digest);
    a.username = username;
    a.email = email.toLower();
    a.phone = text(u, "phone");
    a.nickname = text(u, "nickname").isEmpty() ? username : text(u, "nickname");
    return a;
}

}  // namespace

QList<DemoAccount> applySeed(const Json& seed, AccountService& accounts, PublicService& pub,
                             Json& data) {
    if (!seed.is_object()) throw std::runtime_error("the seed is not a JSON object");
    QList<DemoAccount> out;
    for (const Json& u : seed.value("users", Json::array())) {
        const QString id = text(u, "userID"), password = text(u, "password");
        if (id.isEmpty() || password.isEmpty())
            throw std::runtime_error("a seeded user needs a userID and a password");
        const auto& a = addNamed(accounts, u, clientDigest(password));
        out.append({a.userID, a.username, a.email, a.nickname, password});
    }
    data = Json::object();
    fillCommon(seed, pub, data);
    return out;
}

Json saveState(const AccountService& accounts, const PublicService& pub, const Json& data) {
    Json users = Json::array();
    for (const auto& a : accounts.accounts())
        users.push_back({{"userID", str(a.userID)},
                         {"username", str(a.username)},
                         {"email", str(a.email)},
                         {"phone", str(a.phone)},
                         {"nickname", str(a.nickname)},
                         {"password", hashJson(a.password)},
                         {"twoStep", hashJson(a.twoStep)},
                         {"twoStepHint", str(a.twoStepHint)}});
    Json packs = Json::object();
    for (auto it = pub.packs.constBegin(); it != pub.packs.constEnd(); ++it)
        packs[str(it.key())] = it.value();
    Json out = {{"format", "fenk-backend-state-1"},
                {"config", pub.config},
                {"packs", packs},
                {"users", users}};
    for (auto it = data.begin(); it != data.end(); ++it) out[it.key()] = it.value();
    return out;
}

void restoreState(const Json& state, AccountService& accounts, PublicService& pub, Json& data) {
    if (!state.is_object() || state.value("format", "") != "fenk-backend-state-1")
        throw std::runtime_error("not a fenk-backend state file");
    for (const Json& u : state.value("users", Json::array())) {
        if (text(u, "userID").isEmpty()) continue;
        // A throwaway digest; the stored hash replaces it at once.
        auto& a = addNamed(accounts, u, QStringLiteral("0"));
        a.password = hashOf(u.value("password", Json()));
        a.twoStep = hashOf(u.value("twoStep", Json()));
        a.twoStepHint = text(u, "twoStepHint");
    }
    data = Json::object();
    fillCommon(state, pub, data);
}

std::optional<Json> readJsonFile(const QString& path, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = f.errorString();
        return std::nullopt;
    }
    Json j = Json::parse(f.readAll().toStdString(), nullptr, false);
    if (j.is_discarded()) {
        if (error) *error = QStringLiteral("not valid JSON");
        return std::nullopt;
    }
    return j;
}

bool writeJsonFile(const QString& path, const Json& value) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(QByteArray::fromStdString(value.dump(2)));
    return f.commit();
}

}  // namespace fenk::backend
