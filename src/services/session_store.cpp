/*
 * Keeps three views of the accounts in step: the observable list in accounts_, the token map in
 * tokens_, and what is stored in the preferences and the secret store. A change usually builds a
 * new list, publishes it, then writes the token entry and the preferences. Publishing has to come
 * before saveTokens, because that method looks in accounts_ to decide whose tokens survive. A
 * store is obtained through open, which loads both sides and moves tokens found in the
 * preferences.
 */
#include "services/session_store.h"
#include "api/reply_reader.h"

#include <QUuid>

#include <stdexcept>

namespace fenk {
namespace {

// One entry holds the tokens of several users, so saveTokens rewrites the whole map each time.
const QString kSecretName = QStringLiteral("sessions");
// Keys that describe the active account; forgetToken and clear drop them together with the list
// update, so no part of a signed-out account stays behind.
const QStringList kActiveKeys = {"userID", "imToken", "chatToken", "account", "email"};

// The saved list as stored: tokens are left out, they live in the secret store.
std::string savedListText(const QList<Session>& list) {
    Json arr = Json::array();
    for (const auto& s : list) {
        Json j = s.toJson();
        j.erase("imToken");
        j.erase("chatToken");
        arr.push_back(std::move(j));
    }
    return arr.dump();
}

}  // namespace

SessionStore::SessionStore(Preferences* prefs, std::unique_ptr<SecretStore> secrets)
    : prefs_(prefs), secrets_(std::move(secrets)) {}

SessionStore::~SessionStore() = default;

QCoro::Task<std::unique_ptr<SessionStore>> SessionStore::open(
    Preferences* prefs, std::unique_ptr<SecretStore> secrets) {
    if (!prefs) prefs = &Preferences::I();
    if (!secrets) secrets = co_await SecretStore::openDefault();
    // The constructor is private, so make_unique cannot call it. It also loads nothing: the steps
    // below must run before the store is handed out.
    std::unique_ptr<SessionStore> store(new SessionStore(prefs, std::move(secrets)));
    // The order matters. loadSaved joins accounts with tokens_, so tokens come first. The
    // migration ends in saveTokens, which drops users that find does not know, so the list must be
    // loaded before it. The second loadSaved gives the list the tokens that were just moved.
    co_await store->loadTokens();
    store->loadSaved();
    co_await store->migrateClearTokens();
    store->loadSaved();
    co_return store;
}

QCoro::Task<void> SessionStore::loadTokens() {
    tokens_.clear();
    const auto text = co_await secrets_->read(kSecretName);
    if (!text) co_return;
    const std::string utf8 = text->toStdString();
    // With exceptions off, damaged text parses to a discarded value, which is not an object, so
    // the map stays empty. A failure of the store itself still throws out of open.
    const Json all = Json::parse(utf8, nullptr, false);
    if (!all.is_object()) co_return;
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (!it->is_object()) continue;
        const Json& e = it.value();
        Tokens t;
        if (e.contains("imToken") && e["imToken"].is_string()) t.imToken = qstr(e["imToken"]);
        if (e.contains("chatToken") && e["chatToken"].is_string())
            t.chatToken = qstr(e["chatToken"]);
        tokens_[qstr(it.key())] = t;
    }
}

// Older versions kept tokens in the preferences in clear: move them into the
// secret store, then strip them from the preferences.
QCoro::Task<void> SessionStore::migrateClearTokens() {
    bool found = false;
    const QString active = prefs_->getString("userID");
    const QString legacyIm = prefs_->getString("imToken");
    // Tokens already in the secret store win over a clear copy, which may be older.
    if (!active.isEmpty() && !legacyIm.isEmpty() && !tokens_.contains(active)) {
        tokens_[active] = {legacyIm, prefs_->getString("chatToken")};
        found = true;
    }
    // Leftover keys count even when their tokens were not taken over, so that they still get
    // stripped below.
    found = found || prefs_->contains("imToken") || prefs_->contains("chatToken");
    Json saved = Json::parse(sstr(prefs_->getString("accounts")), nullptr, false);
    bool savedHadTokens = false;
    if (saved.is_array()) {
        for (auto& e : saved) {
            if (!e.is_object() || !e.contains("userID") || !e["userID"].is_string()) continue;
            if (!e.contains("imToken") && !e.contains("chatToken")) continue;
            savedHadTokens = true;
            const QString id = qstr(e["userID"]);
            const Json im = api::member(e, "imToken");
            const Json chat = api::member(e, "chatToken");
            if (!tokens_.contains(id) && im.is_string() && !im.get<std::string>().empty())
                tokens_[id] = {qstr(im), chat.is_string() ? qstr(chat) : QString()};
            e.erase("imToken");
            e.erase("chatToken");
        }
    }
    if (!found && !savedHadTokens) co_return;
    // Secret store first: if this throws, the preferences are untouched and the next open can try
    // the move again.
    co_await saveTokens(active);
    Preferences::Changes changes{{"imToken", std::nullopt}, {"chatToken", std::nullopt}};
    if (savedHadTokens) changes.push_back({"accounts", saved.dump()});
    if (!prefs_->apply(changes)) throw std::runtime_error("preferences: write failed");
}

