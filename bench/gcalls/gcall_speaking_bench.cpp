// How long after someone starts to speak their tile shows the speaking
// border: two members of a group in a call through the local back end's
// media relay, each with the real GStreamer engine and a test tone. Bob
// mutes, waits until Alice's screen has dropped his border, then unmutes
// (his tone starts); the time runs until Alice's call screen has laid out
// and painted his tile with the border. The service samples levels every
// 300 ms and keeps a speaker for 600 ms, as in the app. Prints the median,
// the 95th percentile and the worst of FENK_BENCH_SPEAK_RUNS turns (12).
#include "backend/calls/media_relay/media_relay.h"
#include "calls/gst/gst_engine.h"
#include "calls/gst/gst_relay_engine.h"
#include "gcalls/gcall_world.h"
#include "ui/gcalls/gcall_grid_view.h"
#include "ui/gcalls/gcall_screen.h"
#include "ui/gcalls/gcall_tiles.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

namespace fenk::test {
namespace {

constexpr int kMediaDeadlineMs = 120'000;

class SpeakingWorld : public GcallWorld {
public:
    SpeakingWorld() { config = Json{{"gcallMaxPeople", 4}, {"gcallMaxVideo", 4}}; }
    void TestBody() override {}

    // Pumps events with the shared clock following real time; false after the deadline.
    bool pump(const std::function<bool()>& done, int deadlineMs = kMediaDeadlineMs) {
        QElapsedTimer t;
        t.start();
        qint64 last = 0;
        while (!done()) {
            if (t.elapsed() > deadlineMs) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const qint64 now = t.elapsed();
            if (now > last) clock.clock.advance(now - last);
            last = now;
        }
        return true;
    }

    int run() {
        SetUp();
        if (HasFatalFailure()) return 1;
        backend::relay::installMediaRelay(server);
        std::vector<std::unique_ptr<rtc::gst::GstRelayEngine>> engines;
        std::vector<GcallParty*> parties;
        const std::pair<const char*, double> members[] = {{"alice", 440}, {"bob", 700}};
        for (const auto& [user, tone] : members) {
            rtc::gst::MediaOptions o;
            o.testSources = true;
            o.toneHz = tone;
            o.loopbackOnly = [] { return true; };
            engines.push_back(std::make_unique<rtc::gst::GstRelayEngine>(o));
            GcallParty* p = party(user, (std::string(user) + "-pc").c_str());
            p->media = engines.back().get();
            p->newService();
            parties.push_back(p);
        }
        GcallParty& alice = *parties[0];
        GcallParty& bob = *parties[1];
        if (await(alice.service->start("g1", "voice", std::nullopt, QString()), kMediaDeadlineMs)) return fail("start");
        if (!pump([&] { return bob.phase() == gcalls::GcallPhase::incoming; })) return fail("ring");
        if (await(bob.service->accept(), kMediaDeadlineMs)) return fail("accept");

        // Alice's call screen, refreshed at every change of her service as the host does.
        ui::gcalls::GcallScreen screen(
            *alice.service, [](const QString&) { return QImage(); }, [](const QString&) { return false; },
            [](QCoro::Task<std::optional<QString>>) {});
        screen.resize(1100, 760);
        screen.show();
        QObject::connect(alice.service.get(), &gcalls::GcallService::changed, &screen,
                         [&screen] { screen.refresh(); });
        screen.refresh();
        const auto bordered = [&] {
            for (const auto& t : screen.grid()->model().tiles)
                if (t.uid == bob.userID) return t.speaking;
            return false;
        };
        if (!pump(bordered)) return fail("bob's first sound");

        const int runs = std::clamp(qEnvironmentVariableIntValue("FENK_BENCH_SPEAK_RUNS"), 0, 200);
        std::vector<double> ms;
        for (int i = 0; i < (runs > 0 ? runs : 12); ++i) {
            await(bob.service->toggleMute(), kMediaDeadlineMs);
            if (!pump([&] { return !bordered(); })) return fail("the border going after a mute");
            pump([] { return false; }, 500);  // silence settles
            QElapsedTimer t;
            t.start();
            await(bob.service->toggleMute(), kMediaDeadlineMs);
            if (!pump(bordered)) return fail("the border after the tone started");
            screen.grid()->viewport()->repaint();
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        for (GcallParty* p : parties) await(p->service->leave(), kMediaDeadlineMs);
        std::sort(ms.begin(), ms.end());
        std::printf("BM_GcallSpeakingBorder runs=%zu p50_ms=%.0f p95_ms=%.0f max_ms=%.0f (goal: within 1000)\n",
                    ms.size(), ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)], ms.back());
        TearDown();
        return 0;
    }

private:
    static int fail(const char* what) {
        std::fprintf(stderr, "gcall_speaking_bench: no %s within %d s\n", what, kMediaDeadlineMs / 1000);
        return 1;
    }
};

}  // namespace
}  // namespace fenk::test

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    fenk::test::SpeakingWorld world;
    return world.run();
}
