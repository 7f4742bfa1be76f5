/*
 * Checks a link, address or path before anything is handed to the system. What passes goes through
 * openUrl, which uses the replacement opener if one is set and QDesktopServices otherwise; a
 * refusal returns before that.
 */
#include "desktop/open_outside.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QRegularExpression>

#include "util/platform_checks.h"

namespace fenk::outside {
namespace {

// A function-local static is built on first use, so setUrlOpener works even during static
// initialisation.
UrlOpener& opener() {
    static UrlOpener open;
    return open;
}

bool openUrl(const QUrl& url) {
    if (opener()) return opener()(url);
    return QDesktopServices::openUrl(url);
}

}  // namespace

bool openWebLink(const QString& link) {
    if (!isWebLink(link)) return false;
    return openUrl(QUrl(link.trimmed(), QUrl::StrictMode));
}

bool isGeoLink(const QString& link) {
    static const QRegularExpression geo(QStringLiteral("^geo:[-+0-9.eE]+,[-+0-9.eE]+(\\?[^\\s]*)?$"));
    return geo.match(link).hasMatch();
}

bool openGeoLink(const QString& link) {
    if (!isGeoLink(link)) return false;
    return openUrl(QUrl(link));
}

bool openMailTo(const QString& address) {
    static const QRegularExpression plain(QStringLiteral("^[^\\s:/?#@]+@[^\\s:/?#@]+$"));
    if (!plain.match(address).hasMatch()) return false;
    return openUrl(QUrl(QStringLiteral("mailto:") + address));
}

QString openLocalFile(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) return QStringLiteral("missing");
    // Has to come before the normal open below, which would start a runnable file.
    if (system::isRunnableFile(path)) {
        const QUrl folder = QUrl::fromLocalFile(info.absolutePath());
        return openUrl(folder) ? QStringLiteral("revealed") : QStringLiteral("no_app");
    }
    return openUrl(QUrl::fromLocalFile(info.absoluteFilePath())) ? QStringLiteral("ok") : QStringLiteral("no_app");
}

void setUrlOpener(UrlOpener open) { opener() = std::move(open); }

}  // namespace fenk::outside
