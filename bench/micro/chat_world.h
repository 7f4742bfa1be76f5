#pragma once
// The chat benchmarks' world: alice signed in over the stand-in core with a
// conversation of 100,000 messages seeded once, a host window and frame timing.
// One world per process (the core is one library): every benchmark file that
// needs the core shares it through chatWorld().
#include "app/chat_wiring.h"
#include "api/origin.h"
#include "backend/test_server.h"
#include "goal.h"
#include "desktop/imchannel/bridging_messenger.h"
#include "desktop/imchannel/openim_channel_bridge.h"
#include "desktop/openim/openim_native.h"
#include "engine/binary_messenger.h"
#include "im/pipeline/send_setup.h"
#include "im/session/im.h"
#include "imcore/stub_control.h"
#include "services/preferences.h"
#include "services/secret_store.h"
#include "support/chat_page_peer.h"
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

namespace fenk::bench_chat {

using fenk::imsdk::ImConversation;
using fenk::imsdk::ImMessage;
using fenk::ui::chat::ChatPage;
using fenk::ui::chat::ChatPagePeer;

constexpr int kHistory = 100'000;
constexpr qint64 kT0 = 1765700000000;

inline qint64 threadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Bytes the allocator has handed out and not had back.
inline double heapInUseMb() {
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

// The process's resident size once freed memory went back to the system
// (without the trim it keeps the high-water mark of seeding and of earlier
// benchmarks, and two readings hardly differ).
inline double residentMb() {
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

inline std::string bodyOf(int n) {
    static const char* words[] = {"ok", "see you there", "the ridge trail is about fourteen km",
                                  "lunch by the lake?", "sounds good, bring the map and a thermos"};
    std::string s;
    for (int i = 0; i <= n % 5; ++i) s += std::string(words[(n + i) % 5]) + " ";
    return s + std::to_string(n);
}

// Message n of the history, between bob and alice: mostly texts, with
// pictures, quotes of the message before and links among them.
inline fenk::Json historyMessage(int n, const char* from) {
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

// What the chat asks of the back end besides the core, answered as a back
// end with nothing stored for it would. Without it the chat would ask the
// app's default origin, unreachable here, and every chat opened would leave
// its requests (and what awaits them) pending until their time-outs, into
// the figures of whatever benchmark ran next.
inline std::unique_ptr<fenk::backend::TestServer> emptyChatBackEnd() {
    auto server = std::make_unique<fenk::backend::TestServer>();
    // Thousands of pages ask it over a run: no log of them to grow.
    server->log().setKeeping(false);
    server->replyJson("GET", "/biz/me/prefs", fenk::Json::object());
    server->replyJson("GET", "/biz/msgs/scheduled", {{"scheduled", fenk::Json::array()}});
    server->replyJson("POST", "/biz/msgs/pins/query", fenk::Json::object());
    server->replyJson("POST", "/biz/msgs/reactions/query", fenk::Json::object());
    server->replyJson("POST", "/biz/msgs/edits", {{"edits", fenk::Json::object()}});
    server->replyJson("POST", "/biz/msgs/read", fenk::Json::object());
    server->replyJson("POST", "/biz/msgs/read-counts", fenk::Json::object());
    server->replyJson("GET", "/biz/link/preview", fenk::Json::object(), 404);
    return server;
}

// Alice signed in over the stand-in core, with the conversation seeded once.
struct ChatWorld {
    QTemporaryDir dir;
    // The origin a benchmark sets for itself (Origin::set) falls back to this
    // one when it resets.
    std::unique_ptr<fenk::backend::TestServer> backEnd = emptyChatBackEnd();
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
        qputenv(fenk::api::Origin::kEnvironmentVariable, backEnd->origin().toString().toUtf8());
        // What start-up gives the chat screen (which groups are channels).
        fenk::app::installChatHooks();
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
    // pumpUntil for a state that may never come: false after ms of waiting,
    // so a benchmark reports the fault instead of hanging.
    template <typename Pred>
    static bool pumpUntilWithin(Pred done, int ms) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        }
        return true;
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
        pumpUntil([&] { return !page->listState().firstLoad; });
        return page;
    }
    // Paged back until at least n messages are loaded.
    void loadAtLeast(ChatPage* page, size_t n, int pageSize = 100) {
        while (page->messages().size() < n) run(ChatPagePeer::loadOlder(page, pageSize));
    }
    static void paint(QWidget* w) {
        QImage frame(w->size(), QImage::Format_ARGB32_Premultiplied);
        w->render(&frame);
    }
};

inline ChatWorld& chatWorld() {
    static auto* w = new ChatWorld;  // the core's threads may call late
    return *w;
}

}  // namespace fenk::bench_chat
