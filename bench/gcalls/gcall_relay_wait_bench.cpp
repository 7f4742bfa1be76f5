// What a participant renegotiating in a loop costs everyone else: while alice
// pushes offers to the local back end's media relay with a fresh ICE user
// name each time (each one makes the relay rebuild her connection), bob asks
// for the public configuration every 10 ms; his waits, from request to reply,
// are the figure. Prints the median, the 99th percentile and the worst over
// FENK_BENCH_RELAY_SECONDS seconds (8).
#include "backend/calls/media_relay/media_relay.h"
#include "backend/calls/media_relay/webrtc_steps.h"
#include "gcalls/gcall_world.h"
#include "im/session/im_async.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace fenk::test {
namespace {

// An offer of one sound track as a device would push it.
std::string audioOffer() {
    backend::relay::ensureGstreamer();
    GstElement* webrtc = gst_element_factory_make("webrtcbin", nullptr);
    if (!webrtc) return {};
    GstElement* pipeline = gst_pipeline_new(nullptr);
    gst_bin_add(GST_BIN(pipeline), webrtc);
    gst_element_set_state(pipeline, GST_STATE_READY);
    GstCaps* caps = gst_caps_from_string("application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000");
    GstWebRTCRTPTransceiver* t = nullptr;
    g_signal_emit_by_name(webrtc, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, caps, &t);
    if (t) gst_object_unref(t);
    gst_caps_unref(caps);
    const auto offer = backend::relay::describeLocal(webrtc, true, true);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return offer.value_or(std::string());
}

// The offer with another ICE user name: the relay takes it for a new connection.
QString freshUser(const std::string& offer, int n) {
    QString text = QString::fromStdString(offer);
    const qsizetype at = text.indexOf(QLatin1String("a=ice-ufrag:"));
    if (at < 0) return text;
    const qsizetype end = text.indexOf(QLatin1Char('\r'), at);
    return text.left(at) + QStringLiteral("a=ice-ufrag:re%1").arg(n, 6, 10, QLatin1Char('0')) + text.mid(end);
}

class RelayWaitWorld : public GcallWorld {
public:
    void TestBody() override {}

    int run() {
        SetUp();
        if (HasFatalFailure()) return 1;
        backend::relay::installMediaRelay(server);
        GcallParty* alice = party("alice", "a-pc", false);
        const std::string offer = audioOffer();
        if (offer.empty()) return fail("offer (webrtcbin missing?)");
        const QString callID = QString::fromStdString(
            jsafe::text(jsafe::member(await(alice->api->start("g1", "voice")), "call"), "callID"));
        if (callID.isEmpty()) return fail("call");

        const int seconds = std::clamp(qEnvironmentVariableIntValue("FENK_BENCH_RELAY_SECONDS"), 0, 120);
        QElapsedTimer running;
        running.start();
        const qint64 until = qint64(seconds > 0 ? seconds : 8) * 1000;
        int pushes = 0;
        bool pushing = true;
        // Lives until run() returns, past the loop's end.
        auto pushLoop = [&]() -> QCoro::Task<> {
            while (running.elapsed() < until) {
                auto step = alice->api->push(callID, freshUser(offer, ++pushes), {gcalls::GcallTrack{"0", {}, "audio"}});
                try {
                    co_await std::move(step);
                } catch (...) {
                }
            }
            pushing = false;
        };
        im_async::spawn(pushLoop());

        // Bob's side: a request every 10 ms, each timed from send to reply.
        QNetworkAccessManager nam;
        std::vector<double> waits;
        int open = 0;
        QTimer asking;
        QObject::connect(&asking, &QTimer::timeout, &nam, [&] {
            if (running.elapsed() >= until) return;
            auto* timer = new QElapsedTimer;
            timer->start();
            QNetworkReply* reply = nam.get(QNetworkRequest(QUrl(server.http.origin().toString() + "/biz/config")));
            ++open;
            QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply, timer] {
                waits.push_back(double(timer->nsecsElapsed()) / 1e6);
                delete timer;
                --open;
                reply->deleteLater();
            });
        });
        asking.start(10);
        waitUntil([&] { return running.elapsed() >= until && open == 0 && !pushing; }, int(until) + 60'000);
        asking.stop();
        if (waits.empty()) return fail("reply to bob");
        std::sort(waits.begin(), waits.end());
        std::printf("BM_ConfigWhileRelayRenegotiates pushes=%d requests=%zu p50_ms=%.1f p99_ms=%.1f max_ms=%.1f "
                    "(goal: p99 within 5)\n",
                    pushes, waits.size(), waits[waits.size() / 2],
                    waits[std::min(waits.size() - 1, waits.size() * 99 / 100)], waits.back());
        TearDown();
        return 0;
    }

private:
    static int fail(const char* what) {
        std::fprintf(stderr, "gcall_relay_wait_bench: no %s\n", what);
        return 1;
    }
};

}  // namespace
}  // namespace fenk::test

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    fenk::test::RelayWaitWorld world;
    return world.run();
}
