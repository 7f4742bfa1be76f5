#pragma once
// Text lookup: every user-visible text is a dotted key looked up in the
// language packs; "{name}" slots are filled from params. A missing key shows
// as itself.
#include <QString>
#include <QVariantMap>

namespace fenk::i18n {

QString t(const QString& key, const QVariantMap& params = {});
// A text that came from the server, translated through the "srv:" keys and patterns.
QString tServer(const QString& text);

}  // namespace fenk::i18n
