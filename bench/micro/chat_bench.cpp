// The chat screen over a conversation of 100,000 messages in the stand-in
// core: opening to the first painted frame (from the cache and from the
// core), opening it unread with the UI thread's longest stall until it is
// marked read, paging 40 older messages (UI-thread CPU time, and wall time with the
// work a page starts), scrolling the whole history with its paging inside
// the frames, frame times while
// scrolling through 5,000 messages of mixed lengths, and the heap after
// scrolling through 20,000 and back against the heap after opening.
// Frames are timed in wall time and in the UI thread's own CPU time: on a
// busy machine wall time also holds time the scheduler gave to other work.
#include "chat_world.h"
#include "ui_stall.h"

#include "engine/app_lifecycle.h"

namespace {

using namespace fenk::bench_chat;

void BM_ChatOpenFromCore(benchmark::State& state) {
    ChatWorld& w = chatWorld();
    if (!w.ok) return state.SkipWithError("stand-in core not available");
    for (auto _ : state) {
        state.PauseTiming();
        w.im->cacheMessages("si_alice_bob", {});
        auto host = w.host();
        state.ResumeTiming();
        ChatWorld::paint(w.openLoaded(host.get()));
        state.PauseTiming();
        host.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ChatOpenFromCore)->Unit(benchmark::kMillisecond);

void BM_ChatOpenFromCache(benchmark::State& state) {
    ChatWorld& w = chatWorld();
    if (!w.ok) return state.SkipWithError("stand-in core not available");
    std::vector<ImMessage> last50;
    for (int n = kHistory - 49; n <= kHistory; ++n) last50.emplace_back(historyMessage(n, "bob"));
    for (auto _ : state) {
        state.PauseTiming();
        w.im->cacheMessages("si_alice_bob", last50);
        auto host = w.host();
        state.ResumeTiming();
        ChatPage* page = w.openLoaded(host.get());
        ChatWorld::paint(page);
        state.PauseTiming();
        state.counters["from_cache"] = page->listState().cacheOnly;
        w.pumpUntil([&] { return !page->listState().cacheOnly && !page->listState().loading; });
        host.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ChatOpenFromCache)->Unit(benchmark::kMillisecond);

// Opening the chat of 100,000 messages as a user does, its conversation
// listed with bob's messages unread and nothing cached: the wall time from
// the tap until the first page of the core's history is painted, and the
// longest the UI thread went without a turn from the tap until the chat was
// marked read and the conversation list took the change in. One chat opened
// and closed before, untimed, so that what the first chat screen of a
// process sets up once (styles, fonts) is not counted as the history's.
void BM_ChatOpenUnread100k(benchmark::State& state) {
    ChatWorld& w = chatWorld();
    if (!w.ok) return state.SkipWithError("stand-in core not available");
    const auto unread = [&]() -> qint64 {
        for (const auto& c : w.im->conversations.get())
            if (c.conversationID() == "si_alice_bob") return qint64(c.unreadCount());
        return -1;
    };
    {
        auto host = w.host();
        w.openLoaded(host.get())->list()->viewport()->repaint();
    }
    FrameTimes opens;
    std::vector<double> stalls;
    double busy = 0, unreadAtOpen = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fenk::Json latest = historyMessage(kHistory, "bob");
        w.stub->seed({{"conversations",
                       {{{"conversationID", "si_alice_bob"}, {"conversationType", 1}, {"userID", "bob"},
                         {"showName", "Bob"}, {"unreadCount", kHistory * 2 / 3}, {"latestMsg", latest.dump()},
                         {"latestMsgSendTime", latest["sendTime"]}}}}});
        w.run(w.im->refreshConversations());
        unreadAtOpen = double(unread());
        w.im->cacheMessages("si_alice_bob", {});
        auto host = w.host();
        // The window is in front, as when the user taps the chat.
        fenk::AppLifecycle::I().overrideState(fenk::AppLifecycleState::Resumed);
        fenk::bench::UiStallMeter meter;
        state.ResumeTiming();
        meter.start();
        opens.time([&] {
            ChatPage* page = w.open(host.get());
            ChatWorld::pumpUntil([&] { return !page->listState().firstLoad; });
            page->list()->viewport()->repaint();
        });
        state.PauseTiming();
        // The chat is marked read once it was in front a moment.
        const bool marked = ChatWorld::pumpUntilWithin([&] { return unread() == 0; }, 20000);
        ChatWorld::pumpUntilWithin([] { return false; }, 300);
        meter.stop();
        fenk::AppLifecycle::I().overrideState(std::nullopt);
        stalls.push_back(meter.stallMs());
        busy = std::max(busy, meter.busyMs());
        host.reset();
        if (!marked) {
            state.SkipWithError("the chat was not marked read");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["unread_at_open"] = unreadAtOpen;
    state.counters["first_page_ms"] = FrameTimes::at(opens.wall, 1.0);
    state.counters["first_page_cpu_ms"] = FrameTimes::at(opens.cpu, 1.0);
    state.counters["ui_stall_ms"] = FrameTimes::at(stalls, 1.0);
    state.counters["ui_stall_p50_ms"] = FrameTimes::at(stalls, 0.5);
    state.counters["ui_busy_ms"] = busy;
}
BENCHMARK(BM_ChatOpenUnread100k)->Iterations(5)->Unit(benchmark::kMillisecond);
FENK_GOAL_AT_MOST("BM_ChatOpenUnread100k", "first_page_ms", 100,
                  "open a chat of 100k, wall until the first page is painted (worst)");
FENK_GOAL_AT_MOST("BM_ChatOpenUnread100k", "ui_stall_ms", 16, "open a chat of 100k, longest UI-thread stall");

// UI-thread CPU time of one page of 40 older messages, from the request to
// the repainted list (the core's own thread is not counted); the mean as the
// time, the worst pages as counters.
void BM_ChatPageOlder40(benchmark::State& state) {
    ChatWorld& w = chatWorld();
    if (!w.ok) return state.SkipWithError("stand-in core not available");
    auto host = w.host();
    ChatPage* page = w.openLoaded(host.get());
    FrameTimes pages;
    for (auto _ : state) {
        pages.time([&] {
            w.run(ChatPagePeer::loadOlder(page, 40));
            ChatWorld::paint(page->list());
        });
        state.SetIterationTime(pages.cpu.back() / 1e3);
    }
    state.counters["loaded"] = double(page->messages().size());
    state.counters["cpu_p99_ms"] = FrameTimes::at(pages.cpu, 0.99);
    state.counters["cpu_max_ms"] = FrameTimes::at(pages.cpu, 1.0);
}
BENCHMARK(BM_ChatPageOlder40)->UseManualTime()->Iterations(120)->Unit(benchmark::kMillisecond);

// Wall time of one page of 40 older messages as the user waits for it: from
// the request until the list is repainted and the work the page starts on
// the UI thread (edits, read counts, pins, reactions and burn checks, the
// cache write) has run; the core's answer is inside.
void BM_ChatPageOlder40Wall(benchmark::State& state) {
    ChatWorld& w = chatWorld();
    if (!w.ok) return state.SkipWithError("stand-in core not available");
    auto host = w.host();
    ChatPage* page = w.openLoaded(host.get());
    FrameTimes pages;
    for (auto _ : state) {
        pages.time([&] {
            w.run(ChatPagePeer::loadOlder(page, 40));
            ChatWorld::paint(page->list());
            // What the page queued (posted events, zero-time timers) runs now.
            for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
        });
        state.SetIterationTime(pages.wall.back() / 1e3);
    }
    state.counters["loaded"] = double(page->messages().size());
    state.counters["p50_ms"] = FrameTimes::at(pages.wall, 0.5);
    state.counters["p99_ms"] = FrameTimes::at(pages.wall, 0.99);
    state.counters["max_ms"] = FrameTimes::at(pages.wall, 1.0);
}
BENCHMARK(BM_ChatPageOlder40Wall)->UseManualTime()->Iterations(120)->Unit(benchmark::kMillisecond);
FENK_GOAL_AT_MOST("BM_ChatPageOlder40Wall", "p99_ms", 16, "older page of 40, wall p99");
FENK_GOAL_AT_MOST("BM_ChatPageOlder40Wall", "max_ms", 33, "older page of 40, wall max");

// One page of 40 older messages with 2,000 or 40,000 already loaded, seen at
// the oldest end as while scrolling back: the wall time until the list is
// repainted and what the page queued has run. A page costs the same at both
// lengths when none of its work grows with what is loaded.
void BM_ChatPageOlder40At(benchmark::State& state) {
    ChatWorld& w = chatWorld();
    if (!w.ok) return state.SkipWithError("stand-in core not available");
    auto host = w.host();
    ChatPage* page = w.openLoaded(host.get());
    w.loadAtLeast(page, size_t(state.range(0)), 1000);
    auto* list = page->list();
    FrameTimes pages;
    for (auto _ : state) {
        list->setOffset(list->maxOffset());
        pages.time([&] {
            w.run(ChatPagePeer::loadOlder(page, 40));
            list->viewport()->repaint();
            for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
        });
        state.SetIterationTime(pages.wall.back() / 1e3);
    }
    state.counters["loaded"] = double(page->messages().size());
    state.counters["p50_ms"] = FrameTimes::at(pages.wall, 0.5);
    state.counters["p99_ms"] = FrameTimes::at(pages.wall, 0.99);
    state.counters["cpu_p50_ms"] = FrameTimes::at(pages.cpu, 0.5);
}
BENCHMARK(BM_ChatPageOlder40At)->Arg(2000)->Arg(40000)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);
FENK_GOAL_AT_MOST("BM_ChatPageOlder40At", "p50_ms", 16, "older page of 40 at 2,000 / 40,000 loaded, wall p50");

// The whole 100,000-message history, newest to oldest, 90 px a frame, as a
// user would drag it: each frame scrolls, lets the pages the scroll asked
// for arrive and be built into the list, and paints. Frames that take in a
// page are counted apart.
void BM_ChatScrollAll100k(benchmark::State& state) {
    ChatWorld& w = chatWorld();
    if (!w.ok) return state.SkipWithError("stand-in core not available");
    auto host = w.host();
    ChatPage* page = w.openLoaded(host.get());
    auto* list = page->list();
    FrameTimes frames, pagingFrames;
    for (auto _ : state) {
        while (!(page->listState().noMore && list->offset() >= list->maxOffset())) {
            // The loaded window keeps its size once full: a page shows as a new oldest message.
            const std::string before = page->messages().empty() ? std::string() : page->messages().front().clientMsgID();
            double wall = 0;
            FrameTimes one;
            one.time([&] {
                list->setOffset(list->offset() + 90);
                QCoreApplication::processEvents();
                list->viewport()->repaint();
            });
            wall = one.wall.back();
            frames.wall.push_back(wall);
            frames.cpu.push_back(one.cpu.back());
            if (!page->messages().empty() && page->messages().front().clientMsgID() != before)
                pagingFrames.wall.push_back(wall);
            // At the oldest loaded end the next page is still on its way: wait
            // for it outside the frames (the spinner row shows meanwhile).
            if (list->offset() >= list->maxOffset() && !page->listState().noMore) {
                if (page->listState().loading)
                    ChatWorld::pumpUntil([&] { return !page->listState().loading; });
                else
                    w.run(ChatPagePeer::loadOlder(page));
            }
        }
    }
    frames.report(state);
    state.counters["loaded"] = double(page->messages().size());
    state.counters["paging_frames"] = double(pagingFrames.wall.size());
    state.counters["paging_p99_ms"] = FrameTimes::at(pagingFrames.wall, 0.99);
    state.counters["paging_max_ms"] = FrameTimes::at(pagingFrames.wall, 1.0);
    state.counters["layouts"] = list->layoutsHeld();
    // The process after the whole history went by, the stand-in core included.
    state.counters["rss_mb"] = residentMb();
}
BENCHMARK(BM_ChatScrollAll100k)->Iterations(1)->Unit(benchmark::kMillisecond);
FENK_GOAL_AT_MOST("BM_ChatScrollAll100k", "p99_ms", 8, "chat scroll over 100k messages, p99 frame");
FENK_GOAL_AT_MOST("BM_ChatScrollAll100k", "max_ms", 16, "chat scroll over 100k messages, max frame");
FENK_GOAL_AT_MOST("BM_ChatScrollAll100k", "rss_mb", 150, "chat memory with 100k scrolled through, RSS MB");

// Frame times while scrolling from the newest to the oldest of 5,000 loaded
// messages and back, 90 px a frame.
void BM_ChatScroll5000(benchmark::State& state) {
    ChatWorld& w = chatWorld();
    if (!w.ok) return state.SkipWithError("stand-in core not available");
    auto host = w.host();
    ChatPage* page = w.openLoaded(host.get());
    w.loadAtLeast(page, 5000);
    auto* list = page->list();
    FrameTimes frames;
    for (auto _ : state) {
        frames = {};
        for (int dir : {1, -1}) {
            for (;;) {
                frames.time([&] {
                    list->setOffset(list->offset() + dir * 90);
                    list->viewport()->repaint();
                });
                if (dir > 0 ? list->offset() >= list->maxOffset() : list->offset() == 0) break;
            }
        }
    }
    frames.report(state);
    state.counters["layouts"] = list->layoutsHeld();
}
BENCHMARK(BM_ChatScroll5000)->Iterations(1)->Unit(benchmark::kMillisecond);
FENK_GOAL_AT_MOST("BM_ChatScroll5000", "p99_ms", 4, "chat scroll 5,000, p99 frame");
FENK_GOAL_AT_MOST("BM_ChatScroll5000", "max_ms", 12, "chat scroll 5,000, max frame");

// Memory after opening, then after paging and scrolling through 20,000
// messages and back to the newest (the newer pages it let go paged in again): the process's resident size and its heap
// in use (the core included), the screen's own heap growth, and the layouts
// the list holds at the end.
void BM_ChatScrollMemory(benchmark::State& state) {
    ChatWorld& w = chatWorld();
    if (!w.ok) return state.SkipWithError("stand-in core not available");
    for (auto _ : state) {
        const double before = heapInUseMb();
        auto host = w.host();
        ChatPage* page = w.openLoaded(host.get());
        ChatWorld::paint(page);
        const double opened = heapInUseMb(), openedRss = residentMb();
        auto* list = page->list();
        const auto show = [&](int offset) {
            list->setOffset(offset);
            list->viewport()->repaint();
        };
        // The chat keeps a window of messages: what paged in is counted, not what is loaded.
        for (int paged = 0; paged < 20000 && !page->listState().noMore;) {
            show(list->maxOffset());
            w.run(ChatPagePeer::loadOlder(page, 100));
            paged += page->listState().pagedCount;
        }
        // Back to the newest as a user scrolls: the newer pages the scroll asks for come in on the way.
        while (list->offset() > 0 || page->listState().newerLeft) {
            show(std::max(0, list->offset() - 400));
            ChatWorld::pumpUntil([&] { return !page->listState().loading; });
            if (list->offset() == 0 && page->listState().newerLeft) w.run(ChatPagePeer::loadNewer(page, 100));
        }
        const double after = heapInUseMb(), afterRss = residentMb();
        state.counters["rss_open_mb"] = openedRss;
        state.counters["rss_after_mb"] = afterRss;
        state.counters["rss_ratio"] = afterRss / openedRss;
        state.counters["heap_open_mb"] = opened;
        state.counters["heap_after_mb"] = after;
        state.counters["heap_ratio"] = after / opened;
        state.counters["screen_open_mb"] = opened - before;
        state.counters["screen_after_mb"] = after - before;
        state.counters["layouts"] = list->layoutsHeld();
    }
}
BENCHMARK(BM_ChatScrollMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
FENK_GOAL_AT_MOST("BM_ChatScrollMemory", "rss_after_mb", 150, "chat memory after 20,000 scrolled and back, RSS MB");

}  // namespace
