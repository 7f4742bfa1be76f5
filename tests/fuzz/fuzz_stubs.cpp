// Stand-ins for the few app services the fuzzed sources link against but
// never call on the fuzzed paths (texts, temporary files).
#include "media/temp_path.h"
#include "services/i18n.h"

namespace fenk {
namespace i18n {
QString t(const QString& key, const QVariantMap&) {
    return key;
}
QString tServer(const QString& text) {
    return text;
}
}  // namespace i18n
namespace media {
QString tempPath(const QString& extension) {
    return QStringLiteral("/tmp/fenk-fuzz.") + extension;
}
}  // namespace media
}  // namespace fenk
