/*
 * Turns a seed or an older program's state file into accounts, public configuration and route
 * documents, and turns these back into JSON. Both ways in check the shape first, then add the
 * accounts, empty data and let fillCommon copy the members it knows; a failed check throws with
 * the first difference named. applySeed starts from plain passwords, while restoreState reads
 * stored account records and also carries over members fillCommon does not know. The rest converts
 * single device sessions and reads or writes JSON files.
 */
#include "backend/program/program_state.h"

#include "util/json_bounded.h"
#include "backend/json_fields.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <set>
#include <stdexcept>

namespace fenk::backend {

namespace {

std::string str(const QString& s) {
    return s.toStdString();
}

// The client sends lower-case hex MD5 of the password; that is what gets hashed.
QString clientDigest(const QString& password) {
    // toHex gives 32 lower-case digits; the case matters, because this text itself is hashed
    // again.
    return QString::fromLatin1(
        QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex());
}

// program_store's start puts the file's name before this text, as in: seed.json is malformed:
// "friends" is not a list.
[[noreturn]] void malformed(const std::string& what) {
    throw std::runtime_error(what);
}

void requireListOfObjects(const Json& from, const char* key) {
    const auto it = from.find(key);
    // An absent list is fine; fillCommon or the reader's default stands in for it.
    if (it == from.end()) return;
    if (!it->is_array()) malformed(std::string("\"") + key + "\" is not a list");
    // Entries are counted from 1 in the message, so a bad second user is reported as entry 2 of
    // "users".
    for (size_t i = 0; i < it->size(); ++i)
        if (!(*it)[i].is_object())
            malformed("entry " + std::to_string(i + 1) + " of \"" + key + "\" is not an object");
}

// The members the program reads must have the shape it reads them in; a file
// that differs is refused as a whole with the first difference named.
void checkShape(const Json& from) {
    // Has to come first: the loops over groups and conversations below rely on each entry being an
    // object.
    for (const char* key : {"users", "groups", "conversations"}) requireListOfObjects(from, key);
    if (from.contains("friends") && !from["friends"].is_array())
        malformed("\"friends\" is not a list");
    for (const char* key : {"config", "packs", "history"})
        if (from.contains(key) && !from[key].is_object())
            malformed(std::string("\"") + key + "\" is not an object");
    for (const Json& g : from.value("groups", Json::array()))
        if (g.contains("members") && !g["members"].is_array())
            malformed("a group's \"members\" is not a list");
    for (const Json& c : from.value("conversations", Json::array()))
        if (c.contains("messages") && !c["messages"].is_array())
            malformed("a conversation's \"messages\" is not a list");
    // "history" is known to be an object by now, which it.key() needs: a JSON iterator has keys
    // only over an object.
    if (const auto h = from.find("history"); h != from.end())
        for (auto it = h->begin(); it != h->end(); ++it) {
            if (!it.value().is_array())
                malformed("the history of \"" + it.key() + "\" is not a list");
            for (const Json& m : it.value())
                if (!m.is_object())
                    malformed("a message in the history of \"" + it.key() + "\" is not an object");
        }
}

// Copies by name from a source that checkShape has passed. A member that is absent or has the
// wrong type is left out, so the configuration in pub stays as it was when the source brings none.
void fillCommon(const Json& from, PublicService& pub, Json& data) {
    if (from.contains("config") && from["config"].is_object()) pub.config = from["config"];
    if (from.contains("packs") && from["packs"].is_object())
        for (auto it = from["packs"].begin(); it != from["packs"].end(); ++it)
            if (it.value().is_object()) pub.packs.insert(QString::fromStdString(it.key()), *it);
    // These four exist afterwards in any case: a seed without "groups" leaves an empty list there.
    // The members further down stay absent when the source has none.
    for (const char* key : {"friends", "groups", "conversations", "bots"})
        data[key] = from.contains(key) && from[key].is_array() ? from[key] : Json::array();
    // What the IM server keeps per user: requests, blacklists, remarks, profiles, deletes.
    if (from.contains("friendRequests") && from["friendRequests"].is_array())
        data["friendRequests"] = from["friendRequests"];
    // Guess counters and Us locks outlive a restart, or a restart would reset a wait.
    for (const char* key : {"blacks", "remarks", "profiles", "hidden", "guessLimits", "usLocks", "readTimes"})
        if (from.contains(key) && from[key].is_object()) data[key] = from[key];
    // The relay's messages, by conversation (absent: built from the conversations).
    if (from.contains("history") && from["history"].is_object()) data["history"] = from["history"];
    // Per-user tab layouts and the published announcement.
    for (const char* key : {"tabPrefs", "announcement"})
        if (from.contains(key) && from[key].is_object()) data[key] = from[key];
    // Demo moments and friend tags, posted by the moments book on first use.
    if (from.contains("moments") && from["moments"].is_object()) data["momentsSeed"] = from["moments"];
    // Demo stories, posted by the story book on first use.
    if (from.contains("stories") && from["stories"].is_array()) data["storiesSeed"] = from["stories"];
    // Demo notes by id (records as the notes book keeps them).
    if (from.contains("notes") && from["notes"].is_object()) data["notes"] = from["notes"];
    // Each account's chat folders, by user id.
    if (from.contains("folders") && from["folders"].is_object()) data["folders"] = from["folders"];
}

// Takes the digest the client would send, not the plain password. The login name given to
// addAccount is the email, or the username when there is no email.
AccountService::Account& addNamed(AccountService& accounts, const Json& u, const QString& digest) {
    const QString username = textField(u, "username"), email = textField(u, "email");
    auto& a =
        accounts.addAccount(textField(u, "userID"), email.isEmpty() ? username : email, digest);
    a.username = username;
    a.email = email.toLower();
    a.phone = textField(u, "phone");
    a.phoneArea = textField(u, "phoneArea");
    // A user without a nickname is shown by username.
    a.nickname = textField(u, "nickname").isEmpty() ? username : textField(u, "nickname");
    return a;
}

}  // namespace

QList<DemoAccount> applySeed(const Json& seed, AccountService& accounts, PublicService& pub,
                             Json& data) {
    if (!seed.is_object()) throw std::runtime_error("the seed is not a JSON object");
    // Runs before any account is added, so a seed of the wrong shape changes nothing.
    checkShape(seed);
    QList<DemoAccount> out;
    for (const Json& u : seed.value("users", Json::array())) {
        const QString id = textField(u, "userID"), password = textField(u, "password");
        // An empty password must be caught here, since clientDigest would turn it into a digest
        // like any other.
        if (id.isEmpty() || password.isEmpty())
            throw std::runtime_error("a seeded user needs a userID and a password");
        const auto& a = addNamed(accounts, u, clientDigest(password));
        // The plain password goes only into this returned list, for printing at start; the account
        // was given its digest.
        out.append({a.userID, a.username, a.email, a.nickname, password});
    }
    // data refers to the caller's documents, so this empties them in place before they are filled.
    data = Json::object();
    fillCommon(seed, pub, data);
    return out;
}

// The counterpart of restoreState: users and packs are rebuilt from the live objects, and the
// members of data are laid beside them at the top level.
Json saveState(AccountService& accounts, const PublicService& pub, const Json& data) {
    Json users = Json::array();
    accounts.eachAccount([&](const Account& a) {
        Json u = accountRecord(a);
        // The older programs' form: no devices.
        u.erase("codeOnNewDevice");
        u.erase("knownDevices");
        users.push_back(std::move(u));
    });
    Json packs = Json::object();
    for (auto it = pub.packs.constBegin(); it != pub.packs.constEnd(); ++it)
        packs[str(it.key())] = it.value();
    Json out = {{"format", "fenk-backend-state-1"},
                {"config", pub.config},
                {"packs", packs},
                {"users", users}};
    // Copied last, so a member of data named "format", "config", "packs" or "users" would replace
    // the one set above. restoreState keeps those names out of data.
    for (auto it = data.begin(); it != data.end(); ++it) out[it.key()] = it.value();
    return out;
}

void restoreState(const Json& state, AccountService& accounts, PublicService& pub, Json& data) {
    // The object test comes first because value() throws on JSON of another type.
    if (!state.is_object() || state.value("format", "") != "fenk-backend-state-1")
        throw std::runtime_error("not a fenk-backend state file");
    checkShape(state);
    // Accounts are added in the order of the list, which saveState wrote in eachAccount's order.
    for (const Json& u : state.value("users", Json::array())) restoreAccount(u, accounts);
    data = Json::object();
    fillCommon(state, pub, data);
    // Every other record the program saved (pins, reactions, preferences, ...)
    // carries over as well: they were written but never read back before.
    for (auto it = state.begin(); it != state.end(); ++it) {
        // These four live in pub and accounts. Left in data, their old copies would overwrite the
        // current ones at the next saveState.
        static const std::set<std::string> kOwn = {"format", "config", "packs", "users"};
        // What fillCommon has already set is kept: "friends" is in data by now and is skipped,
        // while a member it does not know is copied as it stands.
        if (!kOwn.count(it.key()) && !data.contains(it.key())) data[it.key()] = it.value();
    }
}

// A record that accountFromRecord cannot turn into an account is skipped without an error, so one
// such record does not stop a start.
void restoreAccount(const Json& u, AccountService& accounts) {
    if (auto a = accountFromRecord(u)) accounts.addStored(*a);
}

// sessionOf reads the same keys, so a renamed key must change in both or stored sessions are lost
// at the next start.
Json sessionRecord(const DeviceSession& s) {
    return {{"userID", str(s.userID)},
            {"deviceID", str(s.deviceID)},
            {"platform", str(s.platform)},
            {"signedInAt", s.signedInAt.toMSecsSinceEpoch()},
            {"imTokenDigest", str(s.imToken)},
            {"chatTokenDigest", str(s.chatToken)}};
}

std::optional<DeviceSession> sessionOf(const Json& r) {
    // A session needs its user and its IM token digest, which is also the key of its row in the
    // store. The device, platform and chat token digest may be empty.
    if (!r.is_object() || textField(r, "userID").isEmpty() || textField(r, "imTokenDigest").isEmpty())
        return std::nullopt;
    // A missing or non-integer time counts as 0, the start of 1970 in UTC, and the session is
    // still restored.
    const Json at = r.value("signedInAt", Json());
    return DeviceSession{textField(r, "userID"), textField(r, "deviceID"), textField(r, "platform"),
                         QDateTime::fromMSecsSinceEpoch(at.is_number_integer() ? at.get<qint64>() : 0, Qt::UTC),
                         textField(r, "imTokenDigest"), textField(r, "chatTokenDigest")};
}

std::optional<Json> readJsonFile(const QString& path, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = f.errorString();
        return std::nullopt;
    }
    // Checked before readAll, so a file that is too large is never brought into memory. One of
    // exactly 536870912 bytes is still accepted.
    if (f.size() > kMaxJsonFileBytes) {
        if (error) *error = QStringLiteral("larger than %1 bytes").arg(kMaxJsonFileBytes);
        return std::nullopt;
    }
    std::string why;
    const QByteArray text = f.readAll();
    // The view points into text without copying it, so text has to outlive the parse.
    auto j = parseJsonBounded(std::string_view(text.constData(), size_t(text.size())), &why);
    if (!j && error) *error = QString::fromStdString(why);
    return j;
}

bool writeJsonFile(const QString& path, const Json& value) {
    // QSaveFile writes to a temporary file, and the old file stays in place until commit succeeds.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(QByteArray::fromStdString(value.dump(2)));
    // A failed write also makes commit return false, which is why the result of write is not
    // looked at.
    return f.commit();
}

}  // namespace fenk::backend
