/*
 * Finds where a media link redirects to and remembers the answer. resolve() serves a recent entry
 * from resolved_, otherwise awaits the probe and stores only https targets; a failed probe yields
 * the link it was given. The default probe needs just the status and the Location header of the
 * reply.
 */
#include "media/media_links.h"

#include <qcoro/qcoronetworkreply.h>
#include <QNetworkReply>
#include <QPointer>

#include "api/http_client.h"
#include "engine/clock.h"

namespace fenk::media {

QCoro::Task<std::optional<QString>> probeLocation(QString link) {
    api::Request request;
    request.url = QUrl(link);
    request.responseType = api::ResponseType::Bytes;
    request.followRedirects = false;
    request.setHeader("Range", "bytes=0-0");
    auto open = api::sharedClient().open(std::move(request));
    QNetworkReply* reply = co_await open;
    // The coroutine can resume from one of the reply's own signals, so the event loop deletes the
    // reply later.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(
        reply, [](QNetworkReply* r) { r->deleteLater(); });
    QPointer<QNetworkReply> guard(reply);
    Clock::I().singleShot(4000, reply, [guard] {
        if (guard && !guard->isFinished()) guard->abort();
    });
    // Only the head matters: once it is in, the body (maybe the whole file of a
    // server that ignores the range) is cut off.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] {
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() &&
            !reply->isFinished())
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    // An abort finishes the reply too, so the timeout and the early cut-off both end this wait.
    if (!reply->isFinished()) co_await reply;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray location = reply->rawHeader("Location");
    if (status < 300 || status > 399 || location.isEmpty()) co_return std::nullopt;
    co_return QUrl(link).resolved(QUrl::fromEncoded(location)).toString(QUrl::FullyEncoded);
}

MediaLinks& MediaLinks::I() {
    static MediaLinks links;
    return links;
}

MediaLinks::MediaLinks(Probe probe) : location_(probe ? std::move(probe) : Probe(&probeLocation)) {}

QCoro::Task<QString> MediaLinks::resolve(QString link) {
    const qint64 now = Clock::I().nowMs();
    const auto it = resolved_.constFind(link);
    // An entry exactly one hour (3'600'000 ms) old is probed again.
    if (it != resolved_.constEnd() && now - it->second < 3'600'000) co_return it->first;
    std::optional<QString> found;
    try {
        auto probe = location_(link);
        found = co_await probe;
    } catch (...) {
    }
    if (!found || !found->startsWith("https://")) co_return link;
    // Stamped after the wait, so the hour runs from the answer and not from the request.
    resolved_.insert(link, {*found, Clock::I().nowMs()});
    co_return *found;
}

}  // namespace fenk::media
