// Three members of a group in one video call through the local back end's
// media relay, each with the real GStreamer engine on loopback and its own
// test tone and picture: each must see both others' pictures and hear both
// others' tones, and the relay must have asked for key frames for them.
#include "backend/relay/media_relay.h"
#include "backend/relay/relay_call.h"
#include "call_media/media_checks.h"
#include "calls/gst/gst_engine.h"
#include "calls/gst/gst_relay_connection.h"
#include "calls/gst/gst_relay_engine.h"
#include "gcalls/gcall_world.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

namespace fenk::test {
namespace {

using gcalls::GcallPhase;
using namespace media_checks;

// Media runs in real time; a loaded machine connects slowly.
constexpr int kRelayDeadlineMs = 120'000;

class RelayCallWorld : public GcallWorld {
protected:
    RelayCallWorld() { config = Json{{"gcallMaxPeople", 8}, {"gcallMaxVideo", 8}}; }
    void SetUp() override {
        GcallWorld::SetUp();
        if (HasFatalFailure()) return;
        // As the back-end program sets it up.
        relay = &backend::relay::installMediaRelay(server);
    }
    // Waits for what the media does, the shared clock following real time
    // (pull retries and pings run on it).
    bool waitMedia(const std::function<bool()>& done) {
        QElapsedTimer t;
        t.start();
        qint64 last = 0;
        while (!done()) {
            if (t.elapsed() > kRelayDeadlineMs) return false;
            waitUntil(done, 50);
            const qint64 now = t.elapsed();
            clock.clock.advance(now - last);
            last = now;
        }
        return true;
    }
    backend::relay::MediaRelay* relay = nullptr;
};

struct Member {
    const char* user;
    const char* device;
    double tone;
    int picture;
};

TEST_F(RelayCallWorld, EachOfThreeSeesAndHearsTheOtherTwo) {
    ASSERT_EQ(rtc::gst::GstRtcEngine::missingElements(), QStringList());
    QTemporaryDir dir;
    const Member members[] = {{"alice", "a-pc", 440, 0}, {"bob", "b-pc", 700, 1}, {"carol", "c-pc", 1100, 2}};
    std::vector<std::unique_ptr<rtc::gst::GstRelayEngine>> engines;
    std::vector<GcallParty*> parties;
    for (const Member& m : members) {
        rtc::gst::MediaOptions o;
        o.testSources = true;
        o.toneHz = m.tone;
        o.picture = m.picture;
        o.recordTo = dir.filePath(QString::fromLatin1(m.user) + ".wav");
        o.width = 320;
        o.height = 180;
        o.fps = 15;
        o.loopbackOnly = [] { return true; };
        engines.push_back(std::make_unique<rtc::gst::GstRelayEngine>(o));
        GcallParty* p = party(m.user, m.device);
        p->media = engines.back().get();
        p->newService();
        parties.push_back(p);
    }
    const auto said = await(parties[0]->service->start("g1", "video", std::nullopt, QString()), kRelayDeadlineMs);
    ASSERT_FALSE(said) << said->toStdString();
    for (int i = 1; i < 3; ++i) {
        ASSERT_TRUE(waitPhase(*parties[i], GcallPhase::incoming));
        const auto answered = await(parties[i]->service->accept(), kRelayDeadlineMs);
        ASSERT_FALSE(answered) << answered->toStdString();
    }
    for (GcallParty* p : parties) ASSERT_EQ(p->phase(), GcallPhase::active);

    // Pictures, through the renderers the call screen uses: each receives
    // the other two, each in its own stream, with the sender's background.
    rtc::gst::GstRtcEngine screens;
    std::vector<QRgb> own;
    for (GcallParty* p : parties) {
        ASSERT_TRUE(waitMedia([&] { return p->service->cam && p->service->camOn; }));
        auto self = screens.createRenderer();
        self->setStream(p->service->cam);
        ASSERT_TRUE(waitMedia([&] { return !self->frame().isNull(); }));
        own.push_back(background(self->frame()));
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            if (i == j) continue;
            const QString key = parties[j]->userID + "/video";
            GcallParty* p = parties[i];
            auto view = screens.createRenderer();
            int frames = 0;
            view->onFrame = [&] { ++frames; };
            ASSERT_TRUE(waitMedia([&] {
                const auto stream = p->service->remoteStreams.value(key);
                if (stream && view->stream() != stream) view->setStream(stream);
                return frames >= 3 && !view->frame().isNull();
            })) << members[i].user << " never saw " << members[j].user;
            EXPECT_TRUE(near(background(view->frame()), own[j]))
                << members[i].user << " saw " << std::hex << background(view->frame()) << " for " << members[j].user
                << ", who sent " << own[j];
        }
    auto* media = relay->call(parties[0]->service->callID);
    ASSERT_TRUE(media);
    EXPECT_GE(media->keyFramesAsked(), 6) << "a key frame asked for each new subscriber of each picture";
    // ... and the asks reach each publisher's encoder (RTCP back through its connection).
    for (GcallParty* p : parties) {
        auto* c = dynamic_cast<rtc::gst::GstRelayConnection*>(p->service->connection());
        ASSERT_TRUE(c);
        EXPECT_TRUE(waitMedia([&] { return c->keyFramesAsked() > 0; }))
            << p->userID.toStdString() << "'s camera was never asked for a key frame";
    }

    // Sound: each records two tracks; together they hold both others' tones.
    const auto recordings = [&](int i) {
        return QDir(dir.path()).entryList({QString::fromLatin1(members[i].user) + "-*.wav"}, QDir::Files);
    };
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(waitMedia([&] {
            int full = 0;
            for (const QString& f : recordings(i)) full += QFileInfo(dir.filePath(f)).size() > 48000 * 2 * 2;
            return full >= 2;
        })) << members[i].user << " heard " << recordings(i).join(", ").toStdString();
    }
    for (GcallParty* p : parties) await(p->service->leave(), kRelayDeadlineMs);  // recordings end with their calls
    for (int i = 0; i < 3; ++i) {
        std::vector<double> powers(3, 0);
        for (const QString& f : recordings(i)) {
            const auto samples = heard(dir.filePath(f));
            for (int j = 0; j < 3; ++j) powers[j] = std::max(powers[j], powerAt(samples, members[j].tone));
        }
        for (int j = 0; j < 3; ++j) {
            if (i == j) continue;
            EXPECT_GT(powers[j], 1000.0) << members[i].user << " hearing " << members[j].user;
            EXPECT_GT(powers[j], 100 * powers[i]) << members[i].user << " hears its own tone back";
        }
    }
}

}  // namespace
}  // namespace fenk::test
