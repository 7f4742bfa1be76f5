#pragma once
// Whether a link may leave the app for the browser: http(s) with a host. A
// "file:", "smb:" or custom-scheme link from a message or the server could
// start a program.
#include <QString>
#include <QUrl>

namespace fenk::outside {

// http or https, valid, with a host. Inline: parsers that link only QtCore use it.
inline bool isWebLink(const QString& link) {
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

}  // namespace fenk::outside
