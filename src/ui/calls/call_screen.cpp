/*
 * Builds the widgets once in the constructor and derives what shows from the call service on each
 * refresh(), so no phase is stored here. Clicks go to the service as commands and change no widget
 * themselves. Nothing here connects to the service's signals or runs a timer, so refresh() has to
 * be called from outside after a state change and to move the running time on. The pictures are
 * painted by paintEvent() beneath the child widgets, using the same showVideo() test by which
 * refresh() hides the avatar, so the two agree.
 */
#include "ui/calls/call_screen.h"

#include "calls/call_record.h"
#include "calls/call_service.h"
#include "calls/rtc/rtc_engine.h"
#include "engine/clock.h"
#include "im/session/im_async.h"
#include "services/i18n.h"
#include "ui/calls/call_button.h"
#include "ui/kit/lifetime.h"
#include "ui/widgets/avatar.h"
#include "ui/widgets/common.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace fenk::ui::calls {

using fenk::calls::CallPhase;
using fenk::calls::CallService;
using i18n::t;

namespace call_screen {

// A call still being placed answers before the phase is looked at, so whatever the state holds at
// that moment doesn't reach the line.
QString statusText(const CallService& service, qint64 nowMs) {
    if (service.placing()) return t("call.state.connecting");
    const auto& s = service.state();
    switch (s.phase) {
    case CallPhase::idle: return {};
    case CallPhase::outgoing: return t("call.state.calling");
    case CallPhase::incoming: return t(s.video() ? "call.state.incomingVideo" : "call.state.incomingVoice");
    case CallPhase::connecting: return t("call.state.connecting");
    case CallPhase::active:
        // Both times are in milliseconds. A start below 1 counts as not known yet and leaves the
        // line empty. With connectedAt 10000 and nowMs 75500 the duration is 65 seconds; a clock
        // that stepped back to 9000 gives 0, not a negative time.
        return s.connectedAt < 1 ? QString()
                                 : fenk::calls::call_record::callDuration(std::max<qint64>(0, nowMs - s.connectedAt) / 1000);
    case CallPhase::ended:
        // "taken" and "busy" read the same in both directions. "declined" and "missed" have their
        // own text only for an outgoing call; an incoming call with these reasons falls through to
        // the general ended text.
        if (s.reason == QLatin1String("taken")) return t("call.state.taken");
        if (s.reason == QLatin1String("busy")) return t("call.err.busy");
        if (s.outgoing && s.reason == QLatin1String("declined")) return t("call.record.declinedMe");
        if (s.outgoing && s.reason == QLatin1String("missed")) return t("call.record.missedMe");
        return t("call.state.ended");
    }
    return {};
}

// Each condition has to hold: not being placed, a video call, connecting or active, a remote
// picture present and the peer's camera on. If one fails, refresh() brings the avatar back and
// paintEvent() leaves the plain background.
bool showVideo(const CallService& service) {
    const auto& s = service.state();
    return !service.placing() && s.video() && (s.phase == CallPhase::connecting || s.phase == CallPhase::active) && service.remote() &&
           !service.peerCamOff;
}

}  // namespace call_screen

namespace {

// The peer's initial in a 96-pixel circle (no picture on the call screen).
class InitialAvatar final : public QWidget {
public:
    explicit InitialAvatar(QWidget* parent) : QWidget(parent) { setFixedSize(96, 96); }
    // The colours are looked up by id and the letter by name, so both are kept. update() only
    // schedules a repaint, which makes calling this on each refresh cheap.
    void set(const QString& id, const QString& name) {
        id_ = id;
        name_ = name;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The dark set is fixed because the screen paints its own dark background and doesn't
        // follow the theme.
        const AvatarColors c = avatarColors(id_, Brightness::Dark);
        p.setPen(Qt::NoPen);
        p.setBrush(c.background);
        p.drawEllipse(rect());
        QFont f = font();
        f.setPixelSize(40);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(c.initial);
        p.drawText(rect(), Qt::AlignCenter, avatarInitial(name_));
    }

private:
    QString id_, name_;
};

// Draws the image over the target, cropped to cover it.
void drawCover(QPainter& p, const QImage& image, const QRectF& target, bool mirror) {
    // A null image has nothing to draw, and an empty target can make the scaled size zero, by
    // which the crop below divides.
    if (image.isNull() || target.isEmpty()) return;
    // The crop is the part of the image, in image pixels, that fills the target once scaled. A
    // 640x480 image over a 96x136 target scales to about 181x136, so the crop is about 339x480 and
    // starts about 151 pixels from the left: the sides are cut equally and the full height is
    // kept.
    const QSizeF scaled = QSizeF(image.size()).scaled(target.size(), Qt::KeepAspectRatioByExpanding);
    const QSizeF crop(target.width() * image.width() / scaled.width(), target.height() * image.height() / scaled.height());
    const QRectF source((image.width() - crop.width()) / 2, (image.height() - crop.height()) / 2, crop.width(), crop.height());
    p.save();
    if (mirror) {
        // Together the two steps map x to twice the centre minus x, so the target lands on itself
        // with its sides swapped. For a target from 100 to 196 the centre is 148, and 100 goes to
        // 196.
        p.translate(target.center().x() * 2, 0);
        p.scale(-1, 1);
    }
    p.drawImage(target, image, source);
    p.restore();
}

}  // namespace

