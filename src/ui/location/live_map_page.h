#pragma once
// One live-location share on a map: both people's markers, kept current by
// polling the share every 5 s and by the user's own position reports, with
// the panel of the share's state and actions below. Polling stops for good
// when the share is over (or gone: 404); other failures keep the last state.
#include "api/records/live_records.h"
#include "engine/clock.h"
#include "ui/kit/page.h"
#include "ui/map/tile_math.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QUrl;

namespace fenk {
class Im;
}

namespace fenk::map {
class TileMapView;
class HttpTileSource;
}  // namespace fenk::map

namespace fenk::ui {
class AvatarPainter;
}

namespace fenk::ui::location {

class LiveMapPanel;

class LiveMapPage : public Page {
    Q_OBJECT
public:
    static constexpr qint64 kPollMs = 5000;
    static constexpr double kFitPadding = 80;
    static constexpr int kFitMaxZoom = 17;

    LiveMapPage(Im& im, QString shareId, QString peerId, QString name, QString faceURL = {},
                QWidget* parent = nullptr);
    ~LiveMapPage() override;

    // How links open in the browser (tests replace it); true when opened.
    static std::function<bool(const QUrl&)>& urlOpener();

    map::TileMapView* mapView() const { return map_; }
    LiveMapPanel* panel() const { return panel_; }
    const std::optional<LiveShareDetail>& detail() const { return detail_; }
    bool ended() const { return ended_; }
    bool polling() const { return poll_.isActive(); }
    bool fitted() const { return fitted_; }
    bool busy() const { return busy_; }
    // The share as shown: the last answer's, else the store's.
    std::optional<LiveShare> share() const;

    QCoro::Task<> _load();
    QCoro::Task<> _op(QString op);
    void _viewMe();
    void _viewPeer();
    void _viewBoth();
    void _navigate();

private:
    void redraw();
    void _autoFit();
    void _view(std::optional<map::GeoPoint> point);
    std::optional<map::GeoPoint> mePoint() const;
    std::optional<map::GeoPoint> peerPoint() const;
    QImage faceOf(const QString& id, const QString& name, const QString& faceURL);

    Im& im_;
    QString shareId_, peerId_, name_, faceURL_;
    std::optional<LiveShareDetail> detail_;
    bool ended_ = false;
    bool fitted_ = false;
    bool busy_ = false;
    bool closed_ = false;
    TimerHandle poll_;
    map::TileMapView* map_ = nullptr;
    std::unique_ptr<map::HttpTileSource> tiles_;
    LiveMapPanel* panel_ = nullptr;
    AvatarPainter* avatars_ = nullptr;
};

}  // namespace fenk::ui::location
