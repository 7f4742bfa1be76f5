// The other painted lists over 10,000 items each: the contacts tab (friends
// sorted by name), the friend requests list, the group invitations list
// (titles wrapping over up to three lines) and a picker. For each: handing
// over all items, and painting one viewport in the middle of the list.
#include "ui/contacts/contact_list_view.h"
#include "ui/contacts/person_list.h"
#include "ui/pickers/picker_list.h"

#include "goal.h"
#include <benchmark/benchmark.h>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <memory>

namespace {

using fenk::Json;
using fenk::ui::contacts::PersonItem;

// Generates 10,000 items per list from their index, then runs each list through a pair of
// benchmarks. The hand-over ones size a list and set its items in the timed loop. The painting
// ones fill a list first and leave the rest to paintMiddle, which sizes, shows, scrolls and
// renders it.
constexpr int kListItems = 10'000;
constexpr int kListWidth = 420, kListHeight = 760;

std::vector<Json> friendRecords() {
    std::vector<Json> out;
    out.reserve(kListItems);
    for (int i = 0; i < kListItems; ++i) {
        // Spreads the first letters evenly from A to Z in rising order: i = 384 gives 9984 / 10000
        // = 0, so A; i = 385 gives 1, so B; i = 9999 gives 25, so Z. The numbers after them are
        // not padded, so as plain text "number 10" comes before "number 2".
        const char letter = char('A' + i * 26 / kListItems);
        out.push_back({{"friendUserID", "u" + std::to_string(100000 + i)},
                       {"nickname", std::string(1, letter) + "riend number " + std::to_string(i)},
                       {"remark", i % 9 == 0 ? "Colleague " + std::to_string(i) : ""},
                       {"faceURL", ""}});
    }
    return out;
}

std::vector<PersonItem> requestItems() {
    std::vector<PersonItem> out;
    out.reserve(kListItems);
    for (int i = 0; i < kListItems; ++i) {
        PersonItem it;
        it.id = "u" + QString::number(100000 + i);
        it.title = "Requester " + QString::number(i);
        // The subtitle goes by thirds and the trailing text by quarters, so all four mixes occur
        // within 12 rows: row 0 has no subtitle and "Added", row 1 a subtitle and two buttons, row
        // 3 no subtitle and two buttons, row 4 a subtitle and "Added".
        it.subtitle = i % 3 ? "Hi, we met at the conference last week" : QString();
        if (i % 4 == 0)
            it.trailing = "Added";
        else
            it.buttons = {{"Refuse", false}, {"Accept", true}};
        out.push_back(std::move(it));
    }
    return out;
}

std::vector<PersonItem> invitationItems() {
    std::vector<PersonItem> out;
    out.reserve(kListItems);
    for (int i = 0; i < kListItems; ++i) {
        PersonItem it;
        it.id = "g" + QString::number(i);
        // The filler is 10 to 99 letters long without a space: i = 1 gives 47, i = 3 gives 10 +
        // 111 % 90 = 31. Varying it makes titles need different numbers of lines.
        it.title = "Friend " + QString::number(i) + " invites you to " +
                   QString(10 + (i * 37) % 90, QChar(u'w')) + " group";
        it.subtitle = "3 days ago";
        it.titleLines = 3;
        it.buttons = {{"Decline", false}, {"Join", true}};
        out.push_back(std::move(it));
    }
    return out;
}

// Tiles carry an id and a name; the third field is left empty.
std::vector<fenk::ui::pickers::PickerTile> pickerTiles() {
    std::vector<fenk::ui::pickers::PickerTile> out;
    out.reserve(kListItems);
    for (int i = 0; i < kListItems; ++i)
        out.push_back({"u" + QString::number(100000 + i), "Friend number " + QString::number(i), {}});
    return out;
}

// Shared by the painting benchmarks and usable with any list offering these scroll-area calls. The
// caller must set the items first, since the scroll range used here comes from the content.
template <typename List>
void paintMiddle(benchmark::State& state, List& list) {
    list.resize(kListWidth, kListHeight);
    list.show();
    // Has to follow the resize, as the scroll range depends on the viewport's height as well as on
    // the content.
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum() / 2);
    QImage frame(kListWidth, kListHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // One painter per iteration: it ends with the loop body, leaving the image free for the
        // next.
        QPainter p(&frame);
        list.viewport()->render(&p);
    }
}

