/*
 * Picks the chart painter for a card style and offers the result as a widget. The setters store
 * what they are given and request a repaint; paintEvent then draws from the stored values through
 * paintPairChart, which needs no widget.
 */
#include "ui/us/charts/pair_chart_view.h"

#include "ui/us/charts/chart_painters.h"

#include <QPainter>

namespace fenk::ui::us::charts {

void paintPairChart(QPainter& p, QSizeF box, const api::PairRecord& r, const QDateTime& now,
                    pair_history::PairCardStyle style, const CardPalette& palette, const QFont& base) {
    switch (style) {
    case pair_history::PairCardStyle::line:
        // Only the line style reduces the milestones with cardMarks and looks at whether the pair
        // has ended.
        paintLineChart(p, box, pair_history::cardMarks(pair_history::milestonesOf(r)), palette, r.ended, base);
        return;
    case pair_history::PairCardStyle::calendar:
        paintCalendar(p, box, r, now, palette, base);
        return;
    case pair_history::PairCardStyle::ring:
        paintYearRings(p, box, r, now, palette, base);
        return;
    }
}

PairChartView::PairChartView(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(120);
}

// The time is stored with the record, so repaints show the same moment until the next call.
void PairChartView::setPair(const api::PairRecord& r, const QDateTime& now, pair_history::PairCardStyle style) {
    record_ = r;
    now_ = now;
    style_ = style;
    update();
}

void PairChartView::setCardPalette(const CardPalette& palette) {
    palette_ = palette;
    update();
}

void PairChartView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintPairChart(p, size(), record_, now_, style_, palette_, font());
}

}  // namespace fenk::ui::us::charts
