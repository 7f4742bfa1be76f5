// Two users call each other through the local back end with the real media
// engine on loopback, each with its own test tone and picture: each side
// must hear the other's tone (in its recording) and see the other's picture.
// A missing GStreamer element fails the test: calls would not work either.
#include "calls/call_world.h"

#include "calls/gst/gst_engine.h"
#include "calls/gst/gst_peer.h"
#include "services/i18n.h"
#include "call_media/media_checks.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <atomic>
#include <map>
#include <string_view>

using namespace fenk;
using namespace fenk::test;
using namespace fenk::test::media_checks;
using calls::CallPhase;

namespace {

// Media runs in real time: on a loaded machine the call takes long to connect
// and to record; a wait far past that still ends a call that never carries.
constexpr int kMediaDeadlineMs = 90'000;

constexpr double kTones[] = {440, 1320};  // alice's, bob's

using Engines = std::vector<std::unique_ptr<rtc::gst::GstRtcEngine>>;

// Two engines on test sources: alice's tone and picture, then bob's; each
// side records what it hears when a recording file is given.
Engines testEngines(QSize size, const double (&tones)[2], const int (&pictures)[2],
                    const QString (&wavs)[2] = {},
                    const std::function<void(int, rtc::gst::MediaOptions&)>& tweak = {}) {
    Engines engines;
    for (int i = 0; i < 2; ++i) {
        rtc::gst::MediaOptions o;
        o.testSources = true;
        o.toneHz = tones[i];
        o.picture = pictures[i];
        o.recordTo = wavs[i];
        o.width = size.width();
        o.height = size.height();
        o.fps = 15;
        o.loopbackOnly = [] { return true; };
        if (tweak) tweak(i, o);
        engines.push_back(std::make_unique<rtc::gst::GstRtcEngine>(o));
    }
    return engines;
}


}  // namespace

// Alice and bob signed in, each on one of the engines.
class TwoEngines : public CallWorld {
protected:
    std::pair<CallParty*, CallParty*> onEngines(Engines& engines) {
        CallParty* alice = party("alice", "alice-pw", "a-pc");
        CallParty* bob = party("bob", "bob-pw", "b-pc");
        alice->media = engines[0].get();
        bob->media = engines[1].get();
        alice->newService();
        bob->newService();
        return {alice, bob};
    }
};

TEST_F(TwoEngines, EachSideHearsAndSeesTheOther) {
    ASSERT_EQ(rtc::gst::GstRtcEngine::missingElements(), QStringList());
    QTemporaryDir dir;
    const QString wavs[] = {dir.filePath("alice.wav"), dir.filePath("bob.wav")};
    Engines engines = testEngines({320, 180}, kTones, {0, 1}, wavs);
    const auto pair = onEngines(engines);
    CallParty* const alice = pair.first;
    CallParty* const bob = pair.second;
    ASSERT_NO_FATAL_FAILURE(connectCall(*alice, *bob, "video", kMediaDeadlineMs));

    // Pictures: each screen's renderer gets the other's test picture.
    CallParty* parties[] = {alice, bob};
    std::vector<QRgb> own;
    for (int i = 0; i < 2; ++i) {
        auto self = engines[i]->createRenderer();
        self->setStream(parties[i]->service->local());
        ASSERT_TRUE(waitUntil([&] { return !self->frame().isNull(); }, kMediaDeadlineMs));
        own.push_back(background(self->frame()));
    }
    EXPECT_FALSE(near(own[0], own[1]));
    for (int i = 0; i < 2; ++i) {
        auto view = engines[i]->createRenderer();
        int frames = 0;
        view->onFrame = [&] { ++frames; };
        ASSERT_TRUE(waitUntil([&] { return parties[i]->service->remote() != nullptr; }, kMediaDeadlineMs));
        view->setStream(parties[i]->service->remote());
        ASSERT_TRUE(waitUntil([&] { return frames >= 3 && !view->frame().isNull(); }, kMediaDeadlineMs)) << "side " << i;
        const QRgb seen = background(view->frame());
        EXPECT_TRUE(near(seen, own[1 - i])) << "side " << i << std::hex << ": saw " << seen << ", sent " << own[1 - i];
    }

    // Sound: two seconds of the call reach both recordings, then hang up
    // (the recordings are finished with their call).
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(waitUntil([&] { return QFileInfo(wavs[i]).size() > 48000 * 2 * 2; }, kMediaDeadlineMs))
            << "side " << i << ": " << QFileInfo(wavs[i]).size() << " bytes, audio tracks heard "
            << parties[i]->service->remote()->tracksOf("audio").size();
    await(alice->service->hangup(), kMediaDeadlineMs);
    ASSERT_TRUE(waitPhase(*bob, CallPhase::ended, kMediaDeadlineMs));
    for (int i = 0; i < 2; ++i) {
        const auto samples = heard(wavs[i]);
        ASSERT_GT(samples.size(), 24000u) << "side " << i;
        const double theirs = powerAt(samples, kTones[1 - i]), mine = powerAt(samples, kTones[i]);
        EXPECT_GT(theirs, 1000.0) << "side " << i;
        EXPECT_GT(theirs, 100 * mine) << "side " << i;
    }
}