void BM_Lists_ContactsHandOver(benchmark::State& state) {
    const std::vector<Json> friends = friendRecords();
    fenk::ui::contacts::ContactListView list;
    list.resize(kListWidth, kListHeight);
    for (auto _ : state) {
        // The records are passed as a const vector that outlives the loop, so whatever the list
        // does to take them in is part of the time.
        list.setFriends(friends, true);
        benchmark::DoNotOptimize(list.count());
    }
}
BENCHMARK(BM_Lists_ContactsHandOver)->Unit(benchmark::kMillisecond);
// The bound is in milliseconds for one hand-over of all 10,000 friends, not per friend.
FENK_GOAL_AT_MOST("BM_Lists_ContactsHandOver", "time", 4, "contacts 10k, hand-over");

void BM_Lists_ContactsPaintViewport(benchmark::State& state) {
    fenk::ui::contacts::ContactListView list;
    list.setFriends(friendRecords(), true);
    paintMiddle(state, list);
}
BENCHMARK(BM_Lists_ContactsPaintViewport)->Unit(benchmark::kMicrosecond);

void BM_Lists_RequestsHandOver(benchmark::State& state) {
    const std::vector<PersonItem> items = requestItems();
    fenk::ui::contacts::PersonList list;
    list.resize(kListWidth, kListHeight);
    for (auto _ : state) {
        // The pages build their rows and move them in: the copy is not the list's work.
        state.PauseTiming();
        // A fresh copy is needed each time because setItems is given the vector by move; reusing
        // one would hand over a moved-from vector from the second iteration on.
        std::vector<PersonItem> built = items;
        state.ResumeTiming();
        list.setItems(std::move(built));
        benchmark::DoNotOptimize(list.count());
    }
}
BENCHMARK(BM_Lists_RequestsHandOver)->Unit(benchmark::kMillisecond);

void BM_Lists_RequestsPaintViewport(benchmark::State& state) {
    fenk::ui::contacts::PersonList list;
    list.setItems(requestItems());
    paintMiddle(state, list);
}
BENCHMARK(BM_Lists_RequestsPaintViewport)->Unit(benchmark::kMicrosecond);

void BM_Lists_InvitationsHandOver(benchmark::State& state) {
    const std::vector<PersonItem> items = invitationItems();
    fenk::ui::contacts::PersonList list;
    list.resize(kListWidth, kListHeight);
    for (auto _ : state) {
        // The pages build their rows and move them in: the copy is not the list's work.
        state.PauseTiming();
        // Copied afresh for the same reason as the requests: the move below gives the vector away.
        std::vector<PersonItem> built = items;
        state.ResumeTiming();
        list.setItems(std::move(built));
        benchmark::DoNotOptimize(list.count());
    }
}
BENCHMARK(BM_Lists_InvitationsHandOver)->Unit(benchmark::kMillisecond);

void BM_Lists_InvitationsPaintViewport(benchmark::State& state) {
    fenk::ui::contacts::PersonList list;
    // Filled before paintMiddle, which would otherwise find nothing to scroll to the middle of.
    list.setItems(invitationItems());
    paintMiddle(state, list);
}
BENCHMARK(BM_Lists_InvitationsPaintViewport)->Unit(benchmark::kMicrosecond);

void BM_Lists_PickerHandOver(benchmark::State& state) {
    const auto tiles = pickerTiles();
    fenk::ui::pickers::PickerList list;
    list.resize(kListWidth, kListHeight);
    for (auto _ : state) {
        // Unlike the requests and invitations, the tiles are not moved in, so any copy the call
        // makes counts towards the time.
        list.setTiles(tiles);
        benchmark::DoNotOptimize(list.count());
    }
}
BENCHMARK(BM_Lists_PickerHandOver)->Unit(benchmark::kMillisecond);

void BM_Lists_PickerPaintViewport(benchmark::State& state) {
    fenk::ui::pickers::PickerList list;
    list.setTiles(pickerTiles());
    paintMiddle(state, list);
}
BENCHMARK(BM_Lists_PickerPaintViewport)->Unit(benchmark::kMicrosecond);

}  // namespace
