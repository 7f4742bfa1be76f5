/*
 * Measures and paints the rounded count label; paintBadge takes its width from badgeWidth, so
 * callers can reserve the same space beforehand.
 */
#include "ui/chats/badge.h"

#include <QFontMetrics>
#include <QPainter>

#include "ui/theme/theme.h"

namespace fenk::ui::chats {

QFont badgeFont() {
    // Noto's figures are tabular by default, so counts do not jitter.
    return uiFont(12.5, 600);
}

// Text 5 wide gives max(20, 17) = 20, a circle; text 16 wide gives 28.
int badgeWidth(const QString& text, const QFont& font) {
    return std::max(kBadgeHeight, QFontMetrics(font).horizontalAdvance(text) + 12);
}

int paintBadge(QPainter& p, int right, int centerY, const QString& text, const QColor& color,
               const QColor& textColor, const QFont& font) {
    const int w = badgeWidth(text, font);
    const QRectF box(right - w, centerY - kBadgeHeight / 2.0, w, kBadgeHeight);
    // Saved and restored so the caller's pen, brush and font survive.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(box, kBadgeHeight / 2.0, kBadgeHeight / 2.0);
    p.setPen(textColor);
    p.setFont(font);
    p.drawText(box, Qt::AlignCenter, text);
    p.restore();
    return w;
}

}  // namespace fenk::ui::chats
