/*
 * Builds KindPrefs values from three closures, over a private hash or over the app's Preferences,
 * so a store can use either without knowing which.
 */
#include "im/kinds/kind_prefs.h"

#include "services/preferences.h"

namespace fenk::kinds {

// The closures share one hash, so copies of the result see the same values; another memory() call
// starts empty.
KindPrefs KindPrefs::memory() {
    auto values = std::make_shared<QHash<QString, QString>>();
    KindPrefs p;
    p.get = [values](const QString& k) { return values->value(k); };
    p.set = [values](const QString& k, const QString& v) { values->insert(k, v); };
    p.remove = [values](const QString& k) { values->remove(k); };
    return p;
}

KindPrefs KindPrefs::app() {
    KindPrefs p;
    p.get = [](const QString& k) { return Preferences::I().getString(k); };
    // Written without waiting; a failed write is not reported.
    p.set = [](const QString& k, const QString& v) { Preferences::I().setString(k, v); };
    p.remove = [](const QString& k) { Preferences::I().remove(k); };
    return p;
}

KindPrefs& KindPrefs::I() {
    static KindPrefs prefs = app();
    return prefs;
}

}  // namespace fenk::kinds
