// What a participant renegotiating in a loop costs everyone else: while alice
// pushes offers to the local back end's media relay with a fresh ICE user
// name each time (each one makes the relay rebuild her connection), bob asks
// for the public configuration every 10 ms; his waits, from request to
// reply, are the figure. The back end runs on this process's main thread
// with nothing else there; alice and bob are clients on threads of their
// own. First bob alone for the same time (what the machine gives without
// the relay's work), then with alice's loop. Also prints the back end's
// longest gap between two turns of its loop. FENK_BENCH_RELAY_SECONDS sets
// each stretch (8).
#include "bench/gcalls/relay_members.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <thread>
#include <vector>

using namespace fenk;

namespace {

constexpr double kGoalMs = 5;

// The offer with another ICE user name (in each of its sections): the relay
// takes it for a new connection.
std::string freshUser(std::string offer, int n) {
    char name[32];
    std::snprintf(name, sizeof name, "a=ice-ufrag:re%06d", n);
    for (size_t at = offer.find("a=ice-ufrag:"); at != std::string::npos; at = offer.find("a=ice-ufrag:", at + 1)) {
        const size_t end = offer.find('\r', at);
        if (end == std::string::npos) break;
        offer.replace(at, end - at, name);
    }
    return offer;
}

struct Waits {
    std::vector<double> ms;
    double at(double q) const { return ms.empty() ? -1 : ms[std::min(ms.size() - 1, size_t(double(ms.size()) * q))]; }
};

// Bob's side: a request every 10 ms for the stretch, each timed from send to reply.
Waits askConfig(quint16 port, int seconds) {
    bench::Client bob(port);
    Waits w;
    if (!bob.signIn("bob")) return w;
    QElapsedTimer running;
    running.start();
    while (running.elapsed() < qint64(seconds) * 1000) {
        QElapsedTimer one;
        one.start();
        if (bob.request("GET", "/biz/config").is_null()) break;
        w.ms.push_back(double(one.nsecsElapsed()) / 1e6);
        const qint64 left = 10 - one.elapsed();
        if (left > 0) std::this_thread::sleep_for(std::chrono::milliseconds(left));
    }
    std::sort(w.ms.begin(), w.ms.end());
    return w;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    bench::RelayBackend backend;
    if (!backend.listening) return std::fprintf(stderr, "gcall_relay_wait_bench: the back end did not listen\n"), 1;
    const int env = qEnvironmentVariableIntValue("FENK_BENCH_RELAY_SECONDS");
    const int seconds = env > 0 ? std::min(env, 120) : 8;

    // The back end's loop: its longest gap between two turns, per stretch.
    QElapsedTimer turn;
    qint64 gap = 0;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] { gap = std::max(gap, turn.restart()); });

    std::atomic<bool> done = false;
    std::atomic<int> pushes = 0;
    Waits idle, busy;
    qint64 idleGap = 0, busyGap = 0;
    std::string failed;
    std::thread members([&] {
        bench::onBackend([&] { gap = 0, turn.start(), beat.start(1); });
        idle = askConfig(backend.port, seconds);
        bench::onBackend([&] { idleGap = std::exchange(gap, 0); });

        // Alice's thread: signs in, starts a call, publishes, then pushes offers until told to stop.
        enum { starting, looping, over } aliceAt = starting;
        std::mutex m;
        std::condition_variable changed;
        std::atomic<bool> pushing = true;
        std::thread aliceThread([&] {
            const auto say = [&](auto at, const char* why) {
                std::lock_guard lock(m);
                if (why) failed = why;
                aliceAt = at;
                changed.notify_all();
            };
            bench::Client alice(backend.port);
            bench::BareConnection connection(true);
            if (!alice.signIn("alice") || !connection.ok()) return say(over, "alice's connection");
            const std::string callID = jsafe::text(
                jsafe::member(alice.request("POST", "/biz/gcalls", Json{{"groupID", "g1"}, {"media", "voice"}}), "call"),
                "callID");
            if (callID.empty()) return say(over, "a call");
            if (!connection.publish(alice, callID)) return say(over, "a first push");
            const std::string text = connection.lastOffer();
            const auto mids = backend::relay::midsOf(text);
            const QByteArray path = "/biz/gcalls/" + QByteArray::fromStdString(callID) + "/push";
            say(looping, nullptr);
            while (pushing) {
                const Json body = {{"sdp", freshUser(text, ++pushes)},
                                   {"tracks", {{{"mid", mids[0]}, {"kind", "audio"}}, {{"mid", mids[1]}, {"kind", "video"}}}}};
                const Json answer = alice.request("POST", path, body);
                if (jsafe::text(answer, "sdp").empty()) {
                    std::fprintf(stderr, "gcall_relay_wait_bench: push %d refused: %s\n", pushes.load(), answer.dump().c_str());
                    break;
                }
            }
            say(over, nullptr);
        });
        {
            std::unique_lock lock(m);
            changed.wait(lock, [&] { return aliceAt != starting; });
        }
        if (failed.empty()) {
            bench::onBackend([&] { gap = 0; });
            busy = askConfig(backend.port, seconds);
            bench::onBackend([&] { busyGap = std::exchange(gap, 0); });
        }
        pushing = false;
        aliceThread.join();
        done = true;
    });
    bench::runUntil(app, done);
    members.join();
    beat.stop();
    if (!failed.empty()) return std::fprintf(stderr, "gcall_relay_wait_bench: no %s\n", failed.c_str()), 1;
    if (busy.ms.empty() || idle.ms.empty()) return std::fprintf(stderr, "gcall_relay_wait_bench: no reply to bob\n"), 1;
    std::printf("BM_ConfigWithoutRenegotiation requests=%zu p50_ms=%.1f p99_ms=%.1f max_ms=%.1f loop_gap_max_ms=%lld\n",
                idle.ms.size(), idle.at(0.5), idle.at(0.99), idle.ms.back(), static_cast<long long>(idleGap));
    std::printf("BM_ConfigWhileRelayRenegotiates pushes=%d requests=%zu p50_ms=%.1f p99_ms=%.1f max_ms=%.1f "
                "loop_gap_max_ms=%lld (goal: p99 within %.0f)\n",
                pushes.load(), busy.ms.size(), busy.at(0.5), busy.at(0.99), busy.ms.back(),
                static_cast<long long>(busyGap), kGoalMs);
    return 0;
}