// With no camera and output listed (this machine: the system's default ones)
// or with one of each, the speaker switch and the camera flip say they are
// not available instead of switching nothing.
TEST_F(CallWorld, SpeakerAndFlipSayNotAvailableWithOneDevice) {
    auto alice = party("alice", "alice-pw", "a-pc");
    auto bob = party("bob", "bob-pw", "b-pc");
    for (const bool listed : {false, true}) {
        SCOPED_TRACE(listed ? "one of each listed" : "none listed");
        rtc::gst::MediaOptions o;
        o.testSources = true;
        o.width = 160;
        o.height = 90;
        o.loopbackOnly = [] { return true; };
        if (listed)
            o.devices = [] {
                rtc::gst::MediaDevices d;
                d.cameras.push_back({QStringLiteral("camera"), [] {
                                         GstElement* e = gst_element_factory_make("videotestsrc", nullptr);
                                         g_object_set(e, "is-live", TRUE, nullptr);
                                         return e;
                                     }});
                d.outputs.push_back({QStringLiteral("output"), [] {
                                         GstElement* e = gst_element_factory_make("fakesink", nullptr);
                                         g_object_set(e, "sync", FALSE, nullptr);
                                         return e;
                                     }});
                return d;
            };
        rtc::gst::GstRtcEngine engine(o);
        EXPECT_EQ(engine.audioOutputs(), listed ? 1 : 0);
        alice->service->setEngine(&engine);
        alice->service->toggleSpeaker();
        EXPECT_FALSE(alice->service->speakerOn);
        EXPECT_EQ(alice->service->error, i18n::t("call.err.noSpeaker"));
        alice->service->error.clear();
        ASSERT_NO_FATAL_FAILURE(ring(*alice, *bob, "video", kMediaDeadlineMs));
        ASSERT_TRUE(alice->service->local());
        alice->service->flipCamera();
        EXPECT_EQ(alice->service->error, i18n::t("call.err.noFlip"));
        alice->service->error.clear();
        await(alice->service->hangup());
        ASSERT_TRUE(waitPhase(*bob, CallPhase::ended));
        clock.clock.advance(calls::CallService::kCloseMs);
        ASSERT_TRUE(waitPhase(*alice, CallPhase::idle));
        ASSERT_TRUE(waitPhase(*bob, CallPhase::idle));
        alice->service->setEngine(nullptr);
    }
}

