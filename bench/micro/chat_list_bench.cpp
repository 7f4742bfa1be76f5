// The conversation list over 10,000 conversations shaped like the IM core's
// records: handing over the list after one new message (the chat moves to
// the top, only its row is derived again, the folder tabs are counted again), painting a full 1100 x 760
// viewport, every frame of a scroll through the whole list (p99), and the
// memory the list keeps per conversation beyond the records.
#include "ui/chats/chat_list_view.h"
#include "ui/chats/folder_tabs.h"
#include "ui/chats/listed_chats.h"
#include "im/circle/circle.h"

#include "goal.h"
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <memory>

namespace {

using fenk::Json;
using fenk::imsdk::ImConversation;
using fenk::ui::chats::ChatListView;

constexpr int kConversations = 10'000;

ImConversation makeConversation(int i) {
    const bool group = i % 4 == 0;
    const std::string peer = "u" + std::to_string(100000 + i);
    const std::string id = group ? "sg_g" + std::to_string(i) : "si_me_" + peer;
    const Json latest = {{"clientMsgID", "m" + std::to_string(i)}, {"sendID", i % 3 ? peer : "me"},
                         {"recvID", "me"}, {"contentType", 101}, {"status", 2}, {"seq", i + 1},
                         {"sendTime", 1'700'000'000'000LL - i * 60'000LL}, {"sessionType", group ? 3 : 1},
                         {"senderNickname", "Person " + std::to_string(i)},
                         {"textElem", {{"content", "Message number " + std::to_string(i) + " with some words in it"}}}};
    return ImConversation(Json{{"conversationID", id},
                               {"conversationType", group ? 3 : 1},
                               {"userID", group ? "" : peer},
                               {"groupID", group ? "g" + std::to_string(i) : ""},
                               {"showName", (group ? "Group " : "Friend ") + std::to_string(i)},
                               {"faceURL", ""},
                               {"recvMsgOpt", i % 7 == 0 ? 2 : 0},
                               {"unreadCount", i % 5},
                               {"groupAtType", 0},
                               {"latestMsg", latest.dump()},
                               {"latestMsgSendTime", 1'700'000'000'000LL - i * 60'000LL},
                               {"draftText", ""},
                               {"isPinned", i < 3}});
}

struct ListWorld {
    std::vector<ImConversation> conversations;
    std::unique_ptr<ChatListView> view;
    // The tab strip over three folders, counted again with every hand-over as the tab does.
    std::unique_ptr<fenk::ui::chats::FolderTabs> tabs;
    QList<fenk::ChatFolder> folders;
    // The chats tab's own pass over the list: which chats are listed.
    fenk::ui::chats::ListedChats listed;
    fenk::chats_tab::RowContext context;
    QImage frame{1100, 760, QImage::Format_ARGB32_Premultiplied};

    ListWorld() {
        conversations.reserve(kConversations);
        for (int i = 0; i < kConversations; ++i) conversations.push_back(makeConversation(i));
        view = std::make_unique<ChatListView>();
        view->resize(1100, 760);
        view->show();
        context.me = QString("me");
        context.nowMs = 1'700'000'000'000LL;
        view->setContext(context);
        tabs = std::make_unique<fenk::ui::chats::FolderTabs>();
        tabs->resize(1100, 40);
        for (const char* kind : {"privates", "groups", "noRead"}) {
            Json f = {{"id", kind}, {"name", kind}, {"privates", true}};
            f[kind] = true;
            if (std::string(kind) == "noRead") f["include"] = Json::array({"sg_g0", "sg_g4"});
            folders << fenk::ChatFolder::fromJson(f);
        }
        hand();
    }
    // As the chats tab hands the list over after a change of it.
    void hand() {
        listed.update(conversations);
        tabs->setData(folders, listed.base(), std::nullopt);
        view->setConversations(listed.shown(), &conversations);
    }
    // A message arrives in one of the chats below the first screen: it counts
    // one more unread and moves to the top, below the three pinned chats.
    void arrive(int round) {
        const size_t from = 5000 + size_t(round % 4000);
        ImConversation& c = conversations[from];
        c.set("unreadCount", c.unreadCount() + 1);
        c.set("latestMsgSendTime", 1'800'000'000'000LL + round + 1);
        std::rotate(conversations.begin() + 3, conversations.begin() + long(from),
                    conversations.begin() + long(from) + 1);
    }
    void paint() {
        QPainter p(&frame);
        view->viewport()->render(&p);
    }
};

ListWorld& listWorld() {
    static ListWorld* w = new ListWorld;
    return *w;
}

// A message arrives in the chat at position `from`: it moves to the top,
// below the pinned chats, and the list is handed over again.
void BM_ChatList_RebuildAfterNewMessage(benchmark::State& state) {
    ListWorld& w = listWorld();
    w.view->verticalScrollBar()->setValue(0);
    w.paint();
    const size_t counted = w.tabs->countedChats();
    int round = 0;
    for (auto _ : state) {
        w.arrive(round++);
        w.hand();
        benchmark::DoNotOptimize(w.view->rowData(3));
    }
    state.counters["counted_per_message"] = double(w.tabs->countedChats() - counted) / double(state.iterations());
}
BENCHMARK(BM_ChatList_RebuildAfterNewMessage)->Unit(benchmark::kMicrosecond);
FENK_GOAL_AT_MOST("BM_ChatList_RebuildAfterNewMessage", "time", 1, "chat list 10k, rebuild after a new message");

// The same hand-over while the chats of the Us space are left out, as the
// chats tab builds it: the tab's filter over the list (30 peers and a circle
// group of 20 chats left out), the rows pointing into the list; no record is
// copied.
void BM_ChatList_RebuildUsFiltering(benchmark::State& state) {
    ListWorld& w = listWorld();
    fenk::circle::UsMembers members;
    fenk::circle::CircleGroup group;
    for (int i = 0; i < 30; ++i) members.peers.insert(QString("u%1").arg(100001 + i * 97));
    for (int i = 0; i < 20; ++i) group.chats << QString("sg_g%1").arg(i * 400);
    members.groups << group;
    w.view->verticalScrollBar()->setValue(0);
    w.paint();
    // The Us space turned on: every chat is asked once, before the timing.
    w.listed.setRules(fenk::circle::usChatTest(members), std::nullopt, QString());
    w.hand();
    const size_t decided = w.listed.decided();
    int round = 0;
    for (auto _ : state) {
        w.arrive(round++);
        w.hand();
        benchmark::DoNotOptimize(w.view->rowData(3));
    }
    state.counters["shown"] = double(w.listed.shown().size());
    state.counters["asked_per_message"] = double(w.listed.decided() - decided) / double(state.iterations());
    w.listed.setRules({}, std::nullopt, QString());
    w.hand();
}
BENCHMARK(BM_ChatList_RebuildUsFiltering)->Unit(benchmark::kMicrosecond);
FENK_GOAL_AT_MOST("BM_ChatList_RebuildUsFiltering", "time", 1,
                  "chat list 10k with the Us chats left out, rebuild after a new message");

// The whole list read again from the IM core (a catch-up ended, the app came
// back): every record is new, though most say what they said before. The
// chats tab decides every chat again and the folder tabs count them all.
void BM_ChatList_HandOverAfterFullRefresh(benchmark::State& state) {
    ListWorld& w = listWorld();
    w.view->verticalScrollBar()->setValue(0);
    w.paint();
    for (auto _ : state) {
        state.PauseTiming();
        for (ImConversation& c : w.conversations) c = ImConversation(c.json());
        state.ResumeTiming();
        w.hand();
        w.paint();
    }
}
BENCHMARK(BM_ChatList_HandOverAfterFullRefresh)->Unit(benchmark::kMillisecond);
FENK_GOAL_AT_MOST("BM_ChatList_HandOverAfterFullRefresh", "time", 16,
                  "chat list 10k, hand-over after the whole list was read again");

void BM_ChatList_PaintViewport(benchmark::State& state) {
    ListWorld& w = listWorld();
    w.view->verticalScrollBar()->setValue(76 * 2000);
    w.paint();
    for (auto _ : state) w.paint();
}
BENCHMARK(BM_ChatList_PaintViewport)->Unit(benchmark::kMicrosecond);

// Every row derived and laid out again (a theme or context change).
void BM_ChatList_PaintViewportCold(benchmark::State& state) {
    ListWorld& w = listWorld();
    w.view->verticalScrollBar()->setValue(76 * 3000);
    for (auto _ : state) {
        w.view->invalidateRows();
        w.paint();
    }
}
BENCHMARK(BM_ChatList_PaintViewportCold)->Unit(benchmark::kMicrosecond);

// Scrolls from the top to the end 114 px (one and a half rows) per frame.
void BM_ChatList_ScrollWholeList(benchmark::State& state) {
    ListWorld& w = listWorld();
    std::vector<double> frames;
    for (auto _ : state) {
        frames.clear();
        auto* bar = w.view->verticalScrollBar();
        for (int y = 0; y <= bar->maximum(); y += 114) {
            QElapsedTimer t;
            t.start();
            bar->setValue(y);
            w.paint();
            frames.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    std::sort(frames.begin(), frames.end());
    state.counters["frames"] = double(frames.size());
    state.counters["p99_ms"] = frames[size_t(double(frames.size() - 1) * 0.99)];
    state.counters["max_ms"] = frames.back();
}
BENCHMARK(BM_ChatList_ScrollWholeList)->Unit(benchmark::kMillisecond)->Iterations(1);

// Heap the list keeps beyond the records: a fresh view handed the list and
// scrolled through to the end.
void BM_ChatList_MemoryPerConversation(benchmark::State& state) {
    ListWorld& w = listWorld();
    for (auto _ : state) {
        malloc_trim(0);
        const size_t before = mallinfo2().uordblks;
        auto view = std::make_unique<ChatListView>();
        view->resize(1100, 760);
        view->setContext(w.context);
        std::vector<const ImConversation*> rows;
        for (const auto& c : w.conversations) rows.push_back(&c);
        view->setConversations(std::move(rows));
        // The row pointers alone.
        state.counters["handed_bytes_per_conversation"] = double(mallinfo2().uordblks - before) / kConversations;
        QImage frame(1100, 760, QImage::Format_ARGB32_Premultiplied);
        auto* bar = view->verticalScrollBar();
        for (int y = 0; y <= bar->maximum(); y += 760) {
            bar->setValue(y);
            QPainter p(&frame);
            view->viewport()->render(&p);
        }
        const size_t after = mallinfo2().uordblks;
        state.counters["bytes_per_conversation"] = double(after - before) / kConversations;
        state.counters["cached_rows"] = view->cachedRows();
        // What stays after the view is gone (font and style caches of the process).
        view.reset();
        state.counters["left_after_view_bytes_per_conversation"] = double(mallinfo2().uordblks - before) / kConversations;
    }
}
BENCHMARK(BM_ChatList_MemoryPerConversation)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
