/*
 * Fills the hooks of the IM session and the notifier with calls into the desktop bridges and the
 * media cache, and routes a clicked notification back to the notifier.
 */
#include "app/desktop_ports.h"

#include "desktop/desktop_bridge.h"
#include "desktop/system_bridge.h"
#include "im/pipeline/notifier.h"
#include "im/session/im.h"
#include "media/download_cache.h"
#include "media/media_rules.h"

namespace fenk {

void wireImDesktopAndMedia(Im& im) {
    im.hooks.setBadge = [](qint64 n) { return SystemBridge::setBadge(n); };
    im.hooks.safeMediaUrl = [](const QString& link) { return media::safeMediaUrl(link); };
    im.hooks.warmMedia = [](const QString& url, bool voice) -> QCoro::Task<> {
        // Voice files get a name derived from their link, while everything else is given the fixed
        // name image; the link itself goes to the download too.
        const QString name = voice ? media::voiceFileName(url) : QStringLiteral("image");
        auto downloading = media::cachedDownload(url, name);
        co_await std::move(downloading);
    };
    im.hooks.forgetDownloads = [](const QStringList& urls) { media::forgetDownloads(urls); };
    im.hooks.pruneDownloads = [] { media::pruneDownloads(); };
}

void wireNotifierDesktop(Notifier& notifier) {
    NotifierPorts& p = notifier.ports;
    p.notify = [](QString id, QString title, QString body) {
        return DesktopBridge::notify(id, title, body);
    };
    p.chime = [] { return DesktopBridge::chime(); };
    p.attention = [](bool call) { return DesktopBridge::attention(call); };
    p.clearNotifications = [](std::optional<QString> id) {
        return DesktopBridge::clearNotifications(id);
    };
    p.requestNotify = [] { return DesktopBridge::requestNotify(); };
    // The static handler holds notifier by reference, so notifier must outlive it. It is set
    // before listen() so that an event arriving at once finds it.
    DesktopBridge::onOpenChat = [&notifier](const QString& id) { notifier.open(id); };
    DesktopBridge::listen();
}

}  // namespace fenk
