/*
 * Reads typed values from a JSON object held in memory and applies batches of changes to it. The
 * typed getters go through raw and the setters through apply, so a store supplies just those and
 * keys. FilePreferences writes the file before it adopts a batch, and MemoryPreferences changes
 * its object directly; both emit changed once the new values can be read.
 */
#include "services/preferences.h"

#include "util/app_paths.h"

#include <QFile>
#include <QSaveFile>

namespace fenk {
namespace {

Preferences* g_override = nullptr;

// Applies changes to a JSON object; returns the keys whose value changed.
QStringList applyTo(Json& values, const Preferences::Changes& changes) {
    // A value equal to the stored one, or the removal of a missing key, is no change. With {a: 1},
    // setting a to 1 and b to 2 returns just b.
    QStringList touched;
    for (const auto& [key, value] : changes) {
        const std::string k = sstr(key);
        if (value) {
            auto it = values.find(k);
            if (it != values.end() && *it == *value) continue;
            values[k] = *value;
        } else {
            if (values.erase(k) == 0) continue;
        }
        // A key changed twice in one batch is reported once.
        if (!touched.contains(key)) touched << key;
    }
    return touched;
}

QStringList keysOf(const Json& values) {
    QStringList out;
    for (auto it = values.begin(); it != values.end(); ++it) out << qstr(it.key());
    return out;
}

std::optional<Json> lookup(const Json& values, const QString& key) {
    auto it = values.find(sstr(key));
    if (it == values.end()) return std::nullopt;
    return *it;
}

}  // namespace

QString Preferences::getString(const QString& key) const {
    auto v = raw(key);
    return v && v->is_string() ? qstr(v->get<std::string>()) : QString();
}

qint64 Preferences::getInt(const QString& key) const {
    // A number written with a fraction, such as 3.0, is not an integer here and reads as 0.
    auto v = raw(key);
    return v && v->is_number_integer() ? v->get<qint64>() : 0;
}

bool Preferences::getBool(const QString& key, bool def) const {
    auto v = raw(key);
    return v && v->is_boolean() ? v->get<bool>() : def;
}

QStringList Preferences::getStringList(const QString& key) const {
    QStringList out;
    auto v = raw(key);
    if (!v || !v->is_array()) return out;
    // Elements of other kinds are skipped, so the result may be shorter than the array.
    for (const auto& e : *v)
        if (e.is_string()) out << qstr(e.get<std::string>());
    return out;
}

bool Preferences::setStringList(const QString& key, const QStringList& value) {
    Json arr = Json::array();
    for (const auto& s : value) arr.push_back(sstr(s));
    return setRaw(key, std::move(arr));
}

Preferences& Preferences::I() {
    if (g_override) return *g_override;
    // Built on the first call that finds no override, so the settings file is not read while a
    // replacement is installed from the start.
    static FilePreferences store(paths::settingsFile());
    return store;
}

// Only the pointer is kept: the caller owns prefs and must reset the override before destroying
// it.
void Preferences::setInstance(Preferences* prefs) {
    g_override = prefs;
}

FilePreferences::FilePreferences(QString path) : path_(std::move(path)) {
    QFile f(path_);
    if (!f.exists() || !f.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = f.readAll();
    f.close();
    // Parses without exceptions; broken input gives a discarded value, which is_object() refuses.
    Json parsed = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (parsed.is_object()) {
        values_ = std::move(parsed);
        return;
    }
    // Unreadable: keep the damaged file aside instead of overwriting it on the next write.
    QFile::remove(path_ + ".damaged");
    // QFile::rename does not replace an existing file, so the earlier damaged copy has to be
    // removed first.
    QFile::rename(path_, path_ + ".damaged");
}

std::optional<Json> FilePreferences::raw(const QString& key) const {
    return lookup(values_, key);
}

QStringList FilePreferences::keys() const {
    return keysOf(values_);
}

bool FilePreferences::apply(const Changes& changes) {
    // Works on a copy, so a failed write leaves the values in memory equal to those on disk.
    Json next = values_;
    const QStringList touched = applyTo(next, changes);
    // Nothing changed, so neither a write nor a signal is needed.
    if (touched.isEmpty()) return true;
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const std::string text = next.dump(1);
    if (f.write(text.data(), qint64(text.size())) != qint64(text.size()) || !f.commit())
        return false;
    // Adopted only after the commit and before the signals, so a listener that reads the store
    // sees the whole batch.
    values_ = std::move(next);
    for (const auto& key : touched) emit changed(key);
    return true;
}

std::optional<Json> MemoryPreferences::raw(const QString& key) const {
    return lookup(values_, key);
}

QStringList MemoryPreferences::keys() const {
    return keysOf(values_);
}

bool MemoryPreferences::apply(const Changes& changes) {
    if (failWrites) return false;
    const QStringList touched = applyTo(values_, changes);
    for (const auto& key : touched) emit changed(key);
    return true;
}

}  // namespace fenk

#include "moc_preferences.cpp"
