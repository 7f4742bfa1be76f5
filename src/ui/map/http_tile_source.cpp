/*
 * Serves tiles from a memory cache and fetches missing ones without making the caller wait. tile()
 * returns a null image while a request is on its way; when it ends well, the finished handler
 * fills cache_ and calls changed(), and the repaint that follows finds the tile there. asked_ and
 * failedAt_ keep repeated paints from sending the same request again and again.
 */
#include "ui/map/http_tile_source.h"

#include "api/origin.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace fenk::map {

namespace {
constexpr qint64 kMaxTileBytes = 512 * 1024;
}

QUrl tileOriginSetting() {
    const QUrl set(qEnvironmentVariable("FENK_TILE_ORIGIN").trimmed());
    // A value such as localhost:8080 parses with localhost as its scheme, so it falls through to
    // the back end's origin.
    if (set.isValid() && (set.scheme() == "http" || set.scheme() == "https") && !set.host().isEmpty())
        return set;
    return api::Origin::get();
}

HttpTileSource::HttpTileSource(QUrl origin) : origin_(std::move(origin)), net_(new QNetworkAccessManager) {}

HttpTileSource::~HttpTileSource() {
    delete net_;
}

QImage HttpTileSource::tile(int zoom, int x, int y) {
    const QString key = QStringLiteral("%1/%2/%3").arg(zoom).arg(x).arg(y);
    if (const QImage* hit = cache_.object(key)) return *hit;
    // A key in asked_ without a failure time is still being fetched. After a failure at 100,000
    // ms, a call at 114,999 gets a null image and one at 115,000 asks again.
    if (asked_.contains(key)) {
        const auto failed = failedAt_.constFind(key);
        if (failed == failedAt_.constEnd() || Clock::I().nowMs() - *failed < kRetryMs) return {};
        failedAt_.erase(failed);
    }
    asked_.insert(key);
    QUrl url = origin_;
    url.setPath(origin_.path() + QStringLiteral("/tiles/") + key + QStringLiteral(".png"));
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", "ZolvaTileMap (app.zolva)");
    QNetworkReply* reply = net_->get(request);
    ++fetching_;
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, key] {
        --fetching_;
        reply->deleteLater();
        const QByteArray data = reply->error() == QNetworkReply::NoError ? reply->read(kMaxTileBytes) : QByteArray();
        QImage img = QImage::fromData(data, "PNG");
        if (img.isNull()) {
            // Stays asked until the retry delay: no storm of requests while the map repaints.
            failedAt_.insert(key, Clock::I().nowMs());
            retrySoon();
            return;
        }
        const QString credit = QString::fromUtf8(reply->rawHeader("X-Map-Credit")).trimmed().left(120);
        if (credit != credit_) {
            credit_ = credit;
            if (creditChanged) creditChanged(credit_);
        }
        // The key must leave asked_ here, or a tile that cache_ later evicts would never be
        // fetched again.
        asked_.remove(key);
        cache_.insert(key, new QImage(std::move(img)));
        if (changed) changed();
    });
    return {};
}

void HttpTileSource::retrySoon() {
    if (retryTimer_.isActive()) return;
    // A repaint asks the failed tiles again.
    retryTimer_ = Clock::I().singleShot(kRetryMs, net_, [this] {
        if (changed) changed();
    });
}

}  // namespace fenk::map
