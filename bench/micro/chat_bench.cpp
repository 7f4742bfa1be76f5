// The chat screen over a conversation of 100,000 messages in the stand-in
// core: opening to the first painted frame (from the cache and from the
// core), paging 40 older messages, frame times while scrolling through 5,000
// messages, and memory after scrolling through 20,000 and back.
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
#include <QApplication>
#include <QDir>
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

long rssKb() {
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const auto parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * 4 : 0;
}

std::string bodyOf(int n) {
    static const char* words[] = {"ok", "see you there", "the ridge trail is about fourteen km",
                                  "lunch by the lake?", "sounds good, bring the map and a thermos"};
    std::string s;
    for (int i = 0; i <= n % 5; ++i) s += std::string(words[(n + i) % 5]) + " ";
    return s + std::to_string(n);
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
        for (int n = 1; n <= kHistory; ++n)
            list.push_back(fenk::Json{{"clientMsgID", "b" + std::to_string(n)},
                                      {"sendID", n % 3 ? "bob" : "alice"},
                                      {"recvID", n % 3 ? "alice" : "bob"},
                                      {"sessionType", 1},
                                      {"contentType", 101},
                                      {"status", 2},
                                      {"seq", n},
                                      {"sendTime", kT0 + qint64(n) * 1000},
                                      {"textElem", {{"content", bodyOf(n)}}}});
        ok = stub->seed({{"messages", list}}).empty();
        stub->waitIdle();
    }

    template <typename T>
    std::optional<T> run(QCoro::Task<T> task) {
        auto state = fenk::im_async::share<T>(std::move(task));
        while (!state->done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (state->error) return std::nullopt;
        return std::move(state->value);
    }
    void run(QCoro::Task<> task) {
        auto state = fenk::im_async::share<void>(std::move(task));
        while (!state->done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    template <typename Pred>
    void pumpUntil(Pred done) {
        while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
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
        ChatPage* page = w.open(host.get());
        w.pumpUntil([&] { return !page->firstLoad(); });
        ChatWorld::paint(page);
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
    for (int n = kHistory - 49; n <= kHistory; ++n)
        last50.emplace_back(fenk::Json{{"clientMsgID", "b" + std::to_string(n)}, {"sendID", "bob"},
                                       {"recvID", "alice"}, {"sessionType", 1}, {"contentType", 101},
                                       {"status", 2}, {"seq", n}, {"sendTime", kT0 + qint64(n) * 1000},
                                       {"textElem", {{"content", bodyOf(n)}}}});
    for (auto _ : state) {
        state.PauseTiming();
        w.im->cacheMessages("si_alice_bob", last50);
        auto host = w.host();
        state.ResumeTiming();
        ChatPage* page = w.open(host.get());
        w.pumpUntil([&] { return !page->firstLoad(); });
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
// the repainted list (the core's own thread is not counted).
void BM_ChatPageOlder40(benchmark::State& state) {
    ChatWorld& w = chatWorld();
    if (!w.ok) return state.SkipWithError("stand-in core not available");
    auto host = w.host();
    ChatPage* page = w.open(host.get());
    w.pumpUntil([&] { return !page->firstLoad(); });
    for (auto _ : state) {
        const qint64 cpu0 = threadCpuNs();
        w.run(page->_loadMore(40));
        ChatWorld::paint(page->list());
        state.SetIterationTime(double(threadCpuNs() - cpu0) / 1e9);
    }
    state.counters["loaded"] = double(page->messages().size());
}
BENCHMARK(BM_ChatPageOlder40)->UseManualTime()->Iterations(120)->Unit(benchmark::kMillisecond);

// Frame times while scrolling from the newest to the oldest of 5,000 loaded
// messages and back, 90 px a frame.
void BM_ChatScroll5000(benchmark::State& state) {
    ChatWorld& w = chatWorld();
    if (!w.ok) return state.SkipWithError("stand-in core not available");
    auto host = w.host();
    ChatPage* page = w.open(host.get());
    w.pumpUntil([&] { return !page->firstLoad(); });
    while (page->messages().size() < 5000) w.run(page->_loadMore(100));
    auto* list = page->list();
    std::vector<double> frames;
    for (auto _ : state) {
        frames.clear();
        for (int dir : {1, -1}) {
            for (int step = 0; step < 4000; ++step) {
                QElapsedTimer t;
                t.start();
                list->setOffset(list->offset() + dir * 90);
                list->viewport()->repaint();
                frames.push_back(double(t.nsecsElapsed()) / 1e6);
                if ((dir > 0 && list->offset() >= list->maxOffset()) || (dir < 0 && list->offset() == 0)) break;
            }
        }
    }
    std::sort(frames.begin(), frames.end());
    state.counters["frames"] = double(frames.size());
    state.counters["p99_ms"] = frames[size_t(double(frames.size()) * 0.99)];
    state.counters["max_ms"] = frames.back();
    state.counters["layouts"] = list->layoutsHeld();
}
BENCHMARK(BM_ChatScroll5000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Resident memory after opening, then after paging and scrolling through
// 20,000 messages and back to the newest.
void BM_ChatScrollMemory(benchmark::State& state) {
    ChatWorld& w = chatWorld();
    if (!w.ok) return state.SkipWithError("stand-in core not available");
    for (auto _ : state) {
        auto host = w.host();
        ChatPage* page = w.open(host.get());
        w.pumpUntil([&] { return !page->firstLoad(); });
        ChatWorld::paint(page);
        const long opened = rssKb();
        auto* list = page->list();
        while (page->messages().size() < 20000) {
            list->setOffset(list->maxOffset());
            list->viewport()->repaint();
            w.run(page->_loadMore(100));
        }
        for (int off = list->maxOffset(); off > 0; off -= 400) {
            list->setOffset(off);
            list->viewport()->repaint();
        }
        list->setOffset(0);
        list->viewport()->repaint();
        const long after = rssKb();
        state.counters["rss_open_mb"] = double(opened) / 1024;
        state.counters["rss_after_mb"] = double(after) / 1024;
        state.counters["ratio"] = double(after) / double(opened);
        state.counters["layouts"] = list->layoutsHeld();
    }
}
BENCHMARK(BM_ChatScrollMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
