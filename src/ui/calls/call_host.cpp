/*
 * Keeps a call's full screen and its small card in step with CallService. The service's changed
 * signal leads to refresh(), which builds the widgets when first needed, attaches the streams,
 * decides which of the two is visible and ends in place() for the geometry. Neither widget is in
 * the layout, so place() must also run on resize and drag. The renderers feed both widgets and ask
 * for repaints through their frame callbacks.
 */
#include "ui/calls/call_host.h"

#include "calls/call_service.h"
#include "calls/rtc/rtc_engine.h"
#include "engine/clock.h"
#include "ui/calls/call_screen.h"
#include "ui/widgets/common.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace fenk::ui::calls {

using fenk::calls::CallPhase;
using fenk::calls::CallService;

namespace {
constexpr int kCardTop = 62, kCardRight = 12;
}  // namespace

// The minimized call: the peer's video (or a green call badge) with the state
// or the time under it.
class CallCard final : public QWidget {
public:
    CallCard(CallHost* host, rtc::VideoRenderer* remote) : QWidget(host), host_(host), remote_(remote) {
        setObjectName(QStringLiteral("call-mini"));
        setCursor(Qt::PointingHandCursor);
    }
    QSize wanted(const CallService& service) const {
        return call_screen::showVideo(service) ? QSize(96, 136) : QSize(84, 64);
    }
    void setService(CallService* s) { service_ = s; }
    void setRemote(rtc::VideoRenderer* remote) { remote_ = remote; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath round;
        round.addRoundedRect(QRectF(rect()), 12, 12);
        p.setClipPath(round);
        const bool video = service_ && call_screen::showVideo(*service_);
        p.fillRect(rect(), video ? QColor(Qt::black) : QColor(0x2f, 0xb4, 0x57));
        if (video && remote_) {
            const QImage frame = remote_->frame();
            if (!frame.isNull()) {
                // Fills the card and crops the overflow evenly. A 640x480 frame in the 96x136 card
                // scales to about 181x136, so its x starts near -43 and the clip cuts both sides.
                const QSizeF scaled = QSizeF(frame.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
                const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                                    scaled.height());
                p.drawImage(target, frame);
            }
        }
        QFont f = font();
        f.setPixelSize(12);
        f.setStyleHint(QFont::Monospace);
        f.setFamily(QStringLiteral("monospace"));
        p.setFont(f);
        p.setPen(Qt::white);
        const QString line = service_ ? call_screen::statusText(*service_, Clock::I().nowMs()) : QString();
        const QRectF text(4, height() - 22, width() - 8, 18);
        p.drawText(text, Qt::AlignCenter, p.fontMetrics().elidedText(line, Qt::ElideRight, int(text.width())));
        if (!video) {
            QFont g = font();
            g.setPixelSize(22);
            p.setFont(g);
            p.drawText(QRectF(0, 4, width(), height() - 26), Qt::AlignCenter, QStringLiteral("📞"));
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        // Global coordinates are used because the card moves under the pointer, which would
        // distort positions relative to the card.
        last_ = e->globalPosition().toPoint();
        moved_ = 0;
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        const QPoint now = e->globalPosition().toPoint();
        // Adds up the path, not the distance from the start: 3 pixels right and 3 back make 6,
        // which is already a drag.
        moved_ += (now - last_).manhattanLength();
        host_->dragBy(now - last_);
        last_ = now;
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        // A tap (not a drag) brings the full screen back.
        if (moved_ < 6 && service_) service_->setMinimized(false);
    }

private:
    CallHost* host_;
    rtc::VideoRenderer* remote_;
    QPointer<CallService> service_;
    QPoint last_;
    int moved_ = 0;
};

CallHost::CallHost(CallService& service, QWidget* child, QWidget* parent)
    : QWidget(parent), service_(&service), child_(child) {
    setObjectName(QStringLiteral("call-host"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child_);
    tick_ = new QTimer(this);
    tick_->setInterval(1000);
    // Both pointers are null until the first call. The card needs only a repaint, because it works
    // out its status text while painting.
    connect(tick_, &QTimer::timeout, this, [this] {
        if (screen_ && screen_->isVisible()) screen_->refresh();
        if (card_ && card_->isVisible()) card_->update();
    });
    connect(&service, &CallService::changed, this, &CallHost::refresh);
    // Picks up a call that already exists when the host is made, since no changed signal would
    // announce it.
    refresh();
}

// The screen and the card come with the first call. The renderers come once
// the media engine is made: a first call placed before the media library was
// loaded shows its screen at once and its pictures later.
void CallHost::build(CallService& service) {
    if (screen_) return;
    // Both start without renderers and hidden; refresh() sets their visibility afterwards.
    screen_ = new CallScreen(service, nullptr, nullptr, this);
    card_ = new CallCard(this, nullptr);
    card_->setService(&service);
    screen_->hide();
    card_->hide();
}

void CallHost::makeRenderers(CallService& service) {
    // A set local_ marks the work as done. build() must have run before this point, because the
    // lines below use screen_ and card_ unchecked.
    if (local_ || !service.engineReady()) return;
    // The renderers live as long as the host; only their streams change.
    local_ = service.engine().createRenderer();
    remote_ = service.engine().createRenderer();
    screen_->setRenderers(remote_.get(), local_.get());
    card_->setRemote(remote_.get());
    auto repaint = [this] {
        if (screen_->isVisible()) screen_->update();
        if (card_->isVisible()) card_->update();
    };
    remote_->onFrame = repaint;
    local_->onFrame = repaint;
}

CallHost::~CallHost() {
    // The renderers' frame callbacks point at the widgets going away.
    if (remote_) remote_->onFrame = nullptr;
    if (local_) local_->onFrame = nullptr;
}

// Defined here because turning a CallCard pointer into a QWidget pointer needs the full class,
// which only this source file has.
QWidget* CallHost::card() const {
    return card_;
}

// Derives everything from the service's current state, so it can be called at any time and
// repeatedly.
void CallHost::refresh() {
    if (!service_) {
        if (screen_) screen_->hide();
        if (card_) card_->hide();
        return;
    }
    CallService& service = *service_;
    if (!service.error.isEmpty()) {
        // Copied and cleared before the toast, so the next refresh does not show the same error
        // again.
        const QString text = service.error;
        service.error.clear();
        common::toast(this, text);
    }
    const bool placing = service.placing().has_value();
    if (!screen_) {
        // Without a call there is nothing to show, so the widgets are not built yet.
        if (service.state().phase == CallPhase::idle && !placing) return;
        build(service);
    }
    makeRenderers(service);
    if (local_ && local_->stream() != service.local()) local_->setStream(service.local());
    if (remote_ && remote_->stream() != service.remote()) remote_->setStream(service.remote());
    const auto phase = service.state().phase;
    // Started only when stopped: start() on a running QTimer begins the interval anew, and
    // frequent changes would keep pushing the tick back.
    if (phase == CallPhase::active && !tick_->isActive()) tick_->start();
    if (phase != CallPhase::active) tick_->stop();
    // An active, minimized call shows the card alone. While placing, the screen shows even if
    // minimized is set, and being covered hides both.
    const bool call = (placing || phase != CallPhase::idle) && !covered_;
    screen_->setVisible(call && (placing || !service.minimized));
    card_->setVisible(call && !placing && service.minimized);
    screen_->refresh();
    // Comes after the visibility changes because place() raises only what is visible.
    place();
}

void CallHost::setCovered(bool on) {
    if (covered_ == on) return;
    covered_ = on;
    refresh();
}

void CallHost::dragBy(QPoint delta) {
    drag_ += delta;
    place();
}

void CallHost::place() {
    if (!screen_) return;
    screen_->setGeometry(rect());
    if (screen_->isVisible()) screen_->raise();
    if (!service_) return;
    const QSize size = card_->wanted(*service_);
    // Kept inside the window: the drag is clamped to what the window allows.
    const int maxLeft = std::max(0, width() - kCardRight - size.width());
    const int maxDown = std::max(0, height() - kCardTop - size.height());
    // The clamped value is written back, so dragging past an edge builds up no hidden distance to
    // undo first.
    drag_.setX(std::clamp(drag_.x(), -maxLeft, kCardRight));
    drag_.setY(std::clamp(drag_.y(), -kCardTop, maxDown));
    // Measured from the right edge, so that edge stays put when the card changes between its video
    // and plain sizes.
    card_->setGeometry(width() - kCardRight + drag_.x() - size.width(), kCardTop + drag_.y(), size.width(),
                       size.height());
    if (card_->isVisible()) {
        card_->raise();
        card_->update();
    }
}

void CallHost::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    place();
}

}  // namespace fenk::ui::calls

#include "moc_call_host.cpp"
