// The pair card charts: where the line, calendar and rings put things, and
// that the painters draw them there in the card's colours.
#include "support/ui_helpers.h"
#include "ui/us/charts/chart_painters.h"
#include "ui/us/charts/pair_chart_view.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace charts = fenk::ui::us::charts;
namespace ph = fenk::pair_history;
using charts::CellTone;

namespace {

constexpr double kTurn = 2 * std::numbers::pi;

QImage blank(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    return img;
}

// Compares red, green and blue with a slack of up to 11 per channel, so slightly blended pixels
// still match; alpha is ignored.
bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 &&
           std::abs(a.blue() - b.blue()) < 12;
}

ph::PairMilestone mark(const QString& type, const QString& date) {
    ph::PairMilestone m;
    m.type = type;
    m.date = date;
    return m;
}

}  // namespace

// Point k of n sits at x = 30 + c * k / n and y = top + (0.85 - 0.8 * k / n) * plot, pushed down
// by 0.07 of the plot for odd k and up for even k. The final point gets no push: 28 + 0.05 * 124 =
// 34.2. With n = 3 and k = 1 that is x 115.33, y 109.01. P0 stands apart at x 6 and 0.92 of the
// plot.
TEST(PairCharts, LinePointsClimbWithAZigzagToTheRightEdge) {
    struct Case {
        QSizeF box;
        int marks;
        QList<QPointF> points;  // P0 first; empty: nothing painted
    };
    // 300 x 200: top 28, base 152, plot 124, c 256.
    const Case cases[] = {
        {{300, 200}, 0, {}},
        {{300, 39}, 3, {}},
        {{300, 200}, 1, {{6, 142.08}, {286, 34.2}}},
        {{300, 200}, 3,
         {{6, 142.08}, {30 + 256.0 / 3, 28 + (0.85 - 0.8 / 3 + 0.07) * 124},
          {30 + 512.0 / 3, 28 + (0.85 - 1.6 / 3 - 0.07) * 124}, {286, 34.2}}},
        // A low box: plot floors at 20, top is 0.14 h.
        {{120, 50}, 2, {{6, 7 + 0.92 * 20}, {68, 7 + (0.45 + 0.07) * 20}, {106, 8}}},
    };
    for (const auto& c : cases) {
        const auto g = charts::lineGeometry(c.box, c.marks);
        EXPECT_EQ(g.has_value(), !c.points.isEmpty()) << c.box.width() << "x" << c.box.height() << " n=" << c.marks;
        if (!g) continue;
        ASSERT_EQ(g->points.size(), c.points.size());
        for (qsizetype i = 0; i < c.points.size(); ++i) {
            EXPECT_NEAR(g->points[i].x(), c.points[i].x(), 1e-9) << "n=" << c.marks << " point " << i;
            EXPECT_NEAR(g->points[i].y(), c.points[i].y(), 1e-9) << "n=" << c.marks << " point " << i;
        }
        EXPECT_DOUBLE_EQ(g->points.back().x(), c.box.width() - 14);
    }
}

TEST(PairCharts, LineCurvePassesThroughEveryPointWithSmoothHandles) {
    const auto g = charts::lineGeometry({300, 200}, 3);
    ASSERT_TRUE(g);
    const auto& p = g->points;
    const QPainterPath curve = charts::lineCurve(p);
    // QPainterPath stores one move element plus three per cubic segment, so three marks give 10
    // elements: segment k has its handles at 3k + 1 and 3k + 2 and ends at 3k + 3.
    ASSERT_EQ(curve.elementCount(), 1 + 3 * 3);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(QPointF(curve.elementAt(k * 3)), p[k]) << k;
    }
    // First segment borrows P0 as its previous point, the last borrows Pn as its next.
    EXPECT_EQ(QPointF(curve.elementAt(1)), p[0] + (p[1] - p[0]) / 6);
    // An inner point takes its handles from both neighbours: at p1 the direction is p2 - p0, and a
    // sixth of it is subtracted for the incoming handle.
    EXPECT_EQ(QPointF(curve.elementAt(2)), p[1] - (p[2] - p[0]) / 6);
    EXPECT_EQ(QPointF(curve.elementAt(8)), p[3] - (p[3] - p[2]) / 6);
}

TEST(PairCharts, OneMarkIsTheEndPointRingAtTheRightEdge) {
    struct Case {
        bool ended;
        QColor ringColor;
    };
    const auto& palette = charts::CardPalette::light();
    for (const Case c : {Case{false, palette.accent}, Case{true, palette.strong}}) {
        QImage img = blank(300, 200);
        QPainter painter(&img);
        charts::paintLineChart(painter, {300, 200}, {mark("start", "2024-05-01")}, palette, c.ended, QFont());
        // The painter must finish before the image is read, so that its drawing has reached the
        // pixels.
        painter.end();
        // Centre of the point (286, 34.2): paper inside a ring of radius 6.
        EXPECT_TRUE(near(img.pixelColor(286, 34), palette.paper)) << c.ended;
        EXPECT_TRUE(near(img.pixelColor(292, 34), c.ringColor)) << c.ended << " " << img.pixelColor(292, 34).name().toStdString();
    }
}