namespace {

// Drops every packet that reaches the link from now on: its path from the
// peer is gone (ICE's own checks still pass, as on a path that lost only media).
void cutIncoming(GstElement* webrtcbin) {
    ASSERT_NE(webrtcbin, nullptr);
    int cut = 0;
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(webrtcbin));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        GstElementFactory* factory = gst_element_get_factory(element);
        if (factory && std::string_view(GST_OBJECT_NAME(factory)) == "nicesrc") {
            GstPad* pad = gst_element_get_static_pad(element, "src");
            gst_pad_add_probe(
                pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                [](GstPad*, GstPadProbeInfo*, gpointer) { return GST_PAD_PROBE_DROP; }, nullptr, nullptr);
            gst_object_unref(pad);
            ++cut;
        }
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    EXPECT_GT(cut, 0);
}

qint64 framesOf(const rtc::StreamPtr& stream) {
    auto* source = dynamic_cast<rtc::gst::HasFeed*>(stream.get());
    return source ? source->feed()->frames() : 0;
}

}  // namespace

// A running call loses its media path one way or both. Each side that hears
// nothing shows the call reconnecting; the caller restarts ICE on the same
// call (webrtcbin builds a fresh link), on its own failure or at the callee's
// request, and the sound and pictures come again, into the same screens and
// recordings.
struct LostPath {
    const char* name;
    bool lost[2];  // alice (the caller) hears nothing, bob (the callee) hears nothing
};

class ALostPath : public TwoEngines, public ::testing::WithParamInterface<LostPath> {};

