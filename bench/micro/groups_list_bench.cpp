// The groups list over 10,000 joined groups (50 pages of 200 as the IM core
// hands them): building the rows from the records and handing them to the
// painted list, and painting one 420 x 760 viewport in the middle of it.
#include "ui/contacts/person_list.h"
#include "ui/groups/groups_list_page.h"

#include "goal.h"
#include <benchmark/benchmark.h>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <memory>

namespace {

using fenk::Json;

constexpr int kJoinedGroups = 10'000;

std::vector<Json> joinedGroupRecords() {
    std::vector<Json> out;
    out.reserve(kJoinedGroups);
    for (int i = 0; i < kJoinedGroups; ++i)
        out.push_back({{"groupID", "g" + std::to_string(100000 + i)},
                       {"groupName", "Group number " + std::to_string(i)},
                       {"faceURL", ""},
                       {"memberCount", 3 + i % 500},
                       {"ex", i % 10 == 0 ? "{\"channel\":true}" : ""}});
    return out;
}

void BM_GroupsList_BuildRows(benchmark::State& state) {
    const std::vector<Json> groups = joinedGroupRecords();
    fenk::ui::contacts::PersonList list;
    list.resize(420, 760);
    for (auto _ : state) {
        list.setItems(fenk::ui::groups::groups_list::rows(groups));
        benchmark::DoNotOptimize(list.count());
    }
}
BENCHMARK(BM_GroupsList_BuildRows)->Unit(benchmark::kMillisecond);
FENK_GOAL_AT_MOST("BM_GroupsList_BuildRows", "time", 4, "groups list 10k, hand-over");

void BM_GroupsList_PaintViewport(benchmark::State& state) {
    fenk::ui::contacts::PersonList list;
    list.resize(420, 760);
    list.show();
    list.setItems(fenk::ui::groups::groups_list::rows(joinedGroupRecords()));
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum() / 2);
    QImage frame(420, 760, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&frame);
        list.viewport()->render(&p);
    }
}
BENCHMARK(BM_GroupsList_PaintViewport)->Unit(benchmark::kMicrosecond);

}  // namespace