void SessionStore::loadSaved() {
    QList<Session> list;
    const QString text = prefs_->contains("accounts") ? prefs_->getString("accounts") : "[]";
    const Json arr = Json::parse(sstr(text), nullptr, false);
    if (arr.is_array()) {
        for (const auto& e : arr) {
            std::optional<Session> s;
            try {
                s = Session::fromJson(e);
            } catch (const std::invalid_argument&) {
                break;  // keep what was read before the damaged entry
            }
            if (!s) continue;
            // Tokens come from tokens_ alone, and an account without an entry gets empty ones. It
            // stays in the list, but use refuses it.
            auto t = tokens_.find(s->userID);
            s->imToken = t == tokens_.end() ? QString() : t->second.imToken;
            s->chatToken = t == tokens_.end() ? QString() : t->second.chatToken;
            list << *s;
        }
    }
    // An active account that the saved list lacks is shown first. This changes the list in memory;
    // the preferences get it with the next write of the list.
    if (auto active = load()) {
        const bool saved = std::any_of(
            list.begin(), list.end(), [&](const Session& s) { return s.userID == active->userID; });
        if (!saved) list.prepend(*active);
    }
    accounts_.set(list);
}

QString SessionStore::activeUserID() const {
    return prefs_->getString("userID");
}

std::optional<Session> SessionStore::load() const {
    const QString id = activeUserID();
    if (id.isEmpty()) return std::nullopt;
    auto t = tokens_.find(id);
    // A user id without an IM token reads as signed out; the chat token may be empty.
    if (t == tokens_.end() || t->second.imToken.isEmpty()) return std::nullopt;
    QString account = prefs_->getString("account");
    // "email" is read only when "account" is empty; makeActive removes it, so that a former user's
    // email cannot stand in for the new account's name.
    if (account.isEmpty()) account = prefs_->getString("email");
    // Nickname and face URL stay empty here; find returns them for a saved account.
    Session s;
    s.userID = id;
    s.imToken = t->second.imToken;
    s.chatToken = t->second.chatToken;
    s.account = account;
    return s;
}

std::optional<Session> SessionStore::find(const QString& userID) const {
    for (const auto& s : accounts_.get())
        if (s.userID == userID) return s;
    return std::nullopt;
}

void SessionStore::publish(QList<Session> list) {
    accounts_.update([&](QList<Session>& v) { v = std::move(list); });
}

// Writes the token entry: tokens of the saved accounts and of the active user
// (as it will be after the caller's change); anyone else's are dropped.
QCoro::Task<void> SessionStore::saveTokens(QString active) {
    Json all = Json::object();
    for (auto it = tokens_.begin(); it != tokens_.end();) {
        // Looks in accounts_ as it is now, so callers publish the new list first. An account
        // pushed off the list loses its tokens here unless it is the active one.
        if (it->first != active && !find(it->first)) {
            it = tokens_.erase(it);
            continue;
        }
        // A pair with both tokens empty stays in the map but is not written. If nothing is left to
        // write, the whole entry is removed.
        if (!it->second.imToken.isEmpty() || !it->second.chatToken.isEmpty())
            all[sstr(it->first)] = {{"imToken", sstr(it->second.imToken)},
                                    {"chatToken", sstr(it->second.chatToken)}};
        ++it;
    }
    if (all.empty())
        co_await secrets_->remove(kSecretName);
    else
        co_await secrets_->write(kSecretName, qstr(all.dump()));
}

// Writes just the list, for keepOnly, which leaves the active account's keys as they are.
QCoro::Task<void> SessionStore::persist() {
    if (!prefs_->setString("accounts", qstr(savedListText(accounts_.get()))))
        throw std::runtime_error("preferences: write failed");
    co_return;
}

QCoro::Task<void> SessionStore::set(Session session) {
    Session chosen = session;
    // A returning user keeps the saved nickname and face URL; tokens and account name come from
    // the new sign-in.
    if (auto saved = find(session.userID))
        chosen = saved->copyWith({.imToken = session.imToken,
                                  .chatToken = session.chatToken,
                                  .account = session.account});
    // The new sign-in goes first and the others follow in their old order up to kMaxSaved. With A
    // B C D E saved, signing in F gives F A B C D and E drops out; signing in C gives C A B D E.
    QList<Session> list{chosen};
    for (const auto& s : accounts_.get())
        if (s.userID != chosen.userID && list.size() < kMaxSaved) list << s;
    // Tokens first: the active user id never points at tokens that are not stored.
    tokens_[chosen.userID] = {chosen.imToken, chosen.chatToken};
    publish(list);
    co_await saveTokens(chosen.userID);
    co_await makeActive(chosen);
}

