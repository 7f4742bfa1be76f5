/*
 * Paints a clickable strip for one live share. The constructor and setShare() both go through
 * follow(), which matches the timer to the share; each tick only asks for a repaint, and the paint
 * builds the text from the current time.
 */
#include "ui/location/live_banner.h"

#include "im/kinds/live_tips.h"
#include "ui/theme/theme_controller.h"
#include "ui/theme/tokens.h"
#include "ui/widgets/glyphs.h"

#include <QMouseEvent>
#include <QPainter>

namespace fenk::ui::location {

LiveBanner::LiveBanner(LiveShare share, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), share_(std::move(share)), onTap_(std::move(onTap)) {
    // The parameter has been moved from by now, so the id is read from the member.
    setObjectName("live-banner-" + share_.id);
    setFixedHeight(40);
    setCursor(Qt::PointingHandCursor);
    follow();
}

LiveBanner::~LiveBanner() {
    tick_.cancel();
}

void LiveBanner::setShare(LiveShare share) {
    share_ = std::move(share);
    follow();
    update();
}

// Cancelling first keeps a single timer however often the share changes; a share without an end
// gets none.
void LiveBanner::follow() {
    tick_.cancel();
    if (share_.until) tick_ = Clock::I().periodic(kTickMs, this, [this] { update(); });
}

QString LiveBanner::text() const {
    return live::bannerText(share_, Clock::I().nowMs());
}

void LiveBanner::paintEvent(QPaintEvent*) {
    const Tg& tg = TgX::tg(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor strip = tg.accent;
    strip.setAlphaF(0.12);
    // The opaque background goes first, as the accent strip over it is only 12% opaque.
    p.fillRect(rect(), tg.bg);
    p.fillRect(rect(), strip);
    paintGlyph(p, Glyph::location, QRectF(14, (height() - 20) / 2.0, 20, 20), tg.accent);
    paintGlyph(p, Glyph::chevron, QRectF(width() - 30, (height() - 16) / 2.0, 16, 16), tg.textMuted);
    p.setPen(tg.textMain);
    const QRect textBox(44, 0, width() - 44 - 36, height());
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(text(), Qt::ElideRight, textBox.width()));
}

void LiveBanner::mouseReleaseEvent(QMouseEvent* e) {
    // A press dragged off the strip before release does nothing.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
}

}  // namespace fenk::ui::location

#include "moc_live_banner.cpp"
