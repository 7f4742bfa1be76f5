/*
 * Picks the one-line text for a message: text types give their own text, the other types a
 * translated label.
 */
#include "services/text_summary.h"

#include "services/i18n.h"

namespace fenk::text_util {

QString summarize(int type, const std::optional<QString>& fileName,
                  const std::optional<QString>& text) {
    switch (type) {
        case 101:
        case 106:
        case 114:
            return text.value_or(QString());
        case 102:
            return i18n::t("im.summary.image");
        case 103:
            return i18n::t("im.summary.voice");
        case 104:
            return i18n::t("im.summary.video");
        case 105:
            // Trimming removes a space left at either end when there is no file name.
            return i18n::t("im.summary.file", {{"name", fileName.value_or(QString())}}).trimmed();
        case 2101:
            return i18n::t("im.summary.revoked");
        default:
            // Unlisted types split at 1000: 110 reads as a message, 1500 as a system notice.
            return i18n::t(type < 1000 ? "im.summary.message" : "im.summary.system");
    }
}

}  // namespace fenk::text_util
