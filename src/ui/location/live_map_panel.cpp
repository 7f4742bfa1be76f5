/*
 * Draws the state of one share and reports clicks, without carrying out any operation itself. The
 * owner passes a complete LivePanelState to showState, which picks one of three blocks through
 * livePanelView and fills it in. The blocks are built once in the constructor and afterwards only
 * shown, hidden and updated. Clicks go out through callbacks, and their result comes back as a
 * later showState. The copy kept in state_ tells the pause button which operation to send.
 */
#include "ui/location/live_map_panel.h"

#include "im/kinds/live_tips.h"
#include "services/i18n.h"
#include "ui/theme/theme_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace fenk::ui::location {

namespace {

QLabel* livePanelLabel(const QString& name, const char* role) {
    auto* l = new QLabel;
    l->setObjectName(name);
    if (role) l->setProperty("role", role);
    return l;
}

void livePanelRole(QLabel* label, const char* role) {
    // Style sheets look at properties only when a widget is polished, so a changed role needs the
    // unpolish and polish below. An unchanged one returns early, which spares that work on each
    // showState.
    if (label->property("role").toString() == role) return;
    label->setProperty("role", role);
    label->style()->unpolish(label);
    label->style()->polish(label);
}

// A battery outline filled to the level.
QPixmap livePanelBatteryIcon(int level, const QColor& color, qreal dpr) {
    QPixmap pm(QSize(22, 12) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.2));
    p.drawRoundedRect(QRectF(0.6, 0.6, 18, 10.8), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRect(QRectF(19.4, 3.5, 2, 5));
    // The clamp keeps the fill inside the outline: level 50 gives 7.4 of 14.8, and a level above
    // 100 is drawn as full.
    p.drawRect(QRectF(2.2, 2.2, 14.8 * std::clamp(level, 0, 100) / 100.0, 7.6));
    return pm;
}

}  // namespace

// The order matters. ended wins over whatever share is still held, so a 404 closes the panel even
// with an old answer around. A share that is neither pending nor active at s.now counts as ended
// too, without waiting for the server to say so.
LivePanelView livePanelView(const LivePanelState& s) {
    if (s.ended || !s.share) return LivePanelView::ended;
    if (s.share->pending()) return LivePanelView::pending;
    if (!s.share->active(s.now)) return LivePanelView::ended;
    return LivePanelView::active;
}

// A paused peer hides distance and age even when a position is known. Otherwise the line is the
// distance and the age of the peer's fix joined by a dot, or only the age while the own position
// is unknown.
QString liveStatusLine(const LivePanelState& s) {
    if (s.share && s.share->pausedPeer) return i18n::t("live.map.peerPaused");
    if (!s.peer) return i18n::t("live.map.noPosition");
    QStringList parts;
    if (s.me)
        parts << i18n::t("live.map.away",
                         {{"d", live::distanceText(live::distanceMeters(s.me->lat, s.me->lng, s.peer->lat,
                                                                        s.peer->lng))}});
    parts << live::agoText(s.peer->at, s.now);
    return parts.join(QStringLiteral(" · "));
}

LiveMapPanel::LiveMapPanel(QWidget* parent) : QWidget(parent) {
    setObjectName("live-map-panel");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 12, 16, 12);

    ended_ = livePanelLabel("live-map-ended", "muted");
    static_cast<QLabel*>(ended_)->setText(i18n::t("live.map.ended"));
    col->addWidget(ended_);

    // A container per block lets showState switch it with one setVisible.
    pending_ = new QWidget;
    auto* pc = new QVBoxLayout(pending_);
    pc->setContentsMargins(0, 0, 0, 0);
    pendingName_ = livePanelLabel("live-map-name", "title");
    auto* waiting = livePanelLabel("live-map-waiting", "muted");
    waiting->setText(i18n::t("live.map.waiting"));
    auto* pendingRow = new QHBoxLayout;
    accept_ = button("live-map-accept", i18n::t("live.accept"), nullptr);
    decline_ = button("live-map-decline", i18n::t("live.decline"), "outlined");
    cancel_ = button("live-map-cancel", i18n::t("live.cancel"), "outlined");
    // A callback may still be unset when a click comes, so it is tested before it is called.
    connect(accept_, &QPushButton::clicked, this, [this] { if (onOp) onOp("accept"); });
    connect(decline_, &QPushButton::clicked, this, [this] { if (onOp) onOp("decline"); });
    connect(cancel_, &QPushButton::clicked, this, [this] { if (onOp) onOp("cancel"); });
    pendingRow->addWidget(accept_);
    pendingRow->addWidget(decline_);
    pendingRow->addWidget(cancel_);
    pendingRow->addStretch(1);
    pc->addWidget(pendingName_);
    pc->addWidget(waiting);
    pc->addLayout(pendingRow);
    col->addWidget(pending_);

    active_ = new QWidget;
    auto* ac = new QVBoxLayout(active_);
    ac->setContentsMargins(0, 0, 0, 0);
    ac->setSpacing(6);
    auto* first = new QHBoxLayout;
    activeName_ = livePanelLabel("live-map-peer", "title");
    // Icon and text share a widget so that both disappear when no level is known.
    battery_ = new QWidget;
    battery_->setObjectName("live-battery");
    auto* batteryRow = new QHBoxLayout(battery_);
    batteryRow->setContentsMargins(0, 0, 0, 0);
    batteryRow->setSpacing(4);
    batteryIcon_ = new QLabel;
    batteryText_ = livePanelLabel("live-battery-text", "muted");
    batteryRow->addWidget(batteryIcon_);
    batteryRow->addWidget(batteryText_);
    first->addWidget(activeName_, 1);
    first->addWidget(battery_);
    status_ = livePanelLabel("live-map-status", "muted");
    mePaused_ = livePanelLabel("live-map-me-paused", "muted");
    mePaused_->setText(i18n::t("live.map.mePaused"));
    auto* views = new QHBoxLayout;
    auto* viewMe = button("live-view-me", i18n::t("live.map.viewMe"), "outlined");
    viewPeer_ = button("live-view-peer", i18n::t("live.map.viewPeer"), "outlined");
    auto* viewBoth = button("live-view-both", i18n::t("live.map.viewBoth"), "outlined");
    navigate_ = button("live-navigate", QStringLiteral("➤ ") + i18n::t("live.map.navigate"), "outlined");
    connect(viewMe, &QPushButton::clicked, this, [this] { if (onViewMe) onViewMe(); });
    connect(viewPeer_, &QPushButton::clicked, this, [this] { if (onViewPeer) onViewPeer(); });
    connect(viewBoth, &QPushButton::clicked, this, [this] { if (onViewBoth) onViewBoth(); });
    connect(navigate_, &QPushButton::clicked, this, [this] { if (onNavigate) onNavigate(); });
    for (QWidget* b : {static_cast<QWidget*>(viewMe), static_cast<QWidget*>(viewPeer_),
                       static_cast<QWidget*>(viewBoth), static_cast<QWidget*>(navigate_)})
        views->addWidget(b);
    views->addStretch(1);
    auto* ops = new QHBoxLayout;
    pause_ = button("live-pause", {}, "text");
    stop_ = button("live-stop", i18n::t("live.map.stop"), "danger");
    // Decided at the click from the last state shown, by the same pausedMe that chose the label,
    // so text and operation agree.
    connect(pause_, &QPushButton::clicked, this, [this] {
        if (onOp) onOp(state_.share && state_.share->pausedMe ? "resume" : "pause");
    });
    connect(stop_, &QPushButton::clicked, this, [this] { if (onOp) onOp("stop"); });
    ops->addWidget(pause_);
    ops->addStretch(1);
    ops->addWidget(stop_);
    auto* foot = livePanelLabel("live-map-foot", "muted");
    foot->setText(i18n::t("live.map.foot"));
    foot->setWordWrap(true);
    ac->addLayout(first);
    ac->addWidget(status_);
    ac->addWidget(mePaused_);
    ac->addLayout(views);
    ac->addLayout(ops);
    ac->addWidget(foot);
    col->addWidget(active_);
    // Hides the blocks that do not fit the initial state; otherwise all three would show until the
    // owner's first call.
    showState(state_);
}

// The button starts without a parent and gets one from the layout it is added to. A null variant
// leaves the property unset.
QPushButton* LiveMapPanel::button(const QString& name, const QString& text, const char* variant) {
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    if (variant) b->setProperty("variant", variant);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

void LiveMapPanel::showState(const LivePanelState& s) {
    state_ = s;
    const LivePanelView view = livePanelView(s);
    ended_->setVisible(view == LivePanelView::ended);
    pending_->setVisible(view == LivePanelView::pending);
    active_->setVisible(view == LivePanelView::active);
    const QFontMetrics fm(activeName_->font());
    if (view == LivePanelView::pending) {
        pendingName_->setText(fm.elidedText(s.name, Qt::ElideRight, std::max(80, width() - 40)));
        // The share's sender may only cancel, the other side accepts or declines. An unknown own
        // id is treated like the sender's.
        const bool receiver = s.myId && s.share->from != *s.myId;
        accept_->setVisible(receiver);
        decline_->setVisible(receiver);
        cancel_->setVisible(!receiver);
        for (QPushButton* b : {accept_, decline_, cancel_}) b->setEnabled(!s.busy);
    }
    // Past this point s.share is set, because livePanelView gives active only with a share.
    if (view != LivePanelView::active) return;
    // Less room than in the pending block, as the battery stands in the same row: a panel 360 wide
    // leaves 220, and the name never gets less than 80.
    activeName_->setText(fm.elidedText(s.name, Qt::ElideRight, std::max(80, width() - 140)));
    // A plain int (-1: none): GCC's release build cannot follow the optional
    // through the branch and warns it may be uninitialised.
    const int level = s.peer ? s.peer->battery.value_or(-1) : -1;
    // -1 covers both a peer without a position and one without a battery level; an empty battery
    // at 0 is still shown.
    battery_->setVisible(level >= 0);
    if (level >= 0) {
        const bool low = level < kLowBattery;
        const Tg& tg = TgX::tg(this);
        livePanelRole(batteryText_, low ? "danger" : "muted");
        // Explicit colour: the role alone loses to the panel's inherited text colour.
        batteryText_->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg((low ? tg.danger : tg.textMuted).name()));
        batteryText_->setProperty("low", low);
        batteryIcon_->setPixmap(livePanelBatteryIcon(level, low ? tg.danger : tg.textMuted, devicePixelRatioF()));
        QString text = QString::number(level) + "%";
        if (low) text = QStringLiteral("⚠ ") + text + " " + i18n::t("live.map.lowBattery");
        batteryText_->setText(text);
    }
    status_->setText(liveStatusLine(s));
    mePaused_->setVisible(s.share->pausedMe);
    // Both need a peer position to go to. Viewing both people still works with one point, so that
    // button stays enabled.
    viewPeer_->setEnabled(s.peer.has_value());
    navigate_->setEnabled(s.peer.has_value());
    pause_->setText(i18n::t(s.share->pausedMe ? "live.map.resume" : "live.map.pause"));
    // Off while an operation runs, so a second click cannot send another one.
    pause_->setEnabled(!s.busy);
    stop_->setEnabled(!s.busy);
}

}  // namespace fenk::ui::location

#include "moc_live_map_panel.cpp"
