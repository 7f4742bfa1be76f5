// Messages through the local back end's relay: two stand-in cores (alice and
// bob) linked over real loopback websockets to the program's server running
// in this process. Latency is from alice's send call to bob's "new message"
// listener event; throughput sends batches and waits for the last to arrive.
#include "backend/program/local_server.h"
#include "backend/program/program_state.h"
#include "core_peer.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using fenk::test::CorePeer;

struct RelayWorld {
    RelayWorld() {
        static int argc = 1;
        static char name[] = "fenk_bench";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        const fenk::Json seed = {
            {"users",
             {{{"userID", "u1"}, {"username", "alice"}, {"password", "a-pw"}},
              {{"userID", "u2"}, {"username", "bob"}, {"password", "b-pw"}}}}};
        fenk::backend::applySeed(seed, server.accounts, server.pub, server.data);
        server.loadData();
        if (!server.listen()) throw std::runtime_error("no loopback port");
        const QString origin = server.http.origin().toString();
        alice = std::make_unique<CorePeer>(0, dirA.path());
        bob = std::make_unique<CorePeer>(1, dirB.path());
        if (!alice->init(origin) || !bob->init(origin)) throw std::runtime_error("init failed");
        if (alice->login("u1", fenk::test::signIn(origin, "alice", "a-pw")).errCode != 0 ||
            bob->login("u2", fenk::test::signIn(origin, "bob", "b-pw")).errCode != 0)
            throw std::runtime_error("login failed");
    }

    // Pumps this thread's events (the server lives here) until bob has n messages.
    bool waitReceived(size_t n) {
        return fenk::test::waitUntil([&] { return bob->receivedCount() >= n; }, 60'000);
    }

    fenk::backend::LocalServer server;
    QTemporaryDir dirA, dirB;
    std::unique_ptr<CorePeer> alice, bob;
};

RelayWorld& relayWorld() {
    static RelayWorld* w = new RelayWorld;  // kept to the end: the cores' threads outlive main
    return *w;
}

void BM_RelayLatency(benchmark::State& state) {
    RelayWorld& w = relayWorld();
    size_t have = w.bob->receivedCount();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        w.alice->sendText("u2", "", "latency probe");
        if (!w.waitReceived(++have)) {
            state.SkipWithError("a message did not arrive");
            break;
        }
        const auto arrived = w.bob->events("advancedMsg").back().at;
        state.SetIterationTime(std::chrono::duration<double>(arrived - start).count());
    }
}
BENCHMARK(BM_RelayLatency)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_RelayThroughput(benchmark::State& state) {
    RelayWorld& w = relayWorld();
    const int batch = static_cast<int>(state.range(0));
    size_t have = w.bob->receivedCount();
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) w.alice->sendText("u2", "", "throughput " + std::to_string(i));
        have += static_cast<size_t>(batch);
        if (!w.waitReceived(have)) {
            state.SkipWithError("messages did not arrive");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_RelayThroughput)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
