#pragma once
// The pair card charts painted on any QPainter (screen, card export, tests):
// each takes the whole box it is given, its top-left corner at (0, 0).
#include "im/pair_history/pair_history.h"
#include "ui/us/charts/card_palette.h"
#include "ui/us/charts/chart_geometry.h"

#include <QFont>
#include <QPainter>

namespace fenk::ui::us::charts {

// One line of text cut with "…" at maxWidth, its top at pos.y(); centred on
// pos.x() or starting there.
void paintCardText(QPainter& p, const QString& text, const QFont& font, const QColor& color, QPointF pos,
                   double maxWidth, bool center = true);

// Marks already chosen for the card (pair_history::cardMarks).
void paintLineChart(QPainter& p, QSizeF box, const QList<pair_history::PairMilestone>& marks,
                    const CardPalette& palette, bool ended, const QFont& base);
void paintCalendar(QPainter& p, QSizeF box, const api::PairRecord& r, const QDateTime& now,
                   const CardPalette& palette, const QFont& base);
void paintRings(QPainter& p, QSizeF box, const QList<RingInput>& rings, const CardPalette& palette, bool fade);
// The record's years as rings with its days in the middle and the years below.
void paintYearRings(QPainter& p, QSizeF box, const api::PairRecord& r, const QDateTime& now,
                    const CardPalette& palette, const QFont& base);

// The marks that get a filled dot rather than a hollow one.
bool bigDotMark(const QString& type);

}  // namespace fenk::ui::us::charts
