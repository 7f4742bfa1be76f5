/*
 * Shows the call's header, tiles and controls, and passes the buttons' clicks on to the service.
 * No button changes the look directly: refresh() reads the service's state and sets the texts,
 * highlights and grid model from it. GcallHost calls refresh() on changes and on each tick, but
 * only while the screen is visible. The time and status texts are free functions that take the
 * current time, and the minimised card uses the same timer text.
 */
#include "ui/gcalls/gcall_screen.h"

#include "calls/call_record.h"
#include "engine/clock.h"
#include "gcalls/gcall_service.h"
#include "im/session/im_async.h"
#include "services/i18n.h"
#include "ui/gcalls/gcall_grid_view.h"
#include "ui/gcalls/round_call_button.h"
#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace fenk::ui::gcalls {

using fenk::gcalls::GcallPhase;
using fenk::gcalls::GcallService;
using i18n::t;

namespace gcall_screen {

QString timerText(const GcallService& s, qint64 nowMs) {
    // Without a view or a start time the text is empty, and statusText then leaves the time out.
    if (!s.view || s.view->createdAt < 1) return {};
    // The floor keeps the time at zero when the local clock is behind the start time. The division
    // drops part seconds: 65,900 ms count as 65 seconds.
    return fenk::calls::call_record::callDuration(std::max<qint64>(0, nowMs - s.view->createdAt) / 1000);
}

QString statusText(const GcallService& s, qint64 nowMs) {
    if (s.phase == GcallPhase::ended) return t("gcall.ended");
    if (s.phase == GcallPhase::joining) return t("gcall.connecting");
    // Only the parts that exist are joined, so there is no stray separator when the time or the
    // number of people is missing.
    QStringList parts;
    const QString time = timerText(s, nowMs);
    if (!time.isEmpty()) parts << time;
    const int people = s.view ? s.view->people() : 0;
    if (people > 0) parts << t("gcall.people", {{"n", people}});
    return parts.join(QStringLiteral(" · "));
}

}  // namespace gcall_screen

GcallScreen::GcallScreen(GcallService& service, std::function<QImage(const QString&)> frameOf, Ready ready, Run run,
                         QWidget* parent)
    : QWidget(parent), service_(&service), ready_(std::move(ready)), run_(std::move(run)) {
    setObjectName(QStringLiteral("gcall-screen"));
    // Qt skips clearing the background here, so paintEvent has to fill the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setStyleSheet(QStringLiteral("QLabel { color: white; }"));

    auto* header = new QWidget(this);
    header->setFixedHeight(52);
    minimize_ = new QPushButton(t("gcall.action.minimize"), header);
    minimize_->setObjectName(QStringLiteral("gcall-min"));
    minimize_->setIcon(callGlyphIcon(CallGlyph::minimize, Qt::white, 16));
    minimize_->setCursor(Qt::PointingHandCursor);
    minimize_->setFixedHeight(34);
    minimize_->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgba(255,255,255,30); border: none;"
                                            " border-radius: 17px; padding: 0 12px; }"));
    // Takes the button's place once the call has ended, so the names do not jump sideways.
    minimizeSpace_ = new QWidget(header);
    title_ = new QLabel(header);
    title_->setObjectName(QStringLiteral("gcall-title"));
    title_->setAlignment(Qt::AlignCenter);
    title_->setFont(uiFont(16, 600));
    status_ = new QLabel(header);
    status_->setObjectName(QStringLiteral("gcall-status"));
    status_->setAlignment(Qt::AlignCenter);
    QFont digits = uiFont(13);
    digits.setStyleHint(QFont::Monospace);
    status_->setFont(digits);
    status_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,190);"));
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    names->addStretch(1);
    names->addWidget(title_);
    names->addWidget(status_);
    names->addStretch(1);
    auto* top = new QHBoxLayout(header);
    top->setContentsMargins(12, 0, 12, 0);
    top->addWidget(minimize_);
    top->addWidget(minimizeSpace_);
    top->addLayout(names, 1);
    // The same width on the right keeps the names centred.
    auto* balance = new QWidget(header);
    top->addWidget(balance);
    // Taken from the size hint, because the layout has not yet given the button its real width.
    minimizeSpace_->setFixedWidth(minimize_->sizeHint().width());
    balance->setFixedWidth(minimize_->sizeHint().width());

    reconnecting_ = new QLabel(t("gcall.reconnecting"), this);
    reconnecting_->setObjectName(QStringLiteral("gcall-reconnecting"));
    reconnecting_->setStyleSheet(
        QStringLiteral("QLabel { background: #f5c542; color: #1f2229; border-radius: 12px; padding: 4px 12px; }"));

    grid_ = new GcallGridView(std::move(frameOf), this);

    using Tone = RoundCallButton::Tone;
    controls_ = new QWidget(this);
    mute_ = new RoundCallButton("gcall-mute", CallGlyph::mic, t("gcall.action.mute"), Tone::plain, controls_);
    camera_ = new RoundCallButton("gcall-camera", CallGlyph::camera, t("gcall.action.camera"), Tone::plain, controls_);
    share_ = new RoundCallButton("gcall-share", CallGlyph::screen, t("gcall.action.screen"), Tone::plain, controls_);
    hangup_ = new RoundCallButton("gcall-hangup", CallGlyph::hangup, t("gcall.action.hangup"), Tone::red, controls_);
    auto* buttons = new QHBoxLayout(controls_);
    buttons->setContentsMargins(0, 8, 0, 0);
    buttons->setSpacing(12);
    buttons->addStretch(1);
    for (RoundCallButton* b : {mute_, camera_, share_, hangup_}) buttons->addWidget(b);
    buttons->addStretch(1);

    connect(minimize_, &QPushButton::clicked, this, [this] {
        // Only the service's state is set here; GcallHost reads it and swaps this screen for the
        // mini window.
        if (service_) service_->setMinimized(true);
    });
    connect(mute_, &QAbstractButton::clicked, this, [this] {
        if (service_) im_async::spawn(service_->toggleMute());
    });
    connect(camera_, &QAbstractButton::clicked, this, [this] {
        // Camera and screen sharing go through run_, which shows the failure text they may return.
        // Mute and hang-up are only started, and no result of theirs is shown.
        if (service_ && run_) run_(service_->toggleCamera());
    });
    connect(share_, &QAbstractButton::clicked, this, [this] {
        if (service_ && run_) run_(service_->toggleScreen());
    });
    connect(hangup_, &QAbstractButton::clicked, this, [this] {
        if (service_) im_async::spawn(service_->leave());
    });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 20);
    column->setSpacing(6);
    column->addWidget(header);
    column->addWidget(reconnecting_, 0, Qt::AlignHCenter);
    column->addWidget(grid_, 1);
    column->addWidget(controls_);
    // Last, because it touches the widgets created above.
    refresh();
}

void GcallScreen::refresh() {
    if (!service_) return;
    const GcallService& s = *service_;
    const bool ended = s.phase == GcallPhase::ended;
    // Exactly one of the button and its spacer is visible, so the left side of the header keeps
    // its width.
    minimize_->setVisible(!ended);
    minimizeSpace_->setVisible(ended);
    // The name is cut to the label's present width, so a resize takes effect at the next refresh.
    // The floor of 80 pixels leaves some letters even when the label is narrower.
    title_->setText(QFontMetrics(title_->font())
                        .elidedText(s.groupName.isEmpty() ? s.groupID : s.groupName, Qt::ElideRight,
                                    std::max(80, title_->width())));
    status_->setText(gcall_screen::statusText(s, Clock::I().nowMs()));
    reconnecting_->setVisible(s.reconnecting);
    // The model is built afresh each time. ready_ tells it which streams already have a picture,
    // so a first frame must lead to a refresh here, not just to a repaint of the grid.
    grid_->setModel(gridModelOf(s, ready_));
    // Once the call has ended, the whole row goes, hang-up included.
    controls_->setVisible(!ended);
    mute_->setGlyph(s.muted ? CallGlyph::micOff : CallGlyph::mic);
    mute_->setHighlighted(s.muted);
    camera_->setHighlighted(s.camOn);
    // Sharing changes its label with the state, while mute changes its glyph and the camera only
    // its highlight.
    share_->setLabel(t(s.screenOn ? "gcall.action.stopScreen" : "gcall.action.screen"));
    share_->setHighlighted(s.screenOn);
    update();
}

void GcallScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0x16, 0x18, 0x1d));
}

}  // namespace fenk::ui::gcalls

#include "moc_gcall_screen.cpp"