TEST(PairCharts, CalendarPicksDaysOrMonthsGrid) {
    const QDate start(2025, 1, 1);
    struct Case {
        const char* name;
        QSizeF box;
        QDate from, to;
        bool drawn, months;
        int columns, rows;
    };
    // Weeks are columns starting on Monday and weekdays are the 7 rows; from 371 days after the
    // start the grid turns into 12 months by calendar years, so 2025 to 2026 gives 2 rows and 2019
    // to 2025 gives 7. A span of one day is still drawn, while an end before the start yields no
    // geometry.
    const Case cases[] = {
        // Monday 2024-12-30 to 2026-01-06 is 372 days: 54 week columns.
        {"370 days", {320, 120}, start, start.addDays(370), true, false, 54, 7},
        {"371 days", {320, 120}, start, start.addDays(371), true, true, 12, 2},
        {"one day", {320, 120}, start, start, true, false, 1, 7},
        {"end before start", {320, 120}, start, start.addDays(-1), false, false, 0, 0},
        {"box lower than 30", {320, 29}, start, start.addDays(10), false, false, 0, 0},
        {"several years", {320, 120}, QDate(2019, 6, 3), QDate(2025, 2, 1), true, true, 12, 7},
    };
    for (const auto& c : cases) {
        const auto g = charts::calendarGeometry(c.box, ph::Span{c.from, c.to}, {});
        EXPECT_EQ(g.has_value(), c.drawn) << c.name;
        if (!g) continue;
        EXPECT_EQ(g->months, c.months) << c.name;
        EXPECT_EQ(g->columns, c.columns) << c.name;
        EXPECT_EQ(g->rows, c.rows) << c.name;
        // The cell list fills the whole grid, including days or months outside the span.
        EXPECT_EQ(g->cells.size(), c.columns * c.rows) << c.name;
    }
}

TEST(PairCharts, CalendarDaysGridOfAPairStartedToday) {
    // 2025-01-01 is a Wednesday: one column, cells sized as for 8 columns.
    const QDate today(2025, 1, 1);
    for (const bool milestone : {false, true}) {
        QSet<QDate> marks;
        if (milestone) marks.insert(today);
        const auto g = charts::calendarGeometry({320, 140}, ph::Span{today, today}, marks);
        ASSERT_TRUE(g);
        EXPECT_DOUBLE_EQ(g->cell, 20);  // min(320 / 8, 140 / 7)
        // Six of the seven weekday cells in the single column are outside; the count makes sure
        // that today is neither missing nor doubled.
        int inside = 0;
        for (const auto& cell : g->cells) {
            if (cell.tone == CellTone::outside) {
                EXPECT_DOUBLE_EQ(cell.opacity, 0.6);
                continue;
            }
            ++inside;
            EXPECT_EQ(cell.day, today);
            EXPECT_EQ(cell.tone, milestone ? CellTone::milestone : CellTone::inside);
            // Wednesday is the third row of the centred column; inset 0.09 of a cell.
            EXPECT_DOUBLE_EQ(cell.rect.left(), 150 + 1.8);
            EXPECT_DOUBLE_EQ(cell.rect.top(), 2 * 20 + 1.8);
            // The painted square is 20 - 2 * 1.8 = 16.4 wide, and its corner radius is taken from
            // that, not from the full cell.
            EXPECT_NEAR(cell.radius, 0.22 * 16.4, 1e-9);
        }
        EXPECT_EQ(inside, 1);
    }
}

