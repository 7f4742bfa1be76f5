// The chat screen over a conversation of 100,000 messages in the stand-in
// core: opening to the first painted frame (from the cache and from the
// core), paging 40 older messages (UI-thread CPU time, and wall time with the
// work a page starts), scrolling the whole history with its paging inside
// the frames, frame times while
// scrolling through 5,000 messages of mixed lengths, and the heap after
// scrolling through 20,000 and back against the heap after opening.
// Frames are timed in wall time and in the UI thread's own CPU time: on a
// busy machine wall time also holds time the scheduler gave to other work.
#include "desktop/imchannel/bridging_messenger.h"
#include "desktop/imchannel/openim_channel_bridge.h"
#include "desktop/openim/openim_native.h"
#include "engine/binary_messenger.h"
#include "im/pipeline/send_setup.h"
#include "im/session/im.h"
#include "imcore/stub_control.h"
#include "services/preferences.h"
#include "services/secret_store.h"
#include "ui/chat/chat_page.h"
#include "ui/chat/message_list.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>
#include <memory>

namespace {

using fenk::imsdk::ImConversation;
using fenk::imsdk::ImMessage;
using fenk::ui::chat::ChatPage;

constexpr int kHistory = 100'000;
constexpr qint64 kT0 = 1765700000000;

qint64 threadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Bytes the allocator has handed out and not had back.
double heapInUseMb() {
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

// The process's resident size once freed memory went back to the system
// (without the trim it keeps the high-water mark of seeding and of earlier
// benchmarks, and two readings hardly differ).
double residentMb() {
    malloc_trim(0);
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const auto parts = f.readAll().split(' ');
    return parts.size() > 1 ? double(parts[1].toLong()) * 4 / 1024 : 0;
}

// Per-frame wall and UI-thread CPU times, in milliseconds.
struct FrameTimes {
    std::vector<double> wall, cpu;
    template <typename Fn>
    void time(Fn&& frame) {
        QElapsedTimer t;
        const qint64 cpu0 = threadCpuNs();
        t.start();
        frame();
        wall.push_back(double(t.nsecsElapsed()) / 1e6);
        cpu.push_back(double(threadCpuNs() - cpu0) / 1e6);
    }
    static double at(std::vector<double> v, double q) {
        if (v.empty()) return 0;
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, size_t(double(v.size()) * q))];
    }
    void report(benchmark::State& state) const {
        state.counters["frames"] = double(wall.size());
        state.counters["p99_ms"] = at(wall, 0.99);
        state.counters["max_ms"] = at(wall, 1.0);
        state.counters["cpu_p99_ms"] = at(cpu, 0.99);
        state.counters["cpu_max_ms"] = at(cpu, 1.0);
    }
};

std::string bodyOf(int n) {
    static const char* words[] = {"ok", "see you there", "the ridge trail is about fourteen km",
                                  "lunch by the lake?", "sounds good, bring the map and a thermos"};
    std::string s;
    for (int i = 0; i <= n % 5; ++i) s += std::string(words[(n + i) % 5]) + " ";
    return s + std::to_string(n);
}

// Message n of the history, between bob and alice: mostly texts, with
// pictures, quotes of the message before and links among them.
fenk::Json historyMessage(int n, const char* from) {
    const bool mine = std::string(from) == "alice";
    fenk::Json m{{"clientMsgID", "b" + std::to_string(n)},
                 {"sendID", from},
                 {"senderNickname", mine ? "Alice" : "Bob"},
                 {"recvID", mine ? "bob" : "alice"},
                 {"sessionType", 1},
                 {"contentType", 101},
                 {"status", 2},
                 {"seq", n},
                 {"sendTime", kT0 + qint64(n) * 1000},
                 {"textElem", {{"content", bodyOf(n)}}}};
    if (n % 10 == 3) {
        m["contentType"] = 102;
        m.erase("textElem");
        m["pictureElem"] = {{"sourcePicture", {{"width", 800}, {"height", 600 + n % 400}}}};
    } else if (n % 10 == 6) {
        fenk::Json quoted = historyMessage(n - 1, from);
        m["contentType"] = 114;
        m["quoteElem"] = {{"text", bodyOf(n)}, {"quoteMessage", quoted}};
        m.erase("textElem");
    } else if (n % 10 == 8) {
        m["textElem"]["content"] = "the map: https://example.com/trail/" + std::to_string(n % 50);
    }
    return m;
}

// Alice signed in over the stand-in core, with the conversation seeded once.
struct ChatWorld {
    QTemporaryDir dir;
    std::unique_ptr<fenk::test::StubCore> stub;
    std::unique_ptr<fenk::OpenIMNative> native;
    std::unique_ptr<fenk::imchannel::BridgingMessenger> messenger;
    std::unique_ptr<fenk::imchannel::OpenIMChannelBridge> bridge;
    std::unique_ptr<fenk::imsdk::IMManager> client;
    fenk::MemoryPreferences prefs;
    std::unique_ptr<fenk::Im> im;
    std::unique_ptr<fenk::SendSetup> send;
    bool ok = false;

