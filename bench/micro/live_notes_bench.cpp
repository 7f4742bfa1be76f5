// Live notes: the delta algebra, the OT client's receive, the event framing,
// and the back end accepting an edit and fanning it out to 20 live streams.
#include "backend/program/local_server.h"
#include "backend/notes/note_book.h"
#include "backend/notes/note_live_hub.h"
#include "backend/program/program_state.h"
#include "notes/delta/delta_algebra.h"
#include "notes/live/collab.h"
#include "notes/live/ot_client.h"
#include "notes/live/sse_parser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

using namespace fenk;
using namespace fenk::notes;

namespace {

Delta changeOf(int ops, unsigned seed) {
    std::mt19937 rng(seed);
    Delta d;
    for (int i = 0; i < ops; ++i) {
        switch (rng() % 3) {
        case 0: d.retain(1 + rng() % 5, rng() % 4 == 0 ? Json{{"bold", true}} : Json()); break;
        case 1: d.insert(QStringLiteral("word%1").arg(i), rng() % 3 == 0 ? Json{{"italic", true}} : Json()); break;
        default: d.retain(1 + rng() % 3).remove(1 + rng() % 2); break;
        }
    }
    return d;
}

void BM_LiveNotes_Transform(benchmark::State& state) {
    const Delta a = changeOf(int(state.range(0)), 1), b = changeOf(int(state.range(0)), 2);
    for (auto _ : state) benchmark::DoNotOptimize(transform(a, b, true));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LiveNotes_Transform)->Arg(3)->Arg(1000);

void BM_LiveNotes_Compose(benchmark::State& state) {
    const Delta a = changeOf(int(state.range(0)), 3), b = changeOf(int(state.range(0)), 4);
    for (auto _ : state) benchmark::DoNotOptimize(compose(a, b));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LiveNotes_Compose)->Arg(3)->Arg(1000);

// A remote operation against 20 outstanding and 20 buffered operations; p99 per call.
void BM_LiveNotes_OtReceive(benchmark::State& state) {
    OtClient ot("me");
    ot.local(changeOf(20, 5));
    ot.local(changeOf(20, 6));
    std::vector<double> us;
    QElapsedTimer t;
    for (auto _ : state) {
        const Delta remote = Delta().retain(qint64(ot.rev % 7)).insert(QStringLiteral("r"));
        t.start();
        auto r = ot.receive(ot.rev + 1, remote, "other");
        us.push_back(double(t.nsecsElapsed()) / 1000.0);
        benchmark::DoNotOptimize(r);
    }
    std::sort(us.begin(), us.end());
    if (!us.empty()) state.counters["p99_us"] = us[size_t(double(us.size() - 1) * 0.99)];
}
BENCHMARK(BM_LiveNotes_OtReceive)->Iterations(20000);

void BM_LiveNotes_SseParser(benchmark::State& state) {
    QString stream;
    const QString op = QString::fromStdString(
        Json{{"type", "op"}, {"v", 1234}, {"delta", collab::deltaToWire(changeOf(8, 7))}, {"user", "u_1"}, {"cid", "0123456789abcdef0123456789abcdef"}}
            .dump());
    while (stream.size() < 1'000'000) stream += QStringLiteral("data: ") + op + QStringLiteral("\n\n: keep-alive\n\n");
    size_t bytes = 0;
    for (auto _ : state) {
        SseParser parser;
        int events = 0;
        for (qsizetype at = 0; at < stream.size(); at += 16 * 1024) events += int(parser.add(stream.mid(at, 16 * 1024)).size());
        benchmark::DoNotOptimize(events);
        bytes += size_t(stream.size());  // one byte per character: the stream is ASCII
    }
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_LiveNotes_SseParser);

// One edit accepted and delivered to 20 open streams (raw loopback sockets);
// p95 of the time until the last stream has it.
void BM_LiveNotes_FanOut20(benchmark::State& state) {
    backend::LocalServer server;
    const Json seed = {{"users", {{{"userID", "u_a"}, {"username", "a"}, {"password", "a-pw"}}}}};
    backend::applySeed(seed, server.accounts, server.pub, server.data);
    server.loadData();
    if (!server.listen()) {
        state.SkipWithError("no port");
        return;
    }
    const QString token = server.accounts.issueTokens("u_a", "d")->imToken;
    const QString note = QString::fromStdString(
        backend::note_book::create(server, "u_a", "bench", Delta().insert("hello\n"))["id"].get<std::string>());
    std::vector<std::unique_ptr<QTcpSocket>> streams;
    std::vector<int> seen(20, 0);
    for (int i = 0; i < 20; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QHostAddress::LocalHost, server.http.port());
        s->waitForConnected(5000);
        s->write("GET /biz/notes/" + note.toUtf8() + "/live?cid=c" + QByteArray::number(i) +
                 " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token.toUtf8() + "\r\n\r\n");
        QObject::connect(s.get(), &QTcpSocket::readyRead, [sock = s.get(), &seen, i] {
            seen[size_t(i)] += int(sock->readAll().count("\"type\":\"op\""));
        });
        streams.push_back(std::move(s));
    }
    QElapsedTimer wait;
    wait.start();
    while (server.findChild<backend::NoteLiveHub*>()->openStreams(note) < 20 && wait.elapsed() < 10'000)
        QCoreApplication::processEvents();
    std::vector<double> ms;
    qint64 version = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        backend::NoteLiveHub::of(server)->accept(note, "u_a", "writer", version, Delta().insert("x"));
        ++version;
        while (std::any_of(seen.begin(), seen.end(), [&](int n) { return n < version; }) && t.elapsed() < 5'000)
            QCoreApplication::processEvents();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) state.counters["p95_ms"] = ms[size_t(double(ms.size() - 1) * 0.95)];
}
BENCHMARK(BM_LiveNotes_FanOut20)->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace
