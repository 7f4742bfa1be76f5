#include "im/kinds/kind_prefs.h"

namespace fenk::kinds {

KindPrefs KindPrefs::memory() {
    auto values = std::make_shared<QHash<QString, QString>>();
    KindPrefs p;
    p.get = [values](const QString& k) { return values->value(k); };
    p.set = [values](const QString& k, const QString& v) { values->insert(k, v); };
    p.remove = [values](const QString& k) { values->remove(k); };
    return p;
}

KindPrefs& KindPrefs::I() {
    static KindPrefs prefs = memory();
    return prefs;
}

}  // namespace fenk::kinds
