#pragma once
// The signed-in account, the saved accounts of the account switcher, the device
// id, and typed access to the flat preferences. Tokens are kept in the secret
// store (one entry mapping user id to its tokens), never in the preferences;
// the active user id and account name are in the preferences, so the active
// session always takes the tokens of its own user.
#include "services/preferences.h"
#include "services/secret_store.h"
#include "util/json.h"
#include "util/observable.h"

#include <qcoro/qcorotask.h>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace fenk {

// One account. All fields are text, never null.
struct Session {
    // Empty braces: designated initializers may leave fields out without a warning.
    QString userID{};
    QString imToken{};
    QString chatToken{};
    QString account{};
    QString nickname{};
    QString faceURL{};

    // nullopt unless v is an object whose "userID" is text; other keys read as
    // text or null (""); a value of another kind throws std::invalid_argument.
    static std::optional<Session> fromJson(const Json& v);
    Json toJson() const;  // the six keys, in field order

    struct Changes {
        std::optional<QString> imToken{}, chatToken{}, account{}, nickname{}, faceURL{};
    };
    Session copyWith(const Changes& c) const;

    bool hasToken() const { return !imToken.isEmpty(); }
    QString label() const { return nickname.isEmpty() ? account : nickname; }
    bool operator==(const Session&) const = default;
};

// What `remember` refreshes; a field that is not given is kept.
struct RememberFields {
    std::optional<QString> account{}, faceURL{}, nickname{};
};

class SessionStore : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxSaved = 5;

    // Null arguments take the process preferences and SecretStore::openDefault().
    static QCoro::Task<std::unique_ptr<SessionStore>> open(
        Preferences* prefs = nullptr, std::unique_ptr<SecretStore> secrets = {});
    ~SessionStore() override;

    std::optional<Session> load() const;  // the active session
    std::optional<Session> find(const QString& userID) const;
    // The saved accounts, most recent sign-in first, at most kMaxSaved.
    Observable<QList<Session>>& accounts() { return accounts_; }
    const QList<Session>& savedAccounts() const { return accounts_.get(); }

    // Operations throw (SecretStoreError, std::runtime_error) when a write fails.
    QCoro::Task<void> set(Session session);
    QCoro::Task<bool> use(QString userID);
    QCoro::Task<void> remember(QString userID, RememberFields fields);
    QCoro::Task<void> forgetToken(QString userID);
    QCoro::Task<void> clear();
    QCoro::Task<void> keepOnly(QString userID);

    QString deviceID();

    bool getBool(const QString& key, bool def = false) const { return prefs_->getBool(key, def); }
    bool setBool(const QString& key, bool value) { return prefs_->setBool(key, value); }
    QString getString(const QString& key) const { return prefs_->getString(key); }
    bool setString(const QString& key, const QString& value) {
        return prefs_->setString(key, value);
    }
    qint64 getInt(const QString& key) const { return prefs_->getInt(key); }
    bool setInt(const QString& key, qint64 value) { return prefs_->setInt(key, value); }

    Preferences& preferences() const { return *prefs_; }
    SecretStore& secrets() const { return *secrets_; }

private:
    SessionStore(Preferences* prefs, std::unique_ptr<SecretStore> secrets);
    struct Tokens {
        QString imToken, chatToken;
    };
    QCoro::Task<void> loadTokens();
    QCoro::Task<void> migrateClearTokens();
    void loadSaved();
    void publish(QList<Session> list);
    QCoro::Task<void> saveTokens(QString active);
    QCoro::Task<void> makeActive(const Session& s);
    QCoro::Task<void> persist();
    QString activeUserID() const;

    Preferences* prefs_;
    std::unique_ptr<SecretStore> secrets_;
    Observable<QList<Session>> accounts_;
    std::map<QString, Tokens> tokens_;  // by user id: the saved and the active accounts
};

}  // namespace fenk
