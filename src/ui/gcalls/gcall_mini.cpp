/*
 * Paints the call's state on a small card and tells a drag from a tap. While the mouse moves, each
 * step goes to the host, which owns the position and keeps it within the window; on release, a
 * short enough path asks the service to leave the minimised state. The card keeps no copy of the
 * call's state, so it needs an update() to show a new time.
 */
#include "ui/gcalls/gcall_mini.h"

#include "engine/clock.h"
#include "gcalls/gcall_service.h"
#include "services/i18n.h"
#include "ui/gcalls/gcall_glyphs.h"
#include "ui/gcalls/gcall_host.h"
#include "ui/gcalls/gcall_screen.h"
#include "ui/theme/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace fenk::ui::gcalls {

using fenk::gcalls::GcallPhase;
using fenk::gcalls::GcallService;

namespace gcall_mini {

QString lineOf(const GcallService& s, qint64 nowMs) {
    // Tested before the phase, so that an active call which is reconnecting shows this instead of
    // its time.
    if (s.reconnecting) return i18n::t("gcall.reconnecting");
    if (s.phase == GcallPhase::active) return gcall_screen::timerText(s, nowMs);
    return i18n::t("gcall.connecting");
}

}  // namespace gcall_mini

GcallMini::GcallMini(GcallHost* host, GcallService& service) : QWidget(host), host_(host), service_(&service) {
    setObjectName(QStringLiteral("gcall-mini"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void GcallMini::paintEvent(QPaintEvent*) {
    if (!service_) return;
    const GcallService& s = *service_;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A soft shadow under the card lifts it off the screens below.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 2, -1, 0), 12, 12);
    const QColor fill = s.reconnecting ? QColor(0xe0, 0x9b, 0x1a) : QColor(0x22, 0xb3, 0x5e);
    p.setBrush(fill);
    // The card stops 2 pixels short of the bottom, where the shadow shows. In the 84 by 64 widget
    // the icon sits at x 30, y 8 to 32, and the text at y 36 to 56.
    p.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -2), 12, 12);
    paintCallGlyph(p, s.reconnecting ? CallGlyph::reconnect : CallGlyph::group, QRectF((width() - 24) / 2.0, 8, 24, 24),
                   Qt::white);
    const QFont f = uiFont(12, 500);
    p.setFont(f);
    p.setPen(Qt::white);
    const QRectF line(4, 36, width() - 8, 20);
    p.drawText(line, Qt::AlignCenter,
               QFontMetrics(f).elidedText(gcall_mini::lineOf(s, Clock::I().nowMs()), Qt::ElideRight, int(line.width())));
}

void GcallMini::mousePressEvent(QMouseEvent* e) {
    // Global coordinates, because the widget moves under the pointer and local ones would shift
    // along with it.
    last_ = e->globalPosition().toPoint();
    moved_ = 0;
}

void GcallMini::mouseMoveEvent(QMouseEvent* e) {
    const QPoint now = e->globalPosition().toPoint();
    // Adds up the path, not the distance from the start: 3 pixels right and 3 back make 6, which
    // is no longer a tap.
    moved_ += (now - last_).manhattanLength();
    host_->dragBy(now - last_);
    last_ = now;
}

void GcallMini::mouseReleaseEvent(QMouseEvent*) {
    // A tap (not a drag) brings the call screen back.
    if (moved_ < 6 && service_) service_->setMinimized(false);
}

}  // namespace fenk::ui::gcalls
