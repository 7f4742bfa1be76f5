// The send path: messages through Outbox over the IM channel to the stand-in
// core and back as sent results, one at a time and with several in flight.
#include "desktop/imchannel/bridging_messenger.h"
#include "desktop/imchannel/openim_channel_bridge.h"
#include "desktop/openim/openim_native.h"
#include "engine/binary_messenger.h"
#include "im/pipeline/outbox.h"
#include "im/session/im_async.h"
#include "imsdk/im_manager.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>

#include <memory>

namespace {

using fenk::Outbox;
using fenk::imsdk::ImMessage;

// One logged-in IM client over the stand-in core, made once for the run.
struct OutboxWorld {
    // Stays null when an application object already exists; that one is then used and not owned
    // here.
    std::unique_ptr<QCoreApplication> app;
    QTemporaryDir dir;
    std::unique_ptr<fenk::OpenIMNative> native;
    std::unique_ptr<fenk::imchannel::BridgingMessenger> messenger;
    std::unique_ptr<fenk::imchannel::OpenIMChannelBridge> bridge;
    std::unique_ptr<fenk::imsdk::IMManager> client;
    std::unique_ptr<Outbox> outbox;
    // Becomes true as the constructor's last step. While it is false, outbox is null, so each
    // benchmark checks this before touching the world.
    bool ok = false;

    OutboxWorld() {
        // QCoreApplication keeps a reference to argc and the argv pointer for its whole life, so
        // these are static and outlast the constructor.
        static int argc = 1;
        static char name[] = "fenk_bench";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
        native = fenk::OpenIMNative::open(fenk::OpenIMNative::defaultBridgePath(),
                                          fenk::OpenIMNative::defaultCorePath());
        if (!native) return;
        messenger = std::make_unique<fenk::imchannel::BridgingMessenger>(
            fenk::BinaryMessenger::platform());
        auto* m = messenger.get();
        // The two sides point at each other: the bridge delivers events through the raw messenger
        // pointer, and the messenger gets the bridge by attach. Both must be linked before the
        // client makes its first call below.
        bridge = std::make_unique<fenk::imchannel::OpenIMChannelBridge>(
            *native, [m](const std::string& l, const fenk::Value& a) { m->deliver(l, a); });
        messenger->attach(bridge.get());
        client = std::make_unique<fenk::imsdk::IMManager>(&fenk::BinaryMessenger::I());
        fenk::imsdk::ImSdkConfig config;
        // QTemporaryDir::path() has no trailing slash, so one is added here.
        config.dataDir = (dir.path() + "/").toStdString();
        config.logFilePath = config.dataDir;
        // Initialising comes before login, and each step is pumped to its end before the next. A
        // failure returns early with ok still false.
        if (!run(client->initSDK(config))) return;
        if (!run(client->login("bench", "token"))) return;

        fenk::OutboxDeps deps;
        auto* c = client.get();
        // An absent id reaches sendMessage as an empty string.
        deps.send = [c](ImMessage msg, fenk::OutboxDeps::Id u, fenk::OutboxDeps::Id g) {
            return c->messageManager().sendMessage(msg, u.value_or("").toStdString(),
                                                   g.value_or("").toStdString());
        };
        deps.account = [] { return std::optional<QString>("bench"); };
        outbox = std::make_unique<Outbox>(std::move(deps));
        ok = true;
    }

    // Pumps events until the task ends; false when it failed.
    template <typename T>
    bool run(QCoro::Task<T> task) {
        // The shared outcome outlives the moved task and carries its done and error flags. There
        // is no time limit, so the task must end, by result or by error.
        auto state = fenk::im_async::share<T>(std::move(task));
        while (!state->done)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            5);
        return !state->error;
    }
};

OutboxWorld& outboxWorld() {
    // A setup that failed is kept too: later callers get the same world with ok false, and nothing
    // is retried.
    static OutboxWorld* w = new OutboxWorld;  // the core's threads may call late
    return *w;
}

// The number makes both the id and the time distinct: n = 3 gives "bench-3" and createTime
// 1765700000003.
ImMessage textMessage(int64_t n) {
    return ImMessage(fenk::Json{{"clientMsgID", "bench-" + std::to_string(n)},
                                {"contentType", 101},
                                {"status", 1},
                                {"createTime", 1765700000000 + n},
                                {"textElem", {{"content", "Hello there, are we still on for ten?"}}}});
}

// Shared by both benchmarks and never reset, because they use one Outbox and the library may run a
// benchmark function several times; starting again would repeat message ids.
int64_t next = 0;

// One submit at a time: the round trip of a message.
void BM_OutboxSendOneAtATime(benchmark::State& state) {
    // The first call builds the world and logs in, so it stays outside the timed loop.
    OutboxWorld& w = outboxWorld();
    if (!w.ok) {
        state.SkipWithError("stand-in core not available");
        return;
    }
    for (auto _ : state) {
        auto sending = w.outbox->submit(textMessage(++next), QString("peer"));
        if (!w.run(std::move(sending))) state.SkipWithError("send failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OutboxSendOneAtATime)->Unit(benchmark::kMicrosecond);

// A window of submits in flight together, as a burst from several chats.
void BM_OutboxSendWindow(benchmark::State& state) {
    OutboxWorld& w = outboxWorld();
    if (!w.ok) {
        state.SkipWithError("stand-in core not available");
        return;
    }
    const int window = int(state.range(0));
    for (auto _ : state) {
        // Holds every outcome of the window, so all submits are started before the first wait.
        std::vector<std::shared_ptr<fenk::im_async::Outcome<std::optional<ImMessage>>>> flights;
        flights.reserve(size_t(window));
        for (int i = 0; i < window; ++i)
            flights.push_back(fenk::im_async::share(w.outbox->submit(textMessage(++next),
                                                                     QString("peer"))));
        // Waiting in order costs nothing extra: pumping events moves all flights forward, so the
        // loop ends with the slowest one.
        for (auto& f : flights)
            while (!f->done)
                QCoreApplication::processEvents(
                    QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    // One iteration is a whole window: 100 iterations at window 8 count as 800 messages.
    state.SetItemsProcessed(state.iterations() * window);
}
// The time reported is for the full window of 8 or 64, not for one message.
BENCHMARK(BM_OutboxSendWindow)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace
