#pragma once
// Device-wide key-value preferences: flat keys, values kept as JSON. Reads come
// from the in-memory copy; every write is persisted before the setter returns
// and reports whether that worked. UI thread only.
#include "util/json.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace fenk {

class Preferences : public QObject {
    Q_OBJECT
public:
    // A set of writes applied together: a value sets the key, nullopt removes it.
    using Changes = std::vector<std::pair<QString, std::optional<Json>>>;

    ~Preferences() override = default;

    // Typed reads never yield nothing: missing text is "", a missing integer 0,
    // a missing bool the caller's default. A value of another kind reads as missing.
    QString getString(const QString& key) const;
    qint64 getInt(const QString& key) const;
    bool getBool(const QString& key, bool def = false) const;
    QStringList getStringList(const QString& key) const;
    bool contains(const QString& key) const { return raw(key).has_value(); }
    virtual std::optional<Json> raw(const QString& key) const = 0;
    virtual QStringList keys() const = 0;

    bool setString(const QString& key, const QString& value) { return setRaw(key, sstr(value)); }
    bool setInt(const QString& key, qint64 value) { return setRaw(key, value); }
    bool setBool(const QString& key, bool value) { return setRaw(key, value); }
    bool setStringList(const QString& key, const QStringList& value);
    bool setRaw(const QString& key, Json value) { return apply({{key, std::move(value)}}); }
    bool remove(const QString& key) { return apply({{key, std::nullopt}}); }
    // All or nothing: after a crash either every change is stored or none is.
    virtual bool apply(const Changes& changes) = 0;

    // The process-wide store (the JSON file at paths::settingsFile() unless replaced).
    static Preferences& I();
    // Replaces the process store (tests); nullptr restores the default file store.
    static void setInstance(Preferences* prefs);

signals:
    void changed(const QString& key);
};

// Kept in one JSON file, rewritten atomically (write a temporary file, then
// rename) so a crash leaves either the old or the new content.
class FilePreferences final : public Preferences {
    Q_OBJECT
public:
    explicit FilePreferences(QString path);
    std::optional<Json> raw(const QString& key) const override;
    QStringList keys() const override;
    bool apply(const Changes& changes) override;
    const QString& path() const { return path_; }

private:
    QString path_;
    Json values_ = Json::object();
};

// In memory only; for tests. failWrites makes every write fail without change.
class MemoryPreferences final : public Preferences {
    Q_OBJECT
public:
    std::optional<Json> raw(const QString& key) const override;
    QStringList keys() const override;
    bool apply(const Changes& changes) override;
    bool failWrites = false;

private:
    Json values_ = Json::object();
};

// Installs a fresh MemoryPreferences as the process store for a scope.
class ScopedFakePreferences {
public:
    ScopedFakePreferences() { Preferences::setInstance(&prefs_); }
    ~ScopedFakePreferences() { Preferences::setInstance(nullptr); }
    MemoryPreferences& operator*() { return prefs_; }
    MemoryPreferences* operator->() { return &prefs_; }

private:
    MemoryPreferences prefs_;
};

}  // namespace fenk