// The renderers may be null here and come later through setRenderers(). The service is held by a
// QPointer that turns null when it is destroyed, which is why each handler tests service_ before
// using it.
CallScreen::CallScreen(CallService& service, rtc::VideoRenderer* remote, rtc::VideoRenderer* local, QWidget* parent)
    : QWidget(parent), service_(&service), remote_(remote), local_(local) {
    setObjectName(QStringLiteral("call-screen"));
    // Promises Qt that paintEvent() covers every pixel, so Qt doesn't clear the background first.
    // The fill at the start of paintEvent() keeps that promise even without a service or a
    // picture; removing it would leave stale pixels.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setStyleSheet(QStringLiteral("QLabel { color: white; }"));
    minimize_ = new QPushButton(QStringLiteral("⌄  ") + t("call.action.minimize"), this);
    minimize_->setObjectName(QStringLiteral("call-min"));
    minimize_->setCursor(Qt::PointingHandCursor);
    minimize_->setFixedHeight(36);
    minimize_->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgba(255,255,255,30); border: none;"
                                            " border-radius: 18px; padding: 0 14px; }"));
    // Stands in for the minimize button at the same height. refresh() shows one of the two at a
    // time, so the content below doesn't jump when the button goes.
    minimizeSpace_ = new QWidget(this);
    minimizeSpace_->setFixedHeight(36);
    badge_ = new QLabel(t("call.state.reconnecting"), this);
    badge_->setObjectName(QStringLiteral("call-reconnecting"));
    badge_->setStyleSheet(QStringLiteral("QLabel { background: #f5c542; color: #1f2229; border-radius: 12px; padding: 4px 12px; }"));
    gap_ = new QWidget(this);
    avatar_ = new InitialAvatar(this);
    name_ = new QLabel(this);
    name_->setObjectName(QStringLiteral("call-name"));
    name_->setAlignment(Qt::AlignCenter);
    name_->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: 600;"));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("call-status"));
    status_->setAlignment(Qt::AlignCenter);
    status_->setStyleSheet(QStringLiteral("font-size: 15px; color: rgba(255,255,255,200);"));
    peerMuted_ = new QLabel(QStringLiteral("🔇"), this);
    peerMuted_->setObjectName(QStringLiteral("call-peer-muted"));
    peerMuted_->setAlignment(Qt::AlignCenter);

    using Tone = CallButton::Tone;
    decline_ = add(new CallButton("call-decline", QStringLiteral("✕"), t("call.action.decline"), Tone::red));
    accept_ = add(new CallButton("call-accept", QStringLiteral("📞"), t("call.action.accept"), Tone::green));
    mute_ = add(new CallButton("call-mute", QStringLiteral("🎤"), t("call.action.mute"), Tone::plain));
    camera_ = add(new CallButton("call-camera", QStringLiteral("📷"), t("call.action.camera"), Tone::plain));
    speaker_ = add(new CallButton("call-speaker", QStringLiteral("🔈"), t("call.action.speaker"), Tone::plain));
    hangup_ = add(new CallButton("call-hangup", QStringLiteral("✕"), t("call.action.hangup"), Tone::red));
    flip_ = add(new CallButton("call-flip", QStringLiteral("🔄"), t("call.action.flip"), Tone::plain));
    toVoice_ = add(new CallButton("call-to-voice", QStringLiteral("🎧"), t("call.action.toVoice"), Tone::plain));

    connect(minimize_, &QPushButton::clicked, this, [this] {
        if (service_) service_->setMinimized(true);
    });
    connect(accept_, &QAbstractButton::clicked, this, [this] {
        // The widget is passed as a parameter and not captured: a coroutine copies its parameters
        // into its frame, while captures live in the lambda object, which is gone before the
        // coroutine resumes.
        launch(this, [](CallScreen* w) -> QCoro::Task<> {
            Alive alive(w);
            if (!w->service_) co_return;
            auto answering = w->service_->accept();
            const auto said = co_await std::move(answering);
            // The screen can be destroyed while the answer is awaited, so alive is tested before w
            // is touched. An empty result means there is nothing to tell the user.
            if (alive && said) common::toast(w, *said);
        }(this));
    });
    connect(decline_, &QAbstractButton::clicked, this, [this] {
        // Nothing on the screen waits for the result, so unlike accept no lifetime guard is needed
        // here.
        if (service_) im_async::spawn(service_->decline());
    });
    connect(hangup_, &QAbstractButton::clicked, this, [this] {
        if (service_) im_async::spawn(service_->hangup());
    });
    connect(mute_, &QAbstractButton::clicked, this, [this] {
        if (service_) service_->toggleMute();
    });
    connect(camera_, &QAbstractButton::clicked, this, [this] {
        if (service_) service_->toggleCamera();
    });
    connect(speaker_, &QAbstractButton::clicked, this, [this] {
        if (service_) service_->toggleSpeaker();
    });
    connect(flip_, &QAbstractButton::clicked, this, [this] {
        if (service_) service_->flipCamera();
    });
    connect(toVoice_, &QAbstractButton::clicked, this, [this] {
        if (service_) service_->toVoice();
    });

    auto* top = new QHBoxLayout;
    top->addWidget(minimize_);
    top->addWidget(minimizeSpace_);
    top->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    // All buttons share one row. Hidden ones take no space in the layout, so those of the current
    // phase close up and stay centred between the two stretches.
    for (CallButton* b : {decline_, accept_, mute_, camera_, speaker_, hangup_, flip_, toVoice_}) buttons->addWidget(b);
    buttons->addStretch(1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 28);
    column->setSpacing(8);
    column->addLayout(top);
    column->addWidget(badge_, 0, Qt::AlignHCenter);
    column->addWidget(gap_);
    column->addWidget(avatar_, 0, Qt::AlignHCenter);
    column->addWidget(name_);
    column->addWidget(status_);
    column->addWidget(peerMuted_);
    column->addStretch(1);
    column->addLayout(buttons);
    refresh();
}

