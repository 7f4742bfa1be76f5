/*
 * Stores secrets by name in a JSON file or in memory, and chooses the store the program uses. The
 * file store holds nothing between calls: each operation loads the whole file, and a change writes
 * all of it back. openDefault decides between the file and the keychain from two environment
 * variables and, where needed, a trial read.
 */
#include "services/secret_store.h"

#include "util/app_paths.h"
#include "util/json.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace fenk {

FileSecretStore::FileSecretStore(QString path) : path_(std::move(path)) {}

QString FileSecretStore::defaultPath() {
    return QDir(paths::appDataDir()).filePath("secrets.json");
}

std::map<QString, QString> FileSecretStore::loadAll() const {
    std::map<QString, QString> out;
    QFile f(path_);
    if (!f.exists()) return out;
    // A missing file means no secrets, but one that cannot be opened must throw: with an empty
    // map, write would go on to replace the stored secrets with its single entry.
    if (!f.open(QIODevice::ReadOnly)) throw SecretStoreError("secret file unreadable");
    const QByteArray bytes = f.readAll();
    const Json all = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!all.is_object()) return out;
    for (auto it = all.begin(); it != all.end(); ++it)
        if (it->is_string()) out[qstr(it.key())] = qstr(it->get<std::string>());
    return out;
}

// Writes through QSaveFile, which puts the new content in place at commit; a throw before that
// leaves the old file as it was.
void FileSecretStore::saveAll(const std::map<QString, QString>& entries) const {
    Json all = Json::object();
    for (const auto& [k, v] : entries) all[sstr(k)] = sstr(v);
    const std::string text = all.dump();
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly)) throw SecretStoreError("secret file not writable");
    // Owner-only before any byte is written.
    if (!f.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        throw SecretStoreError("secret file permissions not settable");
    if (f.write(text.data(), qint64(text.size())) != qint64(text.size()) || !f.commit())
        throw SecretStoreError("secret file write failed");
}

QCoro::Task<std::optional<QString>> FileSecretStore::read(QString name) {
    const auto all = loadAll();
    auto it = all.find(name);
    if (it == all.end()) co_return std::nullopt;
    co_return it->second;
}

QCoro::Task<void> FileSecretStore::write(QString name, QString value) {
    // Load, change and save run without a co_await between them, so no other coroutine on this
    // thread can slip in and have its change lost.
    auto all = loadAll();
    all[name] = value;
    saveAll(all);
    co_return;
}

QCoro::Task<void> FileSecretStore::remove(QString name) {
    auto all = loadAll();
    // With no file there is nothing to remove, and saving would only create an empty one.
    if (all.erase(name) == 0 && !QFile::exists(path_)) co_return;
    saveAll(all);
}

QCoro::Task<std::optional<QString>> MemorySecretStore::read(QString name) {
    auto it = entries.find(name);
    if (it == entries.end()) co_return std::nullopt;
    co_return it->second;
}

QCoro::Task<void> MemorySecretStore::write(QString name, QString value) {
    // Checked before the map is touched, so a failed write leaves the entries unchanged.
    if (failWrites) throw SecretStoreError("secret store write failed");
    entries[name] = value;
    co_return;
}

QCoro::Task<void> MemorySecretStore::remove(QString name) {
    if (failWrites) throw SecretStoreError("secret store write failed");
    entries.erase(name);
    co_return;
}

QCoro::Task<std::unique_ptr<SecretStore>> SecretStore::openDefault() {
    const QString forced = qEnvironmentVariable("FENK_SECRET_STORE");
    const bool profile = !qEnvironmentVariable("FENK_PROFILE_DIR").isEmpty();
    // A profile directory selects the file unless FENK_SECRET_STORE names something else, so
    // "keychain" wins over a profile.
    if (forced == "file" || (forced.isEmpty() && profile))
        co_return std::make_unique<FileSecretStore>(FileSecretStore::defaultPath());
    auto keychain = std::make_unique<KeychainSecretStore>(QStringLiteral("Zolva"));
    // "keychain" skips the trial read, so a keychain that does not answer shows up as errors on
    // later use and not as a quiet move to the file.
    if (forced == "keychain" || co_await keychain->reachable()) co_return keychain;
    co_return std::make_unique<FileSecretStore>(FileSecretStore::defaultPath());
}

}  // namespace fenk
