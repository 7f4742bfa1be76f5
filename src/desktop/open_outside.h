#pragma once
// The one place that decides what the app hands to the system to open. A web
// link leaves the app only when it is http(s) with a host (a "file:", "smb:"
// or custom-scheme link from a message or the server could start a program);
// a local file opens in its application unless it is runnable, in which case
// its folder is shown instead, so a received program is never started.
#include "util/web_link.h"

#include <QString>
#include <QUrl>

#include <functional>

namespace fenk::outside {

// Opens the link in the browser when isWebLink; false (nothing opened) otherwise.
bool openWebLink(const QString& link);

// A map application's "geo:<lat>,<lng>[?q=...]" link (the app builds these from
// numbers); anything else is refused.
bool isGeoLink(const QString& link);
bool openGeoLink(const QString& link);

// The mail program, for a plain address (no scheme, spaces or query of its own).
bool openMailTo(const QString& address);

// Opens a downloaded or local file: "ok", "revealed" (a runnable file's folder
// was shown), "no_app" or "missing".
QString openLocalFile(const QString& path);

// Where the system is asked to open a URL (QDesktopServices unless replaced;
// tests record the calls). Only this helper hands URLs to it.
using UrlOpener = std::function<bool(const QUrl&)>;
void setUrlOpener(UrlOpener opener);

}  // namespace fenk::outside