TEST(PairCharts, CalendarMonthsCoverAndYearLabels) {
    // 387 days over two calendar years.
    const ph::Span span{QDate(2024, 1, 20), QDate(2025, 2, 10)};
    const auto g = charts::calendarGeometry({334, 60}, span, {QDate(2024, 6, 9)});
    ASSERT_TRUE(g);
    ASSERT_TRUE(g->months);
    EXPECT_DOUBLE_EQ(g->cell, 25);  // min((334 - 34) / 12, 60 / 2)
    struct Case {
        QDate month;
        CellTone tone;
        double opacity;
    };
    // A month inside the span fades with its covered days: opacity is 0.25 + 0.5 * covered / days
    // in month. January 2024 counts the 20th to the 31st, 12 of 31, about 0.44; a full month
    // reaches 0.75. A milestone overrides this with full opacity, and a month beyond the end gets
    // 0.6.
    const Case cases[] = {
        {QDate(2024, 1, 1), CellTone::inside, 0.25 + 0.5 * 12 / 31},
        {QDate(2024, 6, 1), CellTone::milestone, 1},
        {QDate(2024, 7, 1), CellTone::inside, 0.75},
        {QDate(2025, 2, 1), CellTone::inside, 0.25 + 0.5 * 10 / 28},
        {QDate(2025, 3, 1), CellTone::outside, 0.6},
    };
    for (const auto& c : cases) {
        // A month cell carries the first day of its month in day, which serves as the lookup key.
        const auto it = std::find_if(g->cells.begin(), g->cells.end(), [&](const auto& cell) { return cell.day == c.month; });
        ASSERT_NE(it, g->cells.end());
        EXPECT_EQ(it->tone, c.tone) << c.month.toString().toStdString();
        EXPECT_NEAR(it->opacity, c.opacity, 1e-9) << c.month.toString().toStdString();
    }
    // Cells of 25 get a label on every row; smaller than 9 only on the first and last.
    EXPECT_EQ(g->labels.size(), 2);
    EXPECT_EQ(g->labels.front().text, "2024");
    // Six calendar years in 40 pixels leave min(320 / 12, 40 / 6), about 6.7 per cell, below the
    // limit of 9, so 2021 to 2024 go unlabelled.
    const auto tight = charts::calendarGeometry({354, 40}, ph::Span{QDate(2020, 1, 1), QDate(2025, 1, 1)}, {});
    ASSERT_TRUE(tight);
    EXPECT_LT(tight->cell, 9);
    ASSERT_EQ(tight->labels.size(), 2);
    EXPECT_EQ(tight->labels.back().text, "2025");
}

TEST(PairCharts, CalendarOfAnEndedPairRunsToItsEndDate) {
    fenk::api::PairRecord r;
    r.since = "2025-03-03";
    r.ended = true;
    r.endDate = "2025-03-12";
    // The current time is 304 days after the start, which would need 44 week columns; the recorded
    // end on the Wednesday of the second week limits the grid to 2.
    const auto g = charts::calendarGeometry({320, 140}, r, QDateTime(QDate(2026, 1, 1), QTime(12, 0)));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->columns, 2);
    // A default QDate is null and orders before valid dates, so the first inside cell replaces it.
    QDate lastInside;
    for (const auto& cell : g->cells)
        if (cell.tone != CellTone::outside) lastInside = std::max(lastInside, cell.day);
    EXPECT_EQ(lastInside, QDate(2025, 3, 12));
    r.endDate = "2025-03-01";
    EXPECT_FALSE(charts::calendarGeometry({320, 140}, r, QDateTime(QDate(2026, 1, 1), QTime(12, 0))));
}

TEST(PairCharts, RingsGeometry) {
    struct Case {
        const char* name;
        double from, to;
        double sweep;
        bool flat;
    };
    // Positions are fractions of a turn. A sweep is (to - from) * kTurn, but a positive span is
    // raised to at least 0.02 radians: 0.0001 of a turn would be about 0.0006. A span of zero or
    // less gets no sweep, and the full circle gets flat ends.
    const Case cases[] = {
        {"whole year closes the ring", 0, 1, kTurn, true},
        {"zero length leaves the track", 0.3, 0.3, 0, false},
        {"backwards leaves the track", 0.6, 0.2, 0, false},
        {"tiny span still shows", 0.5, 0.5001, 0.02, false},
        {"half", 0.25, 0.75, kTurn / 2, false},
    };
    for (const auto& c : cases) {
        const auto g = charts::ringsGeometry({240, 200}, {{Qt::red, c.from, c.to}}, true);
        ASSERT_EQ(g.size(), 1);
        EXPECT_NEAR(g[0].sweep, c.sweep, 1e-9) << c.name;
        EXPECT_EQ(g[0].flatEnds, c.flat) << c.name;
        // A quarter turn is subtracted so that fraction 0 points to the top.
        EXPECT_NEAR(g[0].start, c.from * kTurn - kTurn / 4, 1e-9) << c.name;
        EXPECT_EQ(g[0].centre, QPointF(120, 100)) << c.name;
        EXPECT_DOUBLE_EQ(g[0].opacity, 1) << c.name;  // one ring never fades
    }
    // 200 square, three rings: hole 48, step 16, stroke 10.56; fading 0.45 .. 1.
    const auto g = charts::ringsGeometry({200, 200}, {{Qt::red, 0, 1}, {Qt::red, 0, 1}, {Qt::red, 0, 1}}, true);
    ASSERT_EQ(g.size(), 3);
    // The usable radius is 100 - 4 = 96, half of it hole; ring i is centred at 48 + (i + 0.5) *
    // 16, so the first input is the innermost and the faintest. The stroke is 0.66 of the step.
    const double radius[] = {56, 72, 88}, opacity[] = {0.45, 0.725, 1};
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(g[i].radius, radius[i]) << i;
        EXPECT_NEAR(g[i].stroke, 10.56, 1e-9) << i;
        EXPECT_NEAR(g[i].opacity, opacity[i], 1e-9) << i;
    }
    EXPECT_TRUE(charts::ringsGeometry({200, 200}, {}, true).isEmpty());
    // Strokes stay within 2 .. 16.
    EXPECT_DOUBLE_EQ(charts::ringsGeometry({600, 600}, {{Qt::red, 0, 1}}, false)[0].stroke, 16);
    // A 40 box leaves 8 pixels for eight rings, a step of 1; 0.66 of that is raised to 2.
    EXPECT_DOUBLE_EQ(charts::ringsGeometry({40, 40}, QList<charts::RingInput>(8, {Qt::red, 0, 1}), false)[0].stroke, 2);
}

