// The group member list over 10,000 members: handing over all rows (a page
// appended or a search reset), and painting one 420 x 760 viewport in the
// middle of the list.
#include "ui/groups/member_list_view.h"

#include "goal.h"
#include <benchmark/benchmark.h>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <memory>

namespace {

using fenk::ui::groups::MemberListView;

// Both benchmarks work on one shared view, made and filled on first use. The hand-over leaves it
// with the same rows it started with, so the painting benchmark finds the same content whether it
// runs alone or second.
constexpr int kGroupMembers = 10'000;

std::vector<MemberListView::Row> groupMemberRows() {
    std::vector<MemberListView::Row> rows;
    rows.reserve(kGroupMembers);
    // Row 0 is the owner, rows 1 to 4 are admins and the rest have no role text. The last flag is
    // set on every 50th row, 200 in all.
    for (int i = 0; i < kGroupMembers; ++i)
        rows.push_back({"u" + QString::number(100000 + i), "Member number " + QString::number(i), {},
                        i == 0 ? "Owner" : i < 5 ? "Admin" : QString(), i % 50 == 0});
    return rows;
}

struct MembersWorld {
    std::unique_ptr<MemberListView> view = std::make_unique<MemberListView>();
    QImage frame{420, 760, QImage::Format_ARGB32_Premultiplied};
    MembersWorld() {
        view->resize(420, 760);
        view->setRows(groupMemberRows(), {});
    }
    void paint() {
        QPainter p(&frame);
        view->viewport()->render(&p);
    }
};

MembersWorld& membersWorld() {
    // Made on first call, not at program start, because a widget needs the application object
    // first. It is never deleted, so no widget is torn down during static destruction at exit.
    static MembersWorld* w = new MembersWorld;
    return *w;
}

void BM_GroupMembers_HandOverAllRows(benchmark::State& state) {
    MembersWorld& w = membersWorld();
    // The rows are built anew inside the loop, so the time and its goal cover building 10,000 rows
    // as well as handing them over.
    for (auto _ : state) w.view->setRows(groupMemberRows(), {});
}
BENCHMARK(BM_GroupMembers_HandOverAllRows)->Unit(benchmark::kMillisecond);
FENK_GOAL_AT_MOST("BM_GroupMembers_HandOverAllRows", "time", 4, "group members 10k, hand-over");

void BM_GroupMembers_PaintViewport(benchmark::State& state) {
    MembersWorld& w = membersWorld();
    w.view->verticalScrollBar()->setValue(MemberListView::kRowHeight * 5000);
    // One paint before the loop keeps work done just for the first paint at this position out of
    // the figure.
    w.paint();
    for (auto _ : state) w.paint();
}
BENCHMARK(BM_GroupMembers_PaintViewport)->Unit(benchmark::kMicrosecond);

}  // namespace
