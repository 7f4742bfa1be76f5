#include "services/i18n.h"

namespace fenk::i18n {

QString t(const QString& key, const QVariantMap&) { return key; }
QString tServer(const QString& text) { return text; }

}  // namespace fenk::i18n
