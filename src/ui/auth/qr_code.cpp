/*
 * Forwards both QR functions to a table of entry points taken from a library that is looked up on
 * first use.
 */
#include "ui/auth/qr_code.h"

#include "qrkit/qr_kit.h"
#include "util/lazy_library.h"

namespace fenk::ui::auth {
namespace {

const qrkit::QrKit& kit() {
    static LazyLibrary library(QStringLiteral("fenk_qrkit"), QStringLiteral("the QR library"));
    // Initialised once; if the lookup throws, the static stays unset and the next call runs the
    // lambda again.
    static const qrkit::QrKit* table = [] {
        using Entry = const qrkit::QrKit* (*)();
        return reinterpret_cast<Entry>(library.entry("fenk_qr_kit"))();
    }();
    return *table;
}

}  // namespace

QImage qrImage(const QString& text, int scale) {
    return kit().image(text, scale);
}

std::optional<QString> readQr(const QImage& picture) {
    return kit().read(picture);
}

}  // namespace fenk::ui::auth