// Only the pointers change; the new renderers are first read at the next paint. They aren't owned
// or tracked here, so replace them or pass null before the old ones are destroyed.
void CallScreen::setRenderers(rtc::VideoRenderer* remote, rtc::VideoRenderer* local) {
    remote_ = remote;
    local_ = local;
}

CallButton* CallScreen::add(CallButton* b) {
    b->setParent(this);
    return b;
}

void CallScreen::resizeEvent(QResizeEvent* e) {
    // Keeps the avatar a tenth of the height below the top row, for example 80 pixels on a screen
    // 800 high.
    gap_->setFixedHeight(height() / 10);
    QWidget::resizeEvent(e);
}

// Sets every phase-dependent widget each time, so it can be called in any order of phases. Both
// ways out end in update(), because the painted pictures depend on the same state as the widgets.
void CallScreen::refresh() {
    if (!service_) return;
    const CallService& service = *service_;
    const auto& placing = service.placing();
    if (placing) {
        // Being placed: the peer and a way to cancel while the media gets ready.
        const QString name = placing->name.isEmpty() ? placing->peer : placing->name;
        // The element type is spelled out because the members are of different widget classes and
        // no common type could be deduced. hangup_ is left out: it stays as the cancel button.
        for (QWidget* w : std::initializer_list<QWidget*>{minimize_, badge_, peerMuted_, decline_, accept_, mute_, camera_,
                                                          speaker_, flip_, toVoice_})
            w->setVisible(false);
        minimizeSpace_->setVisible(true);
        gap_->setVisible(true);
        avatar_->setVisible(true);
        // avatar_ is declared as a plain QWidget because InitialAvatar is local to this file. The
        // cast holds as long as the constructor puts nothing else there.
        static_cast<InitialAvatar*>(avatar_)->set(placing->peer, name);
        name_->setText(name);
        status_->setText(call_screen::statusText(service, Clock::I().nowMs()));
        hangup_->setVisible(true);
        hangup_->setLabel(t("call.action.cancel"));
        update();
        return;
    }
    const auto& s = service.state();
    const bool video = call_screen::showVideo(service);
    const bool running = s.phase == CallPhase::outgoing || s.phase == CallPhase::connecting || s.phase == CallPhase::active;
    const bool videoCall = s.video();
    // While ringing here or ended there is no minimize button, and the spacer takes its place.
    const bool bare = s.phase == CallPhase::incoming || s.phase == CallPhase::ended;
    minimize_->setVisible(!bare);
    minimizeSpace_->setVisible(bare);
    badge_->setVisible(s.reconnecting);
    gap_->setVisible(!video);
    avatar_->setVisible(!video);
    static_cast<InitialAvatar*>(avatar_)->set(s.peer, service.peerName.isEmpty() ? s.peer : service.peerName);
    name_->setText(service.peerName.isEmpty() ? s.peer : service.peerName);
    status_->setText(call_screen::statusText(service, Clock::I().nowMs()));
    peerMuted_->setVisible(!video && service.peerMuted);

    decline_->setVisible(s.phase == CallPhase::incoming);
    accept_->setVisible(s.phase == CallPhase::incoming);
    mute_->setVisible(running);
    mute_->setGlyph(service.muted ? QStringLiteral("🔇") : QStringLiteral("🎤"));
    mute_->setHighlighted(service.muted);
    // Video calls get camera, flip and switch to voice; voice calls get the speaker in their
    // place. The groups never show together.
    camera_->setVisible(running && videoCall);
    camera_->setGlyph(service.camOff ? QStringLiteral("🚫") : QStringLiteral("📷"));
    camera_->setHighlighted(service.camOff);
    speaker_->setVisible(running && !videoCall);
    speaker_->setGlyph(service.speakerOn ? QStringLiteral("🔊") : QStringLiteral("🔈"));
    speaker_->setHighlighted(service.speakerOn);
    hangup_->setVisible(running);
    hangup_->setLabel(s.phase == CallPhase::outgoing ? t("call.action.cancel") : t("call.action.hangup"));
    flip_->setVisible(running && videoCall);
    toVoice_->setVisible(running && videoCall);
    update();
}

void CallScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(rect(), QColor(0x16, 0x18, 0x1d));
    if (!service_) return;
    const CallService& service = *service_;
    // The renderer may have no frame yet; drawCover() then draws nothing and the shade lies on the
    // plain background.
    if (call_screen::showVideo(service) && remote_) {
        drawCover(p, remote_->frame(), rect(), false);
        // Names and buttons stay readable over any picture.
        QLinearGradient shade(0, 0, 0, height());
        shade.setColorAt(0, QColor(0, 0, 0, 110));
        shade.setColorAt(0.3, QColor(0, 0, 0, 0));
        shade.setColorAt(0.7, QColor(0, 0, 0, 0));
        shade.setColorAt(1, QColor(0, 0, 0, 140));
        p.fillRect(rect(), shade);
    }
    // My own picture doesn't depend on showVideo(), so it can show while the call is still
    // outgoing or when the peer's camera is off.
    if (!service.placing() && service.state().video() && service.local() && !service.camOff && local_) {
        const QImage mine = local_->frame();
        if (!mine.isNull()) {
            // 12 pixels from the right edge; on a width of 400 it spans 292 to 388. The top at 56
            // clears the minimize row, which ends at 52 (margin 16 plus height 36).
            const QRectF frame(width() - 12 - 96, 56, 96, 136);
            QPainterPath round;
            round.addRoundedRect(frame, 10, 10);
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            // The clip rounds the corners of the picture; the restore below takes it off again.
            p.setClipPath(round);
            drawCover(p, mine, frame, true);
            p.restore();
        }
    }
}

}  // namespace fenk::ui::calls

#include "moc_call_screen.cpp"