TEST(PairCharts, RingArcsTurnClockwiseFromTheTop) {
    const auto& palette = charts::CardPalette::light();
    // One ring in a 300 box: hole 73, step 73, radius 109.5 around (150, 150).
    struct Case {
        const char* name;
        double from, to;
        QPoint accentAt, trackAt;
    };
    // The quarter cases sample both sides at mid height: turning the other way would put the first
    // quarter's accent on the left, so the two pixels pin down the direction.
    const Case cases[] = {
        {"closed ring", 0, 1, {150, 41}, {150, 41}},
        {"first quarter is top to right", 0, 0.25, {259, 150}, {41, 150}},
        {"third quarter is bottom to left", 0.5, 0.75, {41, 150}, {259, 150}},
    };
    for (const auto& c : cases) {
        QImage img = blank(300, 300);
        QPainter painter(&img);
        charts::paintRings(painter, {300, 300}, {{palette.accent, c.from, c.to}}, palette, false);
        painter.end();
        EXPECT_TRUE(near(img.pixelColor(c.accentAt), palette.accent)) << c.name;
        // A closed ring covers its track, so there is no track pixel to sample.
        if (c.from != 0 || c.to != 1) {
            EXPECT_TRUE(near(img.pixelColor(c.trackAt), palette.track)) << c.name;
        }
    }
}

TEST(PairCharts, ViewPaintsEachStyleOfARecordAndNothingWithoutASpan) {
    auto r = fenk::api::PairRecord::fromJson(fenk::Json::parse(R"({
        "id": "p1", "peer": "bob", "kind": "couple", "since": "2024-02-14", "days": 687,
        "milestones": [
            {"type": "start", "date": "2024-02-14", "kind": "couple"},
            {"type": "days", "date": "2024-05-23", "n": 100},
            {"type": "anniv", "date": "2025-02-14"},
            {"type": "days", "date": "2025-09-10", "n": 574},
            {"type": "today", "date": "2026-01-01"}]})"));
    const QDateTime now(QDate(2026, 1, 1), QTime(12, 0));
    using Style = ph::PairCardStyle;
    const std::pair<Style, const char*> styles[] = {
        {Style::line, "line"}, {Style::calendar, "calendar"}, {Style::ring, "ring"}};
    for (const bool dark : {false, true}) {
        const auto& palette = charts::CardPalette::of(dark);
        for (const auto& [style, name] : styles) {
            // The default record has no start date, so it stands for a pair without a span.
            for (const auto& [rec, drawn] : {std::pair{r, true}, std::pair{fenk::api::PairRecord{}, false}}) {
                charts::PairChartView view;
                view.resize(320, 200);
                view.setCardPalette(palette);
                QPalette paper = view.palette();
                // Auto-filling paints the palette's Window colour, so the grabbed chart sits on a
                // background colour of the chosen card palette instead of the application's
                // default.
                paper.setColor(QPalette::Window, palette.background[1]);
                view.setPalette(paper);
                view.setAutoFillBackground(true);
                view.setPair(rec, now, style);
                const QString file = fenk::test::shotsDir() + "/pair_chart_" + name + (dark ? "_dark" : "_light") +
                                     (drawn ? "" : "_empty") + ".png";
                ASSERT_TRUE(fenk::test::grabPng(&view, file));
                const QImage img(file);
                int accent = 0;  // cells inside the span are translucent; milestone months are strong
                for (int y = 0; y < img.height(); ++y)
                    for (int x = 0; x < img.width(); ++x) accent += near(img.pixelColor(x, y), palette.accent) || near(img.pixelColor(x, y), palette.strong);
                // The ring style always shows the days number in the middle.
                EXPECT_EQ(accent > 0, drawn || style == Style::ring) << name << " dark=" << dark;
            }
        }
    }
}
