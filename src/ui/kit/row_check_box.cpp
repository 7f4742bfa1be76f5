/*
 * Sizes and paints a check box as one row. sizeHint() adds up icon, gap, text, gap and tick, and
 * paintEvent() spends the same two constants in the same order, so at the hinted width the text
 * fits without being cut.
 */
#include "ui/kit/row_check_box.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace fenk::ui {
namespace {
constexpr int kRowCheckIndicator = 20, kRowCheckGap = 14;
}

QSize RowCheckBox::sizeHint() const {
    const QMargins m = contentsMargins();
    const int iconW = icon().isNull() ? 0 : iconSize().width() + kRowCheckGap;
    return {m.left() + iconW + fontMetrics().horizontalAdvance(text()) + kRowCheckGap +
                kRowCheckIndicator + m.right(),
            std::max(40, fontMetrics().height() + 16)};
}

void RowCheckBox::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const QRect area = contentsRect();
    QStyleOptionButton tick = opt;
    // QRect::right() is the last pixel inside, hence the + 1: in an area 200 wide starting at 0 it
    // is 199, and the tick covers 180 to 199.
    tick.rect = QRect(area.right() - kRowCheckIndicator + 1, (height() - kRowCheckIndicator) / 2,
                      kRowCheckIndicator, kRowCheckIndicator);
    p.drawPrimitive(QStyle::PE_IndicatorCheckBox, tick);
    int x = area.left();
    if (!icon().isNull()) {
        const QSize s = iconSize();
        icon().paint(&p, QRect(QPoint(x, (height() - s.height()) / 2), s));
        x += s.width() + kRowCheckGap;
    }
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    // In a row too narrow for its parts the width stops at 0 instead of going negative.
    const QRect textRect(x, 0, std::max(0, tick.rect.left() - kRowCheckGap - x), height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
               fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
}

}  // namespace fenk::ui
