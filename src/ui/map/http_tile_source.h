#pragma once
// Tiles fetched over HTTP from "<origin>/tiles/{z}/{x}/{y}.png" (the origin is
// the tile setting; the back end's origin by default), kept in memory. A tile
// that fails shows the offline grid and is asked for again after a while.
// The map service's credit comes with its tiles ("X-Map-Credit"): tiles drawn
// by our own back end carry none, so none is shown for them.
#include "engine/clock.h"
#include "ui/map/tile_map_view.h"

#include <QCache>
#include <QHash>
#include <QSet>
#include <QUrl>

class QNetworkAccessManager;

namespace fenk::map {

class HttpTileSource : public TileSource {
public:
    static constexpr int kCachedTiles = 256;
    // A failed tile waits this long before it is asked for again (not at every repaint).
    static constexpr qint64 kRetryMs = 15'000;

    explicit HttpTileSource(QUrl origin);
    ~HttpTileSource() override;

    QImage tile(int zoom, int x, int y) override;

    // Tile requests still on their way.
    int fetching() const { return fetching_; }
    // The credit the tile server asks to be shown; empty when it asks none.
    const QString& credit() const { return credit_; }
    std::function<void(const QString&)> creditChanged;

private:
    void retrySoon();

    QUrl origin_;
    QNetworkAccessManager* net_;
    QCache<QString, QImage> cache_{kCachedTiles};
    QSet<QString> asked_;
    QHash<QString, qint64> failedAt_;  // key -> when its fetch failed (ms)
    TimerHandle retryTimer_;
    QString credit_;
    int fetching_ = 0;
};

}  // namespace fenk::map

namespace fenk::map {
// Where tiles come from: FENK_TILE_ORIGIN when it holds an http(s) address,
// else the back end's origin.
QUrl tileOriginSetting();
}  // namespace fenk::map