INSTANTIATE_TEST_SUITE_P(Ways, ALostPath,
                         ::testing::Values(LostPath{"BothWays", {true, true}}, LostPath{"ToTheCalleeOnly", {false, true}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(ALostPath, RecoversOnTheSameCall) {
    const LostPath& c = GetParam();
    QTemporaryDir dir;
    const QString wavs[] = {dir.filePath("alice.wav"), dir.filePath("bob.wav")};
    Engines engines = testEngines({160, 90}, kTones, {0, 1}, wavs);
    const auto pair = onEngines(engines);
    CallParty* const alice = pair.first;
    CallParty* const bob = pair.second;
    ASSERT_NO_FATAL_FAILURE(connectCall(*alice, *bob, "video", kMediaDeadlineMs));
    CallParty* parties[] = {alice, bob};
    for (CallParty* p : parties)
        ASSERT_TRUE(waitUntil([&] { return p->service->remote() && framesOf(p->service->remote()) >= 3; }, kMediaDeadlineMs));
    const QString callID = alice->service->state().callID;
    rtc::PeerConnection* const connections[] = {alice->service->peerConnection(), bob->service->peerConnection()};
    const rtc::StreamPtr screens[] = {alice->service->remote(), bob->service->remote()};

    rtc::gst::GstPeer* peers[2] = {};
    for (int i = 0; i < 2; ++i) {
        peers[i] = dynamic_cast<rtc::gst::GstPeer*>(connections[i]);
        ASSERT_NE(peers[i], nullptr);
        ASSERT_EQ(peers[i]->links(), 1);
        if (c.lost[i]) {
            ASSERT_NO_FATAL_FAILURE(cutIncoming(peers[i]->webrtcbin()));
        }
    }
    // The watch runs on the test's clock: each of its periods passes only once
    // a side that still has its path heard something meanwhile, as it would
    // in real time.
    qint64 seen[] = {framesOf(screens[0]), framesOf(screens[1])};
    const auto watchPeriod = [&] {
        for (int i = 0; i < 2; ++i) {
            if (c.lost[i]) continue;
            ASSERT_TRUE(waitUntil([&] { return framesOf(screens[i]) > seen[i]; }, kMediaDeadlineMs)) << "side " << i;
            seen[i] = framesOf(screens[i]);
        }
        clock.clock.advance(rtc::gst::GstPeer::kWatchMs);
        processEvents();
    };
    // ICE alone would keep calling the dead path connected: the silence tells.
    const auto reconnecting = [&](int i) { return parties[i]->service->state().reconnecting; };
    bool noticed = false;
    for (int s = 0; s < 12 && !noticed; ++s) {
        ASSERT_NO_FATAL_FAILURE(watchPeriod());
        noticed = reconnecting(0) == c.lost[0] && reconnecting(1) == c.lost[1];
    }
    ASSERT_TRUE(noticed) << reconnecting(0) << reconnecting(1);
    const qint64 framesAtLoss[] = {framesOf(screens[0]), framesOf(screens[1])};
    const qint64 heardAtLoss[] = {QFileInfo(wavs[0]).size(), QFileInfo(wavs[1]).size()};
    // Long enough silence fails the path: the restart goes out.
    for (qint64 t = 0; t < rtc::gst::GstPeer::kFailedAfterMs; t += rtc::gst::GstPeer::kWatchMs)
        ASSERT_NO_FATAL_FAILURE(watchPeriod());
    for (CallParty* p : parties)
        ASSERT_TRUE(waitUntil([&] { return !p->service->state().reconnecting; }, kMediaDeadlineMs)) << p->userID.toStdString();
    // The path came back through a new link: when both sides lost it, their
    // two restarts can cross and one side takes the other's fresh
    // negotiation on the link it has, so the count is of both sides.
    EXPECT_GE(peers[0]->links() + peers[1]->links(), c.lost[0] && c.lost[1] ? 3 : 4);
    for (int i = 0; i < 2; ++i) {
        CallParty* p = parties[i];
        EXPECT_EQ(p->phase(), CallPhase::active);
        EXPECT_EQ(p->service->state().callID, callID);
        EXPECT_EQ(p->service->peerConnection(), connections[i]);
        EXPECT_EQ(p->service->remote(), screens[i]);
        EXPECT_TRUE(waitUntil([&] { return framesOf(screens[i]) >= framesAtLoss[i] + 5; }, kMediaDeadlineMs)) << "side " << i;
        EXPECT_TRUE(waitUntil([&] { return QFileInfo(wavs[i]).size() >= heardAtLoss[i] + 48000 * 2; }, kMediaDeadlineMs))
            << "side " << i;
    }
    await(alice->service->hangup(), kMediaDeadlineMs);
    ASSERT_TRUE(waitPhase(*bob, CallPhase::ended, kMediaDeadlineMs));
    // What came after the restart is the other side's tone.
    for (int i = 0; i < 2; ++i) {
        QFile f(wavs[i]);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        f.seek(heardAtLoss[i]);
        const QByteArray bytes = f.readAll();
        std::vector<qint16> samples;
        for (qsizetype k = 0; k + 1 < bytes.size(); k += 2)
            samples.push_back(qint16(quint8(bytes[k]) | (quint8(bytes[k + 1]) << 8)));
        ASSERT_GT(samples.size(), 24000u) << "side " << i;
        EXPECT_GT(powerAt(samples, kTones[1 - i]), 1000.0) << "side " << i;
        EXPECT_GT(powerAt(samples, kTones[1 - i]), 100 * powerAt(samples, kTones[i])) << "side " << i;
    }
}

namespace {

// Two test cameras (their pictures differ in background) and two outputs
// that count the samples they play.
struct TwoOfEach {
    // Each channel in the middle of background()'s steps of 32.
    static constexpr quint32 kBackgrounds[] = {0xffb01010, 0xff10b0b0};
    static constexpr QRgb kSeen[] = {qRgb(160, 0, 0), qRgb(0, 160, 160)};
    struct Played {
        std::atomic<int> n[2] = {0, 0};
        std::atomic<int>& operator[](int i) { return n[i]; }
    };
    using Counts = std::shared_ptr<Played>;
    Counts played = std::make_shared<Played>();

    static void count(GstElement* sink, GstBuffer*, GstPad*, gpointer) {
        auto* counts = static_cast<Counts*>(g_object_get_data(G_OBJECT(sink), "fenk-counts"));
        ++(**counts)[GPOINTER_TO_INT(g_object_get_data(G_OBJECT(sink), "fenk-index"))];
    }

    rtc::gst::MediaDevices operator()() const {
        rtc::gst::MediaDevices d;
        for (int i = 0; i < 2; ++i) {
            d.cameras.push_back({QStringLiteral("camera %1").arg(i), [i] {
                                     GstElement* e = gst_element_factory_make("videotestsrc", nullptr);
                                     gst_util_set_object_arg(G_OBJECT(e), "pattern", "ball");
                                     g_object_set(e, "is-live", TRUE, "background-color", guint(kBackgrounds[i]), nullptr);
                                     return e;
                                 }});
            d.outputs.push_back({QStringLiteral("output %1").arg(i), [i, counts = played] {
                                     GstElement* e = gst_element_factory_make("fakesink", nullptr);
                                     g_object_set(e, "sync", FALSE, "signal-handoffs", TRUE, nullptr);
                                     g_object_set_data_full(G_OBJECT(e), "fenk-counts", new Counts(counts),
                                                            [](gpointer c) { delete static_cast<Counts*>(c); });
                                     g_object_set_data(G_OBJECT(e), "fenk-index", GINT_TO_POINTER(i));
                                     g_signal_connect(e, "handoff", G_CALLBACK(&TwoOfEach::count), nullptr);
                                     return e;
                                 }});
        }
        return d;
    }
};

}  // namespace

// Where the machine lists two cameras and two outputs, the camera flip shows
// (and sends) the other camera's picture and the speaker switch moves the
// peer's sound to the other output and back; nothing says "not available".
TEST_F(TwoEngines, SpeakerAndFlipSwitchBetweenListedDevices) {
    TwoOfEach devices;
    Engines engines = testEngines({160, 90}, kTones, {2, 3}, {},
                                  [&](int i, rtc::gst::MediaOptions& o) { if (i == 0) o.devices = devices; });
    EXPECT_EQ(engines[0]->audioOutputs(), 2);
    const auto pair = onEngines(engines);
    CallParty* const alice = pair.first;
    CallParty* const bob = pair.second;
    ASSERT_NO_FATAL_FAILURE(connectCall(*alice, *bob, "video", kMediaDeadlineMs));
    TwoOfEach::Played& played = *devices.played;

    // The sound: the first output plays, then the other one alone, then back.
    ASSERT_TRUE(waitUntil([&] { return played[0] > 20; }, kMediaDeadlineMs));
    EXPECT_EQ(played[1], 0);
    for (const int to : {1, 0}) {
        alice->service->toggleSpeaker();
        EXPECT_EQ(alice->service->speakerOn, to == 1);
        EXPECT_EQ(alice->service->error, QString());
        const int other = 1 - to;
        ASSERT_TRUE(waitUntil([&] { return played[to] > 0 && played[other] > 0; }, kMediaDeadlineMs));
        const int start = played[to];
        ASSERT_TRUE(waitUntil([&] { return played[to] > start + 5; }, kMediaDeadlineMs)) << "to " << to;
        const int otherAt = played[other];
        ASSERT_TRUE(waitUntil([&] { return played[to] > start + 50; }, kMediaDeadlineMs)) << "to " << to;
        EXPECT_EQ(played[other], otherAt) << "to " << to;
    }

    // The picture: alice's own preview and bob's view of her change camera.
    auto own = engines[0]->createRenderer();
    own->setStream(alice->service->local());
    auto seen = engines[1]->createRenderer();
    seen->setStream(bob->service->remote());
    const auto shows = [](rtc::VideoRenderer& r, QRgb colour) {
        return !r.frame().isNull() && near(background(r.frame()), colour);
    };
    ASSERT_TRUE(waitUntil([&] { return shows(*own, TwoOfEach::kSeen[0]) && shows(*seen, TwoOfEach::kSeen[0]); },
                          kMediaDeadlineMs));
    alice->service->flipCamera();
    EXPECT_EQ(alice->service->error, QString());
    EXPECT_TRUE(waitUntil([&] { return shows(*own, TwoOfEach::kSeen[1]); }, kMediaDeadlineMs));
    EXPECT_TRUE(waitUntil([&] { return shows(*seen, TwoOfEach::kSeen[1]); }, kMediaDeadlineMs));
    await(alice->service->hangup(), kMediaDeadlineMs);
}
