#pragma once
// The rounded count label of rows and tabs: 20 high, at least 20 wide, 6 of
// padding each side, semi-bold tabular figures.
#include <QColor>
#include <QFont>
#include <QString>

class QPainter;

namespace fenk::ui::chats {

constexpr int kBadgeHeight = 20;
constexpr int kBadgeGap = 6;

QFont badgeFont();
int badgeWidth(const QString& text, const QFont& font);
// Paints the badge with its right edge at right, centred on centerY; answers its width.
int paintBadge(QPainter& p, int right, int centerY, const QString& text, const QColor& color,
               const QColor& textColor, const QFont& font);

}  // namespace fenk::ui::chats