    ChatWorld() {
        qputenv("FENK_PROFILE_DIR", dir.path().toUtf8());
        stub = std::make_unique<fenk::test::StubCore>();
        native = fenk::OpenIMNative::open(fenk::OpenIMNative::defaultBridgePath(),
                                          fenk::OpenIMNative::defaultCorePath());
        if (!native) return;
        messenger = std::make_unique<fenk::imchannel::BridgingMessenger>(fenk::BinaryMessenger::platform());
        auto* m = messenger.get();
        bridge = std::make_unique<fenk::imchannel::OpenIMChannelBridge>(
            *native, [m](const std::string& l, const fenk::Value& a) { m->deliver(l, a); });
        messenger->attach(bridge.get());
        client = std::make_unique<fenk::imsdk::IMManager>(&fenk::BinaryMessenger::I());
        im = std::make_unique<fenk::Im>(client.get());
        im->hooks.setBadge = [](qint64) -> QCoro::Task<> { co_return; };
        auto store = run(fenk::SessionStore::open(&prefs, std::make_unique<fenk::MemorySecretStore>()));
        if (!store) return;
        run((*store)->set(fenk::Session{.userID = "alice", .imToken = "tok-alice", .chatToken = "c",
                                        .account = "alice@example.org", .nickname = {}, .faceURL = {}}));
        run(im->boot(std::move(*store)));
        send = std::make_unique<fenk::SendSetup>(*im);
        run(im->connect());
        if (!im->ready()) return;
        fenk::Json list = fenk::Json::array();
        for (int n = 1; n <= kHistory; ++n) list.push_back(historyMessage(n, n % 3 ? "bob" : "alice"));
        ok = stub->seed({{"messages", list}}).empty();
        stub->waitIdle();
    }

    template <typename T>
    std::optional<T> run(QCoro::Task<T> task) {
        auto state = fenk::im_async::share<T>(std::move(task));
        pumpUntil([&] { return state->done; });
        if (state->error) return std::nullopt;
        return std::move(state->value);
    }
    void run(QCoro::Task<> task) {
        auto state = fenk::im_async::share<void>(std::move(task));
        pumpUntil([&] { return state->done; });
    }
    // Sleeps until events come rather than polling: a polling loop would
    // count its own spinning as the UI thread's work while the core answers.
    template <typename Pred>
    static void pumpUntil(Pred done) {
        while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    static ImConversation conv() {
        return ImConversation(fenk::Json{{"conversationID", "si_alice_bob"},
                                         {"conversationType", 1},
                                         {"userID", "bob"},
                                         {"showName", "Bob"}});
    }
    std::unique_ptr<QWidget> host() {
        auto w = std::make_unique<QWidget>();
        w->resize(480, 760);
        w->show();
        return w;
    }
    ChatPage* open(QWidget* parent) {
        auto* page = new ChatPage(*im, send->outbox(), conv(), parent);
        page->resize(parent->size());
        page->show();
        return page;
    }
    // Opened, its first page (cache or core) shown.
    ChatPage* openLoaded(QWidget* parent) {
        ChatPage* page = open(parent);
        pumpUntil([&] { return !page->firstLoad(); });
        return page;
    }
    // Paged back until at least n messages are loaded.
    void loadAtLeast(ChatPage* page, size_t n, int pageSize = 100) {
        while (page->messages().size() < n) run(page->_loadMore(pageSize));
    }
    static void paint(QWidget* w) {
        QImage frame(w->size(), QImage::Format_ARGB32_Premultiplied);
        w->render(&frame);
    }
};

ChatWorld& chatWorld() {
    static auto* w = new ChatWorld;  // the core's threads may call late
    return *w;
}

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
        state.counters["from_cache"] = page->cacheOnly();
        w.pumpUntil([&] { return !page->cacheOnly() && !page->loading(); });
        host.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ChatOpenFromCache)->Unit(benchmark::kMillisecond);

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
            w.run(page->_loadMore(40));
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
            w.run(page->_loadMore(40));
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
        while (!(page->noMore() && list->offset() >= list->maxOffset())) {
            const size_t before = page->messages().size();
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
            if (page->messages().size() != before) pagingFrames.wall.push_back(wall);
            // At the oldest loaded end the next page is still on its way: wait
            // for it outside the frames (the spinner row shows meanwhile).
            if (list->offset() >= list->maxOffset() && !page->noMore()) {
                if (page->loading())
                    ChatWorld::pumpUntil([&] { return !page->loading(); });
                else
                    w.run(page->_loadMore());
            }
        }
    }
    frames.report(state);
    state.counters["loaded"] = double(page->messages().size());
    state.counters["paging_frames"] = double(pagingFrames.wall.size());
    state.counters["paging_p99_ms"] = FrameTimes::at(pagingFrames.wall, 0.99);
    state.counters["paging_max_ms"] = FrameTimes::at(pagingFrames.wall, 1.0);
    state.counters["layouts"] = list->layoutsHeld();
}
BENCHMARK(BM_ChatScrollAll100k)->Iterations(1)->Unit(benchmark::kMillisecond);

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

// Memory after opening, then after paging and scrolling through 20,000
// messages and back to the newest: the process's resident size and its heap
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
        while (page->messages().size() < 20000) {
            show(list->maxOffset());
            w.run(page->_loadMore(100));
        }
        for (int off = list->maxOffset(); off > 0; off -= 400) show(off);
        show(0);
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

}  // namespace
