/*
 * Decides which media links may load, how large an upload may be, and how sizes and durations
 * read. The link checks ask api::Origin on each call, so they follow a changed origin. The limits
 * live in one table that starts with the built-in values, is read by checkSize() and
 * uploadLimit(), and is updated by applyUploadLimits(), which installUploadLimits() registers as
 * the configuration's sink.
 */
#include "media/media_rules.h"

#include <QHash>
#include <QRegularExpression>
#include <QUrl>

#include <stdexcept>

#include "api/app_config.h"
#include "api/origin.h"
#include "services/i18n.h"

namespace fenk::media {
namespace {

constexpr qint64 kMiB = 1'048'576;

QHash<QString, qint64> builtInLimits() {
    return {
        {"image", 20 * kMiB}, {"voice", 10 * kMiB}, {"video", 200 * kMiB}, {"file", 200 * kMiB}};
}

// A function-local static is built on first use, so the table is ready even for a caller that runs
// during static initialisation.
QHash<QString, qint64>& limits() {
    static QHash<QString, qint64> table = builtInLimits();
    return table;
}

// Composers that check sizes link this file, so the limits follow the server
// wherever they are read.
const bool kInstalled = (installUploadLimits(), true);

}  // namespace

std::optional<QString> safeMediaUrl(const QString& link) {
    if (link.trimmed().isEmpty()) return std::nullopt;
    QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) return std::nullopt;
    const QUrl backend = api::Origin::get();
    if (url.host().compare(backend.host(), Qt::CaseInsensitive) != 0) return std::nullopt;
    const QString backendScheme = backend.scheme().toLower();
    const int backendPort = backend.port(backendScheme == "https" ? 443 : 80);
    QString scheme = url.scheme().toLower();
    bool changed = false;
    if (scheme == "http" && backendScheme == "https") {
        scheme = "https";
        url.setScheme(scheme);
        url.setPort(backendPort == 443 ? -1 : backendPort);
        changed = true;
    }
    // Only the upgrade is made: an https link is refused when the back end speaks http.
    if (scheme != backendScheme) return std::nullopt;
    // Compared as effective ports: a link without one means the scheme's default.
    if (url.port(scheme == "https" ? 443 : 80) != backendPort) return std::nullopt;
    // A link that needed no upgrade goes back exactly as it came, without QUrl's re-encoding.
    return changed ? url.toString(QUrl::FullyEncoded) : link;
}

QString ownMediaOnOrigin(const QString& link) {
    // The closing slashes matter: without them a prefix test would also accept a folder such as
    // "/media/demo2".
    static const QString kOwnFolders[] = {QStringLiteral("/im-api/third/files/"), QStringLiteral("/media/story/"),
                                          QStringLiteral("/media/demo/")};
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != "http" && scheme != "https") || url.host().isEmpty()) return link;
    const QString path = url.path(QUrl::FullyEncoded);
    // A path climbing out of the folder is not one of the server's own files.
    if (path.contains(QLatin1String("/..")) || path.contains(QLatin1String("%2e"), Qt::CaseInsensitive)) return link;
    for (const QString& folder : kOwnFolders) {
        if (!path.startsWith(folder)) continue;
        QUrl onOrigin = api::Origin::get();
        // Path and query are carried over in encoded form; the link's own host, port, user info
        // and fragment are dropped.
        onOrigin.setPath(path, QUrl::StrictMode);
        onOrigin.setQuery(url.query(QUrl::FullyEncoded), QUrl::StrictMode);
        return onOrigin.isValid() ? onOrigin.toString(QUrl::FullyEncoded) : link;
    }
    return link;
}

std::optional<QString> checkSize(const QString& kind, qint64 bytes) {
    const auto it = limits().constFind(kind);
    if (it == limits().constEnd())
        throw std::out_of_range("no upload limit for kind " + kind.toStdString());
    // A size equal to the limit still fits. The shift by 20 turns bytes into MiB for the text:
    // 20'971'520 gives 20.
    if (bytes <= *it) return std::nullopt;
    return i18n::t("media.limits." + kind + "TooBig", {{"n", *it >> 20}});
}

qint64 uploadLimit(const QString& kind) {
    const auto it = limits().constFind(kind);
    if (it == limits().constEnd()) throw std::out_of_range("no upload limit for kind " + kind.toStdString());
    return *it;
}

void applyUploadLimits(int fileMB, int imageMB, int videoMB) {
    // kMiB is 64 bits wide, so the product is too; 2048 MiB would not fit an int.
    if (fileMB > 0) limits()["file"] = fileMB * kMiB;
    if (imageMB > 0) limits()["image"] = imageMB * kMiB;
    if (videoMB > 0) limits()["video"] = videoMB * kMiB;
}

void resetUploadLimits() {
    limits() = builtInLimits();
}

// kInstalled is named but its value is not read, since this function also runs while kInstalled is
// being initialised.
void installUploadLimits() {
    (void)kInstalled;
    api::AppConfig::setUploadLimitsSink(&applyUploadLimits);
}

QString voiceFileName(const QString& url) {
    static const QRegularExpression ext("\\.([A-Za-z0-9]{1,5})$");
    const QString path = QUrl(url).path();
    const QString last = path.mid(path.lastIndexOf('/') + 1);
    const auto m = ext.match(last);
    return "voice." + (m.hasMatch() ? m.captured(1) : QStringLiteral("m4a"));
}

std::optional<QString> ownLocalPath(const std::optional<QString>& path, bool isOwn) {
    if (isOwn && path && !path->isEmpty()) return path;
    return std::nullopt;
}

// Negative input shows "0:00". Minutes are never folded into hours: 4503 s is 75 min and 3 s.
QString durationLabel(qint64 seconds) {
    const qint64 s = std::max<qint64>(0, seconds);
    return QString::number(s / 60) + ":" + QString::number(s % 60).rightJustified(2, '0');
}

// Units step by 1024, with one decimal up to MB and two for GB: 1'610'612'736 gives "1.50 GB".
QString sizeLabel(qint64 bytes) {
    if (bytes < 1024) return QString::number(bytes) + " B";
    if (bytes < kMiB) return QString::number(double(bytes) / 1024.0, 'f', 1) + " KB";
    if (bytes < 1'073'741'824) return QString::number(double(bytes) / kMiB, 'f', 1) + " MB";
    return QString::number(double(bytes) / 1'073'741'824.0, 'f', 2) + " GB";
}

}  // namespace fenk::media