QCoro::Task<void> SessionStore::makeActive(const Session& s) {
    // One atomic write: user id, account name and the saved list change together.
    const bool ok = prefs_->apply({{"userID", sstr(s.userID)},
                                   {"account", sstr(s.account)},
                                   {"email", std::nullopt},
                                   {"imToken", std::nullopt},
                                   {"chatToken", std::nullopt},
                                   {"accounts", savedListText(accounts_.get())}});
    if (!ok) throw std::runtime_error("preferences: write failed");
    co_return;
}

// Switches to a saved account without a new sign-in and without reordering the list. An unknown
// user or one without an IM token gives false, and nothing is written.
QCoro::Task<bool> SessionStore::use(QString userID) {
    auto s = find(userID);
    if (!s || !s->hasToken()) co_return false;
    co_await makeActive(*s);
    co_return true;
}

QCoro::Task<void> SessionStore::remember(QString userID, RememberFields f) {
    const QList<Session>& saved = accounts_.get();
    const auto found = std::find_if(saved.begin(), saved.end(),
                                    [&](const Session& s) { return s.userID == userID; });
    if (found == saved.end()) co_return;
    // An index, since it also fits the copy changed below; the iterator belongs to the published
    // list, which publish replaces.
    const qsizetype i = found - saved.begin();
    const Session old = *found;
    const auto same = [](const std::optional<QString>& given, const QString& have) {
        return !given || *given == have;
    };
    // When no given field differs, nothing is published or written, so observers are not woken for
    // a repeat.
    if (same(f.account, old.account) && same(f.faceURL, old.faceURL) &&
        same(f.nickname, old.nickname))
        co_return;
    QList<Session> list = accounts_.get();
    list[i] = old.copyWith({.account = f.account, .nickname = f.nickname, .faceURL = f.faceURL});
    publish(list);
    Preferences::Changes changes{{"accounts", savedListText(accounts_.get())}};
    // The active account's name is stored twice, in the list and under "account", and load reads
    // the latter, so both change in one write.
    if (f.account && activeUserID() == userID) changes.push_back({"account", sstr(*f.account)});
    if (!prefs_->apply(changes)) throw std::runtime_error("preferences: write failed");
}

// Blanks the user's tokens but keeps the account in the list, so it can still be offered for a new
// sign-in.
QCoro::Task<void> SessionStore::forgetToken(QString userID) {
    QList<Session> list = accounts_.get();
    for (auto& s : list)
        if (s.userID == userID) s = s.copyWith({.imToken = QString(), .chatToken = QString()});
    tokens_.erase(userID);
    publish(list);
    // Tokens first: a crash after this leaves a user id without tokens, which reads as signed out.
    co_await saveTokens(activeUserID());
    Preferences::Changes changes{{"accounts", savedListText(accounts_.get())}};
    // Only when the forgotten user is the active one; forgetting another account leaves the
    // current session alone.
    if (activeUserID() == userID)
        for (const auto& k : kActiveKeys) changes.push_back({k, std::nullopt});
    if (!prefs_->apply(changes)) throw std::runtime_error("preferences: write failed");
}

QCoro::Task<void> SessionStore::clear() {
    // Read before the write below, which removes "userID"; afterwards the id to erase from tokens_
    // would be lost.
    const QString active = activeUserID();
    QList<Session> list;
    for (const auto& s : accounts_.get())
        if (s.userID != active) list << s;
    publish(list);
    Preferences::Changes changes{{"accounts", savedListText(accounts_.get())}};
    for (const auto& k : kActiveKeys) changes.push_back({k, std::nullopt});
    if (!prefs_->apply(changes)) throw std::runtime_error("preferences: write failed");
    tokens_.erase(active);
    // Nobody is active now, so only tokens of the accounts still saved are kept.
    co_await saveTokens(QString());
}

QCoro::Task<void> SessionStore::keepOnly(QString userID) {
    QList<Session> list;
    for (const auto& s : accounts_.get())
        if (s.userID == userID) list << s;
    publish(list);
    co_await persist();
    // If the active user is not the one kept, its tokens stay too, as saveTokens spares the active
    // id.
    co_await saveTokens(activeUserID());
}

// The id is made on first use and then read back from the preferences, so it does not depend on
// the account.
QString SessionStore::deviceID() {
    const QString stored = prefs_->getString("deviceID");
    if (!stored.isEmpty()) return stored;
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    prefs_->setString("deviceID", id);
    return id;
}

}  // namespace fenk

#include "moc_session_store.cpp"
