// Three members of a group in one video call through the local back end's
// media relay, each with the real GStreamer engine on loopback and its own
// test tone and picture: each must see both others' pictures and hear both
// others' tones, and the relay must have asked for key frames for them.
#include "call_media/relay_world.h"

#include <QDir>

namespace fenk::test {
namespace {

using gcalls::GcallPhase;
using namespace media_checks;

TEST_F(RelayCallWorld, EachOfThreeSeesAndHearsTheOtherTwo) {
    ASSERT_EQ(rtc::gst::GstRtcEngine::missingElements(), QStringList());
    const Member members[] = {{"alice", "a-pc", 440, 0}, {"bob", "b-pc", 700, 1}, {"carol", "c-pc", 1100, 2}};
    std::vector<GcallParty*> parties;
    for (const Member& m : members) parties.push_back(mediaParty(m));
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
    std::vector<QRgb> own;
    for (GcallParty* p : parties) {
        const QImage mine = ownPicture(*p);
        ASSERT_FALSE(mine.isNull()) << p->userID.toStdString() << "'s camera showed nothing";
        own.push_back(background(mine));
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            if (i == j) continue;
            const QImage seen = seenOf(*parties[i], parties[j]->userID);
            ASSERT_FALSE(seen.isNull()) << members[i].user << " never saw " << members[j].user;
            EXPECT_TRUE(near(background(seen), own[j]))
                << members[i].user << " saw " << std::hex << background(seen) << " for " << members[j].user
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
    const auto recordedBy = [&](int i) {
        return QDir(recordings.path()).entryList({QString::fromLatin1(members[i].user) + "-*.wav"}, QDir::Files);
    };
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(waitMedia([&] {
            int full = 0;
            for (const QString& f : recordedBy(i)) full += QFileInfo(recordings.filePath(f)).size() > 48000 * 2 * 2;
            return full >= 2;
        })) << members[i].user << " heard " << recordedBy(i).join(", ").toStdString();
    }
    for (GcallParty* p : parties) await(p->service->leave(), kRelayDeadlineMs);  // recordings end with their calls
    for (int i = 0; i < 3; ++i) {
        std::vector<double> powers(3, 0);
        for (const QString& f : recordedBy(i)) {
            const auto samples = heard(recordings.filePath(f));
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
