#pragma once
// One pair's chart in the style chosen for its card: the line of its card
// marks, its calendar or its year rings, filling the widget.
#include "im/pair_history/pair_history.h"
#include "ui/us/charts/card_palette.h"

#include <QDateTime>
#include <QWidget>

namespace fenk::ui::us::charts {

class PairChartView : public QWidget {
public:
    explicit PairChartView(QWidget* parent = nullptr);

    void setPair(const api::PairRecord& r, const QDateTime& now, pair_history::PairCardStyle style);
    void setCardPalette(const CardPalette& palette);
    pair_history::PairCardStyle style() const { return style_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    api::PairRecord record_{};
    QDateTime now_{};
    pair_history::PairCardStyle style_ = pair_history::PairCardStyle::line;
    CardPalette palette_ = CardPalette::light();
};

// Paints r's chart in a box of the given size (for the view and the card export).
void paintPairChart(QPainter& p, QSizeF box, const api::PairRecord& r, const QDateTime& now,
                    pair_history::PairCardStyle style, const CardPalette& palette, const QFont& base);

}  // namespace fenk::ui::us::charts
