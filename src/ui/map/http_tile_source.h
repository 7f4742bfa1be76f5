#pragma once
// Tiles fetched over HTTP from "<origin>/tiles/{z}/{x}/{y}.png" (the origin is
// the tile setting; the back end's origin by default), kept in memory. A tile
// that fails stays missing, so the map shows its offline grid there.
#include "ui/map/tile_map_view.h"

#include <QCache>
#include <QSet>
#include <QUrl>

class QNetworkAccessManager;

namespace fenk::map {

class HttpTileSource : public TileSource {
public:
    static constexpr int kCachedTiles = 256;

    explicit HttpTileSource(QUrl origin);
    ~HttpTileSource() override;

    QImage tile(int zoom, int x, int y) override;

private:
    QUrl origin_;
    QNetworkAccessManager* net_;
    QCache<QString, QImage> cache_{kCachedTiles};
    QSet<QString> asked_;
};

}  // namespace fenk::map

namespace fenk::map {
// Where tiles come from: FENK_TILE_ORIGIN when it holds an http(s) address,
// else the back end's origin.
QUrl tileOriginSetting();
}  // namespace fenk::map
