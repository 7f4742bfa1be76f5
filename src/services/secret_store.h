#pragma once
// Where tokens live: the operating system's credential store when one is
// reachable, otherwise an owner-only file in the app's private data folder.
// Never the preferences. One entry holds one text (the caller's JSON).
#include <qcoro/qcorotask.h>
#include <QString>

#include <map>
#include <memory>
#include <optional>

namespace fenk {

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // nullopt when the entry does not exist; throws SecretStoreError when the store fails.
    virtual QCoro::Task<std::optional<QString>> read(QString name) = 0;
    virtual QCoro::Task<void> write(QString name, QString value) = 0;
    virtual QCoro::Task<void> remove(QString name) = 0;
    // "keychain", "file" or "memory": for logs and tests.
    virtual QString kind() const = 0;

    // The store for this process: the file store inside a profile folder set by
    // FENK_PROFILE_DIR (each profile keeps its own secrets, and tests never need
    // D-Bus), else the OS credential store if it answers, else the file store.
    // FENK_SECRET_STORE=file|keychain forces a choice.
    static QCoro::Task<std::unique_ptr<SecretStore>> openDefault();
};

class SecretStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A JSON file readable by the owner only, rewritten atomically.
class FileSecretStore final : public SecretStore {
public:
    explicit FileSecretStore(QString path);
    QCoro::Task<std::optional<QString>> read(QString name) override;
    QCoro::Task<void> write(QString name, QString value) override;
    QCoro::Task<void> remove(QString name) override;
    QString kind() const override { return QStringLiteral("file"); }
    static QString defaultPath();

private:
    std::map<QString, QString> loadAll() const;
    void saveAll(const std::map<QString, QString>& entries) const;
    QString path_;
};

// The OS credential store through QtKeychain (Credential Manager, Secret Service, Keychain).
class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(QString service);
    QCoro::Task<std::optional<QString>> read(QString name) override;
    QCoro::Task<void> write(QString name, QString value) override;
    QCoro::Task<void> remove(QString name) override;
    QString kind() const override { return QStringLiteral("keychain"); }
    // True when the store answers (an entry that is absent still counts).
    QCoro::Task<bool> reachable();

private:
    QString service_;
};

// In memory; for tests.
class MemorySecretStore final : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString name) override;
    QCoro::Task<void> write(QString name, QString value) override;
    QCoro::Task<void> remove(QString name) override;
    QString kind() const override { return QStringLiteral("memory"); }
    std::map<QString, QString> entries;
    bool failWrites = false;
};

}  // namespace fenk
