#pragma once
// A pair's milestones down a rail: a dot per milestone (filled for the big
// ones), its title and note, and the statistics under a closing "today".
// One painted widget, no widget per milestone.
#include "im/pair_history/pair_history.h"

#include <QWidget>

namespace fenk::ui::us {

struct TimelineLine {
    QString title{}, note{};
    bool filled = false;
};
struct TimelineContent {
    QList<TimelineLine> lines{};
    QString stats{};  // empty: no statistics line
};
TimelineContent timelineContent(const api::PairRecord& r);

class PairTimelineList : public QWidget {
public:
    explicit PairTimelineList(const api::PairRecord& r, QWidget* parent = nullptr);
    const TimelineContent& content() const { return content_; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TimelineContent content_;
};

}  // namespace fenk::ui::us
