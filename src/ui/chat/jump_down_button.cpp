/*
 * Paints a round button with a downward chevron and, for a positive count, a badge across its top
 * edge. setCount only stores the number and asks for a repaint; the geometry is fixed to the 48 by
 * 52 size hint.
 */
#include "ui/chat/jump_down_button.h"

#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

#include <QPainter>
#include <QPainterPath>

namespace fenk::ui::chat {

JumpDownButton::JumpDownButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName("jumpDown");
    setCursor(Qt::PointingHandCursor);
    resize(sizeHint());
}

void JumpDownButton::setCount(int count) {
    if (count_ == count) return;
    count_ = count;
    update();
}

void JumpDownButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Tg& tg = TgX::tg(this);
    // Leaves 8 px free above the circle for the badge, which spans y 0 to 18 and so overlaps the
    // circle by 10 px.
    const QRectF circle(4, 8, 40, 40);
    p.setPen(QPen(tg.line, 1));
    p.setBrush(tg.bg);
    p.drawEllipse(circle);
    QPen arrow(tg.textSoft, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(arrow);
    p.setBrush(Qt::NoBrush);
    const QPointF c = circle.center();
    QPainterPath chevron;
    chevron.moveTo(c + QPointF(-7, -3));
    chevron.lineTo(c + QPointF(0, 4));
    chevron.lineTo(c + QPointF(7, -3));
    p.drawPath(chevron);
    if (count_ <= 0) return;
    const QString text = count_ > 99 ? QStringLiteral("99+") : QString::number(count_);
    p.setFont(uiFont(11, 600));
    // At least as wide as high, so one digit gives a full circle: a text of 6 px yields 18, one of
    // 20 px yields 30.
    const int w = std::max(18, QFontMetrics(p.font()).horizontalAdvance(text) + 10);
    const QRectF badge(circle.center().x() - w / 2.0, 0, w, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(tg.badge);
    p.drawRoundedRect(badge, 9, 9);
    p.setPen(tg.onBadge);
    p.drawText(badge, Qt::AlignCenter, text);
}

}  // namespace fenk::ui::chat

#include "moc_jump_down_button.cpp"
