/*
 * Turns a pair record into lines of text and paints them as one widget. timelineContent picks the
 * titles, notes, dot styles and statistics once, at construction, and the widget keeps only that
 * result, so a changed record needs a new widget. Height and painting both work from the same
 * fixed row sizes, which have to stay in step or rows get cut off.
 */
#include "ui/us/pair_timeline_list.h"

#include "ui/theme/theme_controller.h"
#include "ui/us/charts/chart_painters.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace fenk::ui::us {

namespace {
constexpr int kRow = 56;    // one milestone: title and note
constexpr int kStats = 24;  // the statistics line under the last one
constexpr int kDot = 14;
constexpr int kTextLeft = 32;
}  // namespace

TimelineContent timelineContent(const api::PairRecord& r) {
    TimelineContent c;
    const auto milestones = pair_history::milestonesOf(r);
    for (const auto& m : milestones)
        c.lines << TimelineLine{pair_history::milestoneTitle(m, r.kind == "couple"), pair_history::milestoneNote(m),
                                charts::bigDotMark(m.type)};
    // Statistics belong under a closing "today", so a record whose last milestone is of another
    // type gets none, even if statsOf could give some.
    if (!milestones.isEmpty() && milestones.back().type == "today")
        if (const auto stats = pair_history::statsOf(r)) c.stats = pair_history::statsText(*stats);
    return c;
}

PairTimelineList::PairTimelineList(const api::PairRecord& r, QWidget* parent)
    : QWidget(parent), content_(timelineContent(r)) {
    setObjectName("pairTimelineList");
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The width plays no part, as rows have a fixed height. Three milestones with statistics need 3 *
// 56 + 24 = 192, without them 168; an empty record gives 0.
int PairTimelineList::heightForWidth(int) const {
    return int(content_.lines.size()) * kRow + (content_.stats.isEmpty() ? 0 : kStats);
}

QSize PairTimelineList::sizeHint() const {
    return {320, heightForWidth(320)};
}

void PairTimelineList::paintEvent(QPaintEvent*) {
    if (content_.lines.isEmpty()) return;
    const Tg& tg = themes().tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double railX = 4 + kDot / 2.0;
    QColor faded = tg.accent;
    faded.setAlphaF(0.35f);
    QLinearGradient rail(0, 0, 0, height());
    rail.setColorAt(0, tg.accent);
    rail.setColorAt(1, faded);
    p.fillRect(QRectF(railX - 1, kDot / 2.0, 2, height() - kDot), rail);

    QFont titleFont = font();
    titleFont.setWeight(QFont::DemiBold);
    QFont small = font();
    // A font set in pixels reports a point size of -1, so it is scaled by its pixel size instead,
    // and not below 8: 14 pixels become 12.
    if (small.pointSizeF() > 0) small.setPointSizeF(small.pointSizeF() * 0.86);
    else small.setPixelSize(std::max(8, int(small.pixelSize() * 0.86)));
    const double textWidth = width() - kTextLeft - 4;
    for (qsizetype i = 0; i < content_.lines.size(); ++i) {
        const auto& line = content_.lines[i];
        const double top = double(i) * kRow + 4;
        p.setPen(QPen(tg.accent, 3));
        // The rail is painted first, so a hollow dot is filled with the background colour to keep
        // the rail from showing through it.
        p.setBrush(line.filled ? QBrush(tg.accent) : QBrush(tg.bg));
        // The pen is 3 wide and half of it falls outside the ellipse, so a radius of 7 - 1.5 = 5.5
        // gives a dot exactly kDot across.
        p.drawEllipse(QPointF(railX, top + kDot / 2.0), kDot / 2.0 - 1.5, kDot / 2.0 - 1.5);
        charts::paintCardText(p, line.title, titleFont, tg.textMain, {double(kTextLeft), top - 2}, textWidth, false);
        charts::paintCardText(p, line.note, small, tg.textSoft, {double(kTextLeft), top + 22}, textWidth, false);
    }
    if (!content_.stats.isEmpty())
        charts::paintCardText(p, content_.stats, small, tg.textSoft,
                              {double(kTextLeft), double(content_.lines.size() * kRow)}, textWidth, false);
}

}  // namespace fenk::ui::us
