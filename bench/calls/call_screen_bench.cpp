// The first call of a session: from the click (the call command) to the call
// screen shown, against the local back end in this process, with the media
// engine loaded from the media library as the app loads it (FENK_MEDIA=test
// sources where the machine has no devices). Each case runs in a fresh
// process of its own, since only a session's first call loads anything:
//   ahead: the app's warm-up after the first frame has run, then the click;
//   early: the click comes before the warm-up (the call awaits the same work);
// each followed by two later calls. Also prints the UI thread's longest
// stall from the click until the screen showed and until the call rang, and
// when the call rang (the screen comes first; the media load and the dial go
// on behind it).
#include "calls/call_world.h"

#include "bench/event_wait.h"
#include "media/media_kit.h"
#include "ui/calls/call_host.h"
#include "ui/calls/call_screen.h"
#include "ui/calls/call_screen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QLabel>
#include <QProcess>
#include <qcoro/qcorofuture.h>

#include <cstdio>

namespace fenk::test {
namespace {

constexpr double kGoalMs = 300;

// As the app's call wiring: the engine from the media library, its warm-up on a worker.
void wireMediaAsTheApp() {
    rtc::setEngine(nullptr);
    rtc::setEngineMaker([]() -> rtc::RtcEngine* {
        static const std::function<bool()> loopbackOnly = [] { return true; };
        try {
            using Make = rtc::RtcEngine* (*)(const std::function<bool()>*);
            return reinterpret_cast<Make>(media::mediaKitEntry("fenk_media_rtc_engine"))(&loopbackOnly);
        } catch (const std::exception& e) {
            rtc::setEngineProblem(QString::fromUtf8(e.what()));
            return nullptr;
        }
    });
    rtc::setEngineWarmer([] {
        try {
            using Warm = void (*)();
            reinterpret_cast<Warm>(media::mediaKitEntry("fenk_media_warm_calls"))();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "call_screen_bench: %s\n", e.what());
        }
    });
}

class ScreenWorld : public CallWorld {
public:
    void TestBody() override {}

    int run(bool ahead) {
        SetUp();
        if (HasFatalFailure()) return 1;
        wireMediaAsTheApp();
        CallParty* alice = party("alice", "alice-pw", "a-pc");
        CallParty* bob = party("bob", "bob-pw", "b-pc");
        alice->service->setEngine(nullptr);  // the process's engine, made by the first call
        ui::calls::CallHost host(*alice->service, new QWidget);
        host.resize(420, 720);
        host.show();
        // The app's first frame has drawn Chinese and Latin text by now: the
        // fonts' loading (100-200 ms here) is start-up's, not the call's.
        {
            QLabel firstFrame(QString::fromUtf8("\xe9\x80\x9a\xe8\xaf\x9d\xe4\xb8\xad 0:00 Zolva Bob"));
            firstFrame.grab();
        }
        bench::waitFor(50);
        if (ahead) {
            QFuture<void> warming = rtc::warmEngine();
            if (!bench::waitUntil([&] { return warming.isFinished(); }, 60'000)) return fail("warm-up");
        }
        const char* name = ahead ? "BM_CallScreenAfterWarmUp" : "BM_CallScreenBeforeWarmUp";
        for (int n = 0; n < 3; ++n) {
            // The UI thread's longest gap between two turns of its loop.
            QElapsedTimer turn;
            qint64 stall = 0;
            QTimer beat;
            beat.setTimerType(Qt::PreciseTimer);
            QObject::connect(&beat, &QTimer::timeout, [&] {
                stall = std::max(stall, turn.restart());
            });
            turn.start();
            beat.start(1);
            QElapsedTimer click;
            click.start();
            std::optional<QString> said;
            bool returned = false;
            auto calling = [&]() -> QCoro::Task<> {
                said = co_await alice->service->start(bob->userID, QStringLiteral("voice"));
                returned = true;
            };
            im_async::spawn(calling());
            const bool shown = bench::waitUntil([&] { return host.screen() && host.screen()->isVisible(); }, 60'000);
            const double ms = double(click.nsecsElapsed()) / 1e6;
            const qint64 stallToScreen = stall;
            // Behind the screen: the media loads, the microphone opens, the dial goes out.
            const bool rings = bench::waitUntil([&] { return alice->phase() == calls::CallPhase::outgoing; }, 60'000);
            const double ringMs = double(click.nsecsElapsed()) / 1e6;
            beat.stop();
            if (!bench::waitUntil([&] { return returned; }, 60'000) || said || !rings) {
                std::fprintf(stderr, "call_screen_bench: the call was refused: %s\n",
                             said ? said->toUtf8().constData() : "no answer");
                return 1;
            }
            if (!shown) return fail("call screen");
            std::printf("%s call=%s click_to_screen_ms=%.1f (goal: within %.0f) ui_stall_ms=%lld click_to_ringing_ms=%.1f "
                        "ui_stall_to_ringing_ms=%lld\n",
                        name, n == 0 ? "first" : "later", ms, kGoalMs, static_cast<long long>(stallToScreen), ringMs,
                        static_cast<long long>(stall));
            std::fflush(stdout);
            await(alice->service->hangup());
            // The end screen's close follows the call service's clock.
            clock.clock.advance(calls::CallService::kCloseMs + 100);
            if (!bench::waitUntil([&] { return !host.screen() || !host.screen()->isVisible(); }, 10'000))
                return fail("closed screen");
            if (!waitPhase(*bob, calls::CallPhase::ended) && !waitPhase(*bob, calls::CallPhase::idle))
                return fail("end at the callee");
            clock.clock.advance(calls::CallService::kCloseMs + 100);
            bench::waitFor(50);
        }
        TearDown();
        return 0;
    }

private:
    static int fail(const char* what) {
        std::fprintf(stderr, "call_screen_bench: no %s\n", what);
        return 1;
    }
};

}  // namespace
}  // namespace fenk::test

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    if (qgetenv("FENK_MEDIA").isEmpty()) qputenv("FENK_MEDIA", "test");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.contains(QStringLiteral("--ahead")) || args.contains(QStringLiteral("--early"))) {
        fenk::test::ScreenWorld world;
        return world.run(args.contains(QStringLiteral("--ahead")));
    }
    // Each case in a fresh process: a session's first call is the figure.
    int failed = 0;
    for (const char* mode : {"--ahead", "--early"}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(app.applicationFilePath(), {QString::fromLatin1(mode)});
        child.waitForFinished(-1);
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) ++failed;
    }
    return failed ? 1 : 0;
}
