/*
 * Shows one share on a tile map with its panel below. The peer's position comes from _load, which
 * asks the server at the start, on each poll and after each operation, while the own position
 * comes from the reporter's lastFix. redraw rebuilds the markers and the panel from that state in
 * one go. _autoFit frames the map until both people are known, then leaves it to the user.
 * Construction and destruction bracket the reporter's mapOpened and mapClosed.
 */
#include "ui/location/live_map_page.h"

#include "api/biz_api.h"
#include "api/errors.h"
#include "desktop/open_outside.h"
#include "im/kinds/live_tips.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/location/live_call.h"
#include "ui/location/live_map_panel.h"
#include "ui/map/http_tile_source.h"
#include "ui/map/tile_map_view.h"
#include "ui/widgets/avatar_painter.h"
#include "ui/widgets/common.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

namespace fenk::ui::location {

namespace {

constexpr int kMarkerFacePx = 44;

QCoro::Task<> liveMapOpCall(api::BizApi* biz, QString shareId, QString op) {
    auto sending = biz->liveOp(std::move(shareId), std::move(op));
    co_await std::move(sending);
}

}  // namespace

std::function<bool(const QUrl&)>& LiveMapPage::urlOpener() {
    // One opener for the whole process: callers get a reference, so assigning to it changes what
    // later calls use.
    static std::function<bool(const QUrl&)> opener = [](const QUrl& url) {
        return outside::openWebLink(url.toString());
    };
    return opener;
}

LiveMapPage::LiveMapPage(Im& im, QString shareId, QString peerId, QString name, QString faceURL,
                         QWidget* parent)
    : Page(i18n::t("live.title"), "bg", parent),
      im_(im),
      shareId_(std::move(shareId)),
      peerId_(std::move(peerId)),
      name_(std::move(name)),
      faceURL_(std::move(faceURL)) {
    setObjectName("live-map-page");
    auto* mapBox = new QWidget;
    auto* grid = new QGridLayout(mapBox);
    grid->setContentsMargins(0, 0, 0, 0);
    map_ = new map::TileMapView;
    tiles_ = std::make_unique<map::HttpTileSource>(map::tileOriginSetting());
    map_->setTileSource(tiles_.get());
    // The view until a position is known: latitude 35, longitude 105, zoom 3.
    map_->moveTo({35, 105}, 3);
    // The map service's own credit, once its tiles name one.
    auto* credit = new QLabel(tiles_->credit());
    credit->setObjectName("live-map-credit");
    credit->setVisible(!tiles_->credit().isEmpty());
    tiles_->creditChanged = [credit](const QString& text) {
        credit->setText(text);
        credit->setVisible(!text.isEmpty());
    };
    credit->setStyleSheet("QLabel { background: rgba(255, 255, 255, 0.75); color: #333; padding: 2px 6px; font-size: 11px; }");
    grid->addWidget(map_, 0, 0);
    // The same grid cell as the map, so the credit lies over its bottom right corner.
    grid->addWidget(credit, 0, 0, Qt::AlignRight | Qt::AlignBottom);
    bodyLayout()->addWidget(mapBox, 1);
    panel_ = new LiveMapPanel;
    bodyLayout()->addWidget(panel_);
    panel_->onViewMe = [this] { _viewMe(); };
    panel_->onViewPeer = [this] { _viewPeer(); };
    panel_->onViewBoth = [this] { _viewBoth(); };
    panel_->onNavigate = [this] { _navigate(); };
    panel_->onOp = [this](QString op) { launch(this, _op(std::move(op))); };
    avatars_ = new AvatarPainter([this] { redraw(); }, this);
    // _autoFit gives up while the map is not ready, so it is tried again at this point.
    connect(map_, &map::TileMapView::becameReady, this, [this] { _autoFit(); });

    im_.liveReporter().mapOpened();
    im_.liveReporter().lastFix.watch(this, [this](const std::optional<LiveFix>&) {
        redraw();
        _autoFit();
    });
    // The markers' positions do not come from the store, so unlike a new fix this needs no fit.
    im_.live().shares.watch(this, [this](const QList<LiveShare>&) { redraw(); });
    redraw();
    // The first answer is asked for at once; the timer alone would leave the peer off the map for
    // 5 s.
    launch(this, _load());
    poll_ = Clock::I().periodic(kPollMs, this, [this] { launch(this, _load()); });
}

LiveMapPage::~LiveMapPage() {
    // Set first so that a redraw triggered during teardown returns before it touches the widgets.
    closed_ = true;
    poll_.cancel();
    im_.liveReporter().mapClosed();
}

std::optional<LiveShare> LiveMapPage::share() const {
    if (detail_ && detail_->share) return detail_->share;
    return im_.live().byId(shareId_);
}

std::optional<map::GeoPoint> LiveMapPage::mePoint() const {
    const auto& fix = im_.liveReporter().lastFix.get();
    if (!fix) return std::nullopt;
    return map::GeoPoint{fix->lat, fix->lng};
}

std::optional<map::GeoPoint> LiveMapPage::peerPoint() const {
    if (!detail_ || !detail_->peer) return std::nullopt;
    return map::GeoPoint{detail_->peer->lat, detail_->peer->lng};
}

QImage LiveMapPage::faceOf(const QString& id, const QString& name, const QString& faceURL) {
    const qreal dpr = devicePixelRatioF();
    // Sized in device pixels but painted in logical ones: at a ratio of 2 the image is 88 x 88 and
    // still drawn as 44 x 44.
    QImage img(QSize(kMarkerFacePx, kMarkerFacePx) * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    avatars_->paint(p, QRect(0, 0, kMarkerFacePx, kMarkerFacePx), id, name, faceURL);
    return img;
}

void LiveMapPage::redraw() {
    if (closed_) return;
    const auto s = share();
    const auto& self = im_.selfInfo.get();
    const QString myId = self && !self->userID().empty() ? QString::fromStdString(self->userID())
                                                         : im_.userID.get().value_or(QString());
    QList<map::MapMarker> markers;
    if (auto peer = peerPoint()) {
        map::MapMarker m;
        m.key = "peer";
        m.at = *peer;
        m.face = faceOf(peerId_, name_, faceURL_);
        markers << m;
    }
    if (auto me = mePoint()) {
        map::MapMarker m;
        m.key = "me";
        m.at = *me;
        m.face = self ? faceOf(myId, QString::fromStdString(self->nickname()), QString::fromStdString(self->faceURL()))
                      : faceOf(myId, QString(), QString());
        m.paused = s && s->pausedMe;
        m.pausedNote = i18n::t("live.map.paused");
        markers << m;
    }
    map_->setMarkers(markers);
    LivePanelState state;
    state.share = s;
    state.ended = ended_;
    state.busy = busy_;
    // Left unset rather than empty: an empty id would differ from the sender's, and the panel
    // would offer accept and decline.
    if (!myId.isEmpty()) state.myId = myId;
    state.name = name_;
    if (detail_) state.peer = detail_->peer;
    state.me = im_.liveReporter().lastFix.get();
    state.now = Clock::I().nowMs();
    panel_->showState(state);
}

QCoro::Task<> LiveMapPage::_load() {
    Alive alive(this);
    try {
        auto asking = im_.biz().liveShare(shareId_);
        LiveShareDetail answer = co_await std::move(asking);
        if (!alive) co_return;
        // Read before the move on the next line empties answer.
        ended_ = !answer.share || answer.share->status == "ended";
        detail_ = std::move(answer);
        // Nothing starts the timer again, so this is final for the page.
        if (ended_) poll_.cancel();
        redraw();
        _autoFit();
    } catch (const api::BizException& e) {
        // Only a 404 means the share is gone. detail_ is kept, so the peer's last marker stays
        // while ended_ switches the panel over.
        if (!alive || e.status != 404) co_return;
        ended_ = true;
        poll_.cancel();
        redraw();
    } catch (...) {
        // Kept: the last state stays and the next poll tries again.
    }
}

void LiveMapPage::_autoFit() {
    if (fitted_ || !map_->ready()) return;
    const auto me = mePoint();
    const auto peer = peerPoint();
    if (!me && !peer) return;
    // With one point the map is centred on it at each call and fitting stays open; the first call
    // with both ends it, so later fixes do not undo the user's panning.
    if (me && peer) fitted_ = true;
    _viewBoth();
}

void LiveMapPage::_viewBoth() {
    const auto me = mePoint();
    const auto peer = peerPoint();
    // Two equal points span no area to fit, so they are treated as one.
    if (me && peer && !(*me == *peer)) {
        if (map_->ready()) map_->fitTo({*me, *peer}, kFitPadding, kFitMaxZoom);
        return;
    }
    _view(me ? me : peer);
}

void LiveMapPage::_view(std::optional<map::GeoPoint> point) {
    if (!point || !map_->ready()) return;
    map_->moveTo(*point, map::zoomForOnePoint(map_->zoom()));
}

void LiveMapPage::_viewMe() {
    _view(mePoint());
}

void LiveMapPage::_viewPeer() {
    _view(peerPoint());
}

QCoro::Task<> LiveMapPage::_op(QString op) {
    if (busy_) co_return;
    Alive alive(this);
    if (op == "stop") {
        common::ConfirmOptions options;
        options.body = i18n::t("live.map.stopConfirm", {{"name", name_}});
        options.ok = i18n::t("live.map.stop");
        options.danger = true;
        auto asking = common::confirm(this, i18n::t("live.map.stop"), options);
        const bool sure = co_await std::move(asking);
        // Leaves before busy_ is set, so there is nothing to undo.
        if (!sure) co_return;
    }
    if (!alive) co_return;
    busy_ = true;
    redraw();
    api::BizApi* biz = &im_.biz();
    const QString id = shareId_;
    auto running = liveCall(this, im_.live(), [biz, id, op] { return liveMapOpCall(biz, id, op); });
    co_await std::move(running);
    if (!alive) co_return;
    // busy_ holds until the new state is loaded, so the buttons do not come back on for the old
    // one. _load catches its own failures, so a failed reload still gets to clear it.
    auto reloading = _load();
    co_await std::move(reloading);
    if (!alive) co_return;
    busy_ = false;
    redraw();
}

void LiveMapPage::_navigate() {
    // Without a peer position there is nowhere to go; the panel disables the button in that case
    // too.
    if (!detail_ || !detail_->peer) return;
    const QUrl link(live::osmLink(detail_->peer->lat, detail_->peer->lng));
    auto& open = urlOpener();
    if (open(link) || open(link)) return;
    common::toast(this, i18n::t("app.chat.richContent.noMapApp"));
}

}  // namespace fenk::ui::location

#include "moc_live_map_page.cpp"
