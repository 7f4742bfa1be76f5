/*
 * Keeps the state of a composer tool button and paints it in layers: hover highlight, icon, dot,
 * then badge on top. The setters and hover events only store a value and schedule a repaint, and a
 * setter given the current value does nothing.
 */
#include "ui/composer/tool_button.h"

#include "ui/composer/tool_icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

#include <QPainter>

namespace fenk::ui {

ToolButton::ToolButton(const QString& icon, const QString& tooltip, int width, QWidget* parent)
    : QAbstractButton(parent), icon_(icon), width_(width) {
    setToolTip(tooltip);
    setToolTipDuration(-1);
    setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(width_, 36);
    setAccessibleName(tooltip);
}

void ToolButton::setIcon(const QString& icon) {
    if (icon_ == icon) return;
    icon_ = icon;
    update();
}
void ToolButton::setStrong(bool strong) {
    if (strong_ == strong) return;
    strong_ = strong;
    update();
}
void ToolButton::setDot(bool dot) {
    if (dot_ == dot) return;
    dot_ = dot;
    update();
}
void ToolButton::setBadge(int count) {
    if (badge_ == count) return;
    badge_ = count;
    update();
}

void ToolButton::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}
void ToolButton::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

void ToolButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Tg& tg = TgX::tg(this);
    if (hover_ || isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(tg.fill);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    // Buttons narrower than 30 get a smaller icon. At width 36 the icon is 22 wide and starts at
    // (36 - 22) / 2 = 7 on both axes.
    const qreal side = width_ < 30 ? 16 : 22;
    const QRectF box((width_ - side) / 2.0, (36 - side) / 2.0, side, side);
    tool_icons::paintToolIcon(p, icon_, box, strong_ ? tg.textMain : tg.textMuted);
    if (dot_) {
        p.setPen(Qt::NoPen);
        p.setBrush(tg.accent);
        p.drawEllipse(QPointF(width_ / 2.0, 33), 2, 2);
    }
    if (badge_ > 0) {
        // Zero and negative counts draw no badge; 100 and above read 99+.
        const QString text = badge_ > 99 ? QStringLiteral("99+") : QString::number(badge_);
        p.setFont(uiFont(10, 600));
        // Text 10 px wide gives a 16 px badge, while narrower text stops at 14, equal to the
        // height, which makes a circle.
        const int w = std::max(14, QFontMetrics(p.font()).horizontalAdvance(text) + 6);
        const QRectF b(width_ - w, 1, w, 14);
        p.setPen(Qt::NoPen);
        p.setBrush(tg.accent);
        p.drawRoundedRect(b, 7, 7);
        p.setPen(tg.onAccent);
        p.drawText(b, Qt::AlignCenter, text);
    }
}

}  // namespace fenk::ui

#include "moc_tool_button.cpp"
