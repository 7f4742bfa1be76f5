/*
 * Downloads the start of a video into a file and works out which neighbours of a list position to
 * preload. rangedFetch() resolves the link, asks for a byte range, and writes chunks as they
 * arrive, judging the status before the file is opened. A cancel aborts the reply, and the failure
 * branch after the wait removes the part file and throws.
 */
#include "media/video_fetch.h"

#include <qcoro/qcoronetworkreply.h>
#include <QFile>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>

#include "api/http_client.h"
#include "media/download_cache.h"
#include "media/media_links.h"

namespace fenk::media {

std::optional<qint64> totalOf(const QByteArray& contentRange) {
    static const QRegularExpression re("/(\\d+)\\s*$");
    const auto m = re.match(QString::fromLatin1(contentRange));
    if (!m.hasMatch()) return std::nullopt;
    bool ok = false;
    const qint64 n = m.captured(1).toLongLong(&ok);
    return ok ? std::optional(n) : std::nullopt;
}

// Positions outside the list are dropped: index 0 of 3 with ahead 2 gives fetch 1, 2 and keep 0,
// 1.
PreloadPlan preloadPlan(int index, int count, int ahead) {
    PreloadPlan plan;
    auto add = [count](QList<int>& list, int i) {
        if (i >= 0 && i < count) list << i;
    };
    for (int i = 1; i <= ahead; ++i) add(plan.fetch, index + i);
    add(plan.fetch, index - 1);
    add(plan.keep, index);
    add(plan.keep, index + 1);
    add(plan.keep, index - 1);
    return plan;
}

namespace {
qint64 rangeStart(const QByteArray& contentRange) {
    static const QRegularExpression re("^\\s*bytes\\s+(\\d+)-");
    const auto m = re.match(QString::fromLatin1(contentRange));
    // -1 can never pass for a range that starts at byte 0.
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}
}  // namespace

QCoro::Task<FetchResult> rangedFetch(QString url, QString part, qint64 bytes,
                                     std::shared_ptr<CancelToken> cancel) {
    auto resolving = MediaLinks::I().resolve(url);
    const QString link = co_await resolving;
    if (cancel->cancelled()) throw api::Error("cancelled");
    api::Request request;
    request.url = QUrl(link);
    request.responseType = api::ResponseType::Bytes;
    request.receiveTimeoutMs = 20'000;
    // The range end is inclusive: 1'048'576 bytes are asked for as "bytes=0-1048575".
    request.setHeader("Range", "bytes=0-" + QByteArray::number(bytes - 1));
    auto open = api::sharedClient().open(std::move(request));
    QNetworkReply* reply = co_await open;
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(
        reply, [](QNetworkReply* r) { r->deleteLater(); });
    // The token can outlive the reply, so its callback holds a pointer that turns null with it.
    QPointer<QNetworkReply> guard(reply);
    cancel->onCancel([guard] {
        if (guard) guard->abort();
    });
    // A cancel during the open found no callback to run, so it is caught up here.
    if (cancel->cancelled()) reply->abort();

    QFile file(part);
    bool usable = false, fileFailed = false;
    auto status = [reply] {
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    };
    auto onData = [&] {
        if (fileFailed || !reply->isReadable()) return;
        if (!file.isOpen()) {
            // A partial reply is kept only when it starts the file; a 200 is the whole file.
            usable = status() == 200 ||
                     (status() == 206 && rangeStart(reply->rawHeader("Content-Range")) == 0);
            if (!usable) return;
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                fileFailed = true;
                reply->abort();
                return;
            }
        }
        const QByteArray chunk = reply->readAll();
        if (file.write(chunk) != chunk.size()) {
            fileFailed = true;
            reply->abort();
        }
    };
    auto conn = QObject::connect(reply, &QNetworkReply::readyRead, reply, onData);
    if (!reply->isFinished()) co_await reply;
    QObject::disconnect(conn);
    // Picks up data that came with the finish, or before readyRead was connected.
    onData();
    file.close();
    cancel->onCancel(nullptr);
    auto failure = api::HttpClient::transportError(reply);
    if (cancel->cancelled() || fileFailed || failure || !usable) {
        QFile::remove(part);
        // Checked first because an aborted reply can also report a transport error.
        if (cancel->cancelled()) throw api::Error("cancelled");
        if (failure) throw *failure;
        if (fileFailed) throw api::Error("cannot write " + part);
        throw DownloadError(status(), QStringLiteral("video fetch failed: HTTP %1").arg(status()));
    }
    FetchResult result;
    // A 200 has no total to report; the cache then takes the file's length as the full size.
    if (status() == 206) result.total = totalOf(reply->rawHeader("Content-Range"));
    co_return result;
}

}  // namespace fenk::media
