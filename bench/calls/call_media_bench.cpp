// Two GStreamer engines in this process call each other on loopback with
// test sources, signalled directly (no back end), and print what a user waits
// for: set-up time, the sound's latency, the longest gap in a long call, the
// CPU of 720p video per side and the UI thread's stalls while pictures come.
// FENK_BENCH_CALL_SECONDS sets the long call (60 by default).
#include "calls/gst/gst_engine.h"
#include "event_wait.h"

#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace fenk;

namespace {

// For an even count this is the upper of the two middle values: 1, 2, 3, 4 gives 3. No samples
// give NAN, which prints as nan rather than as a time.
double median(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// User plus system time of the whole process, all threads and both sides together. Only the
// difference between two readings is of use.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// One end of the call. Candidates wait in early until remoteSet says that pc has its remote
// description. The engine is declared first so that it is destroyed last, after the connection and
// streams made from it.
struct Side {
    std::unique_ptr<rtc::gst::GstRtcEngine> engine;
    rtc::StreamPtr local;
    std::unique_ptr<rtc::PeerConnection> pc;
    std::vector<rtc::IceCandidate> early;
    bool remoteSet = false;
    rtc::StreamPtr remote;
    // Blocks on the stats by running a nested event loop, so other events are handled during the
    // call. Without a connection it reads 0, the same as silence.
    double level() const { return pc ? QCoro::waitFor(pc->stats()).peerLevel : 0; }
};

rtc::gst::MediaOptions options(double tone, int picture, int width, int height, const QString& record) {
    rtc::gst::MediaOptions o;
    o.testSources = true;
    o.toneHz = tone;
    o.picture = picture;
    o.width = width;
    o.height = height;
    o.fps = 30;
    o.recordTo = record;
    o.loopbackOnly = [] { return true; };
    return o;
}

// One call: both sides open media, the first offers, the second answers.
QCoro::Task<> connect(Side& a, Side& b, bool video) {
    // Both sides are fully prepared before any description is exchanged. The onTrack handler keeps
    // a pointer to its Side, so a and b must stay in place for as long as the connections live.
    for (Side* s : {&a, &b}) {
        s->local = co_await s->engine->openMedia(video);
        s->pc = s->engine->createPeer(rtc::PeerConfig{});
        for (const auto& t : s->local->tracks()) s->pc->addTrack(t, s->local);
        s->pc->onTrack = [s](const rtc::StreamPtr& r) { s->remote = r; };
    }
    // A candidate can be found before the other side has its remote description, and until then it
    // cannot be added, so it is queued. The handler refers to the caller's Side, not to a local of
    // relay, and stays valid after connect() ends.
    auto relay = [](Side& from, Side& to) {
        from.pc->onIceCandidate = [&to](const rtc::IceCandidate& c) {
            if (to.remoteSet) QCoro::waitFor(to.pc->addIceCandidate(c));
            else to.early.push_back(c);
        };
    };
    relay(a, b);
    relay(b, a);
    auto flush = [](Side& s) -> QCoro::Task<> {
        // The flag is set before the queue is drained, so a candidate arriving during an await
        // goes straight to the connection. Taking the list out first keeps such arrivals from
        // changing the vector being looped over.
        s.remoteSet = true;
        for (auto& c : std::exchange(s.early, {})) co_await s.pc->addIceCandidate(c);
    };
    // The candidate handlers are in place by now, which matters because setting a local
    // description starts the gathering. Each side is flushed right after its remote description is
    // set.
    const auto offer = co_await a.pc->createOffer(false);
    co_await a.pc->setLocalDescription(offer);
    co_await b.pc->setRemoteDescription(offer);
    co_await flush(b);
    const auto answer = co_await b.pc->createAnswer();
    co_await b.pc->setLocalDescription(answer);
    co_await a.pc->setRemoteDescription(answer);
    // The task ends when signalling is done, which does not mean the media is connected; callers
    // wait for connected() separately.
    co_await flush(a);
}

// Returns both sides to their starting state so that the next connect() can reuse them. A
// remoteSet left true would send the next call's candidates to a connection without a description.
// The engines stay until main replaces them.
void hangUp(Side& a, Side& b) {
    for (Side* s : {&a, &b}) {
        if (s->pc) s->pc->close();
        if (s->local) s->local->stopAll();
        s->pc.reset();
        s->local.reset();
        s->early.clear();
        s->remoteSet = false;
        s->remote.reset();
    }
}

bool connected(const Side& s) {
    return s.pc && s.pc->state() == rtc::ConnectionState::connected;
}

// The longest stretch (ms) in which the recorded tone dropped below a tenth of its usual loudness.
double longestGapMs(const QString& wav) {
    QFile f(wav);
    if (!f.open(QIODevice::ReadOnly)) return NAN;
    const QByteArray bytes = f.readAll();
    const int window = 240;  // 5 ms
    std::vector<double> rms;
    // Skips a 44-byte header and the first second of sound, counted as 48,000 mono samples of 2
    // bytes. The header is not parsed, so the recording must have just this format. An incomplete
    // last window is dropped.
    for (qsizetype i = 44 + 48000 * 2; i + window * 2 <= bytes.size(); i += window * 2) {
        double sum = 0;
        for (int k = 0; k < window; ++k) {
            // Joins two little-endian bytes, and the cast to qint16 brings back the sign: FF FF
            // becomes -1.
            const auto x = qint16(quint8(bytes[i + 2 * k]) | (quint8(bytes[i + 2 * k + 1]) << 8));
            sum += double(x) * x;
        }
        rms.push_back(std::sqrt(sum / window));
    }
    if (rms.empty()) return NAN;
    // The median is hardly moved by short gaps, unlike a mean. It stands for the tone only while
    // more than half of the windows contain it; if it is 0, no window counts as a gap.
    const double usual = median(rms);
    int run = 0, longest = 0;
    for (double r : rms) {
        // With a usual loudness of 3000, windows of 3000, 100, 200 and 3000 give runs of 0, 1, 2
        // and 0, so the longest gap is 2 windows, or 10 ms.
        run = r < usual / 10 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest * 5.0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList missing = rtc::gst::GstRtcEngine::missingElements();
    if (!missing.isEmpty()) {
        std::printf("missing GStreamer elements: %s\n", qPrintable(missing.join(", ")));
        return 1;
    }
    QTemporaryDir dir;
    // Declared after dir, so the engines are gone before the directory with the recording is
    // removed.
    Side a, b;

    // 1. Set-up: from the first offer to both sides connected (voice), five times.
    std::vector<double> setup, latency;
    for (int i = 0; i < 5; ++i) {
        a.engine = std::make_unique<rtc::gst::GstRtcEngine>(options(440, 0, 320, 180, {}));
        b.engine = std::make_unique<rtc::gst::GstRtcEngine>(options(1320, 1, 320, 180, {}));
        // The clock starts once both engines exist, so making them is left out, while opening the
        // media inside connect() is counted.
        QElapsedTimer t;
        t.start();
        QCoro::waitFor(connect(a, b, false));
        if (!bench::waitUntil([&] { return connected(a) && connected(b); }, 20'000)) {
            std::printf("set-up %d: not connected within 20 s\n", i);
            return 1;
        }
        setup.push_back(double(t.elapsed()));
        // 2. Latency: silence the caller, then measure unmute -> heard by the callee.
        bench::waitUntil([&] { return b.level() > 0.05; }, 5'000);
        for (int k = 0; k < 3; ++k) {
            // Muting happens at the caller while the level is read at the callee, so the figure
            // spans the whole path. The two thresholds, 0.01 for silent and 0.05 for heard, lie
            // apart so that a faint remainder is not taken for the tone.
            for (auto& tr : a.local->tracksOf("audio")) tr->setEnabled(false);
            bench::waitUntil([&] { return b.level() < 0.01; }, 5'000);
            bench::waitFor(200);
            QElapsedTimer heard;
            heard.start();
            for (auto& tr : a.local->tracksOf("audio")) tr->setEnabled(true);
            // A try that times out adds no sample, so the count printed later can be below 15. The
            // time includes the stats queries that detect the tone.
            if (bench::waitUntil([&] { return b.level() > 0.05; }, 5'000)) latency.push_back(double(heard.elapsed()));
        }
        hangUp(a, b);
    }
    std::printf("set-up, first offer to both connected (voice): median %.0f ms (runs:", median(setup));
    for (double s : setup) std::printf(" %.0f", s);
    std::printf(")\n");
    std::printf("tone in to tone detected out (level meter, 20 ms steps): median %.0f ms over %zu\n", median(latency),
                latency.size());

    // 3. A 720p video call: CPU per side, UI thread stalls while pictures arrive, gaps in the sound.
    const int seconds = qEnvironmentVariableIsSet("FENK_BENCH_CALL_SECONDS")
                            ? std::max(5, qEnvironmentVariableIntValue("FENK_BENCH_CALL_SECONDS"))
                            : 60;
    const QString wav = dir.filePath("heard.wav");
    a.engine = std::make_unique<rtc::gst::GstRtcEngine>(options(440, 0, 1280, 720, {}));
    b.engine = std::make_unique<rtc::gst::GstRtcEngine>(options(1320, 1, 1280, 720, wav));
    QCoro::waitFor(connect(a, b, true));
    bench::waitUntil([&] { return connected(a) && connected(b); }, 20'000);
    auto viewA = a.engine->createRenderer(), viewB = b.engine->createRenderer();
    qint64 frames = 0;
    QImage last;
    // Both renderers share one counter, so the printed number of pictures is the sum of the two
    // sides.
    for (auto* v : {viewA.get(), viewB.get()}) v->onFrame = [&frames, &last, v] {
        ++frames;
        last = v->frame();  // what a paint would take
    };
    auto hasVideo = [](const Side& s) { return s.remote && !s.remote->tracksOf("video").empty(); };
    // Waits until each remote stream has a video track, since setStream() below is given that
    // stream.
    bench::waitUntil([&] { return hasVideo(a) && hasVideo(b); }, 10'000);
    viewA->setStream(a.remote);
    viewB->setStream(b.remote);
    std::vector<double> stalls;
    QElapsedTimer beat;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // A tick is due every 5 ms and only the excess counts: a gap of 12 ms is a stall of 7. The
        // first tick has no earlier one to compare with and just starts the clock.
        if (beat.isValid()) stalls.push_back(std::max(0.0, double(beat.nsecsElapsed()) / 1e6 - 5));
        beat.restart();
    });
    tick.start(5);
    // Read after the call is up and the views are attached, so set-up is not in the CPU figure.
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    bench::waitFor(seconds * 1000);
    // CPU seconds per second of wall time gives cores: 90 over 60 s is 1.5, printed as 0.75 per
    // side. The real elapsed time is used because the wait can overrun.
    const double cpu = (cpuSeconds() - cpu0) / (double(wall.elapsed()) / 1000.0);
    tick.stop();
    // The timer is already stopped, so the teardown is not counted as a stall, and the call is
    // over before the recording is read.
    hangUp(a, b);
    std::sort(stalls.begin(), stalls.end());
    const double p99 = stalls.empty() ? NAN : stalls[stalls.size() * 99 / 100];
    std::printf("720p VP8 call of %d s: CPU %.2f cores for both sides, %.2f per side; %lld pictures shown\n", seconds,
                cpu, cpu / 2, static_cast<long long>(frames));
    std::printf("UI thread stall during video: p99 %.1f ms, worst %.1f ms\n", p99, stalls.empty() ? NAN : stalls.back());
    std::printf("longest gap in the heard tone over the call: %.0f ms\n", longestGapMs(wav));
    return 0;
}
