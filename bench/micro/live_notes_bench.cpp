// Live notes: the delta algebra, the OT client's receive, the event framing,
// the back end accepting an edit and fanning it out to 20 live streams, and
// the back end accepting an edit into a long note on a store on disk.
#include "backend/program/local_server.h"
#include "backend/notes/note_book.h"
#include "backend/notes/note_live_hub.h"
#include "backend/program/program_state.h"
#include "notes/delta/delta_algebra.h"
#include "notes/live/collab.h"
#include "notes/live/ot_client.h"
#include "notes/live/sse_parser.h"

#include "goal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTemporaryDir>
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

// Keystrokes applied in place to a plain note of 1M characters (one text
// run), at random places, one in three a deletion; p99 of one keystroke.
void BM_LiveNotes_Keystroke1M(benchmark::State& state) {
    Delta doc;
    doc.insert(QString(999'999, QLatin1Char('a'))).insert(QStringLiteral("\n"));
    std::mt19937 rng(11);
    std::vector<double> us;
    us.reserve(200'000);
    QElapsedTimer t;
    qint64 length = doc.length();
    for (auto _ : state) {
        const qint64 at = qint64(rng() % quint64(length - 1));  // before the last line break
        Delta change;
        change.retain(at);
        const bool deletes = rng() % 3 == 0;
        if (deletes) change.remove(1);
        else change.insert(QStringLiteral("k"));
        length += deletes ? -1 : 1;
        t.start();
        auto inverse = applyLocally(doc, change);
        us.push_back(double(t.nsecsElapsed()) / 1000.0);
        benchmark::DoNotOptimize(inverse);
    }
    std::sort(us.begin(), us.end());
    if (!us.empty()) {
        state.counters["p99_us"] = us[size_t(double(us.size() - 1) * 0.99)];
        state.counters["max_us"] = us.back();
    }
}
BENCHMARK(BM_LiveNotes_Keystroke1M)->Iterations(20000);
FENK_GOAL_AT_MOST("BM_LiveNotes_Keystroke1M", "p99_us", 20, "a keystroke into a plain 1M-character note, p99");

// One keystroke accepted into a note of range(0) KB on a store on disk, from
// the call to the commit that lets it be answered (synced to disk), one at a
// time with the event loop run between (a snapshot falls due every
// kSnapshotOps edits and runs there). range(1): 1 when the text alternates
// plain and bold sentences, 0 when it is one plain run. p95 of the whole, and
// of the accepting alone (the commit's disk sync left out).
void BM_LiveNotes_AcceptEdit(benchmark::State& state) {
    QTemporaryDir dir;
    backend::LocalServer server;
    server.store.open(dir.path());
    const Json seed = {{"users", {{{"userID", "u_a"}, {"username", "a"}, {"password", "a-pw"}}}}};
    backend::applySeed(seed, server.accounts, server.pub, server.data);
    server.loadData();
    const qint64 chars = state.range(0) * 1000 - 4000;  // room for the 3,000 edits under the length limit
    const bool rich = state.range(1) != 0;
    Delta doc;
    const QString sentence = QStringLiteral("The quick brown fox jumps over the lazy dog near the river bank. ");
    for (qint64 n = 0, k = 0; n + sentence.size() + 1 < chars; ++k) {
        doc.insert(sentence, rich && k % 2 ? Json{{"bold", true}} : Json());
        n += sentence.size();
        if (k % 8 == 7) {
            doc.insert(QStringLiteral("\n"));
            ++n;
        }
    }
    doc.insert(QStringLiteral("\n"));
    const QString note =
        QString::fromStdString(backend::note_book::create(server, "u_a", "bench", doc)["id"].get<std::string>());
    server.store.commit();
    backend::NoteLiveHub& hub = *backend::NoteLiveHub::of(server);
    std::mt19937 rng(7);
    const qint64 length = doc.length();
    std::vector<double> whole, accepting;
    qint64 version = 0;
    for (auto _ : state) {
        const qint64 at = qint64(rng() % quint64(length - 1));
        QElapsedTimer t;
        t.start();
        const auto reply = hub.accept(note, "u_a", "writer", version, Delta().retain(at).insert(QStringLiteral("x")));
        const double accepted = double(t.nsecsElapsed()) / 1e6;
        server.store.commit();
        QCoreApplication::processEvents();
        whole.push_back(double(t.nsecsElapsed()) / 1e6);
        accepting.push_back(accepted);
        if (reply.status != 200) {
            state.SkipWithError("an edit was refused");
            return;
        }
        ++version;
    }
    auto p95 = [](std::vector<double> ms) {
        std::sort(ms.begin(), ms.end());
        return ms.empty() ? 0.0 : ms[size_t(double(ms.size() - 1) * 0.95)];
    };
    state.counters["p95_ms"] = p95(whole);
    state.counters["p95_accept_ms"] = p95(accepting);
}
BENCHMARK(BM_LiveNotes_AcceptEdit)
    ->Args({10, 1})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Iterations(3000)
    ->Unit(benchmark::kMillisecond);
// The goal is the accepting's own work; p95_ms adds the commit's disk sync,
// which every stored change waits for, whatever the note's size.
FENK_GOAL_AT_MOST("BM_LiveNotes_AcceptEdit/1000/0", "p95_accept_ms", 0.5, "back end accepting an edit, 1 MB plain note, p95");
FENK_GOAL_AT_MOST("BM_LiveNotes_AcceptEdit/1000/1", "p95_accept_ms", 0.5, "back end accepting an edit, 1 MB rich note, p95");

}  // namespace
