// Members coming and going in one call through the real media relay: what
// the relay gives a member's connection for others' tracks is taken again by
// later tracks, so a long call with many rejoins never fills it, and a
// picture on a section taken again is the new member's from its first frame.
#include "call_media/relay_world.h"

namespace fenk::test {
namespace {

using gcalls::GcallPhase;
using namespace media_checks;

TEST_F(RelayCallWorld, ARejoiningMemberTakesTheSameSectionsAgain) {
    GcallParty* alice = mediaParty({"alice", "a-pc", 440, 0});
    GcallParty* bob = mediaParty({"bob", "b-pc", 700, 1});
    const auto said = await(alice->service->start("g1", "video", std::nullopt, QString()), kRelayDeadlineMs);
    ASSERT_FALSE(said) << said->toStdString();
    const QString callID = alice->service->callID;
    const QString bobVideo = bob->userID + "/video";
    // Each turn gives alice two tracks of bob's (sound and picture). The
    // relay has 58 payload types per member: sections that were never taken
    // again would fill it after 29 turns; taken again, two serve every turn.
    auto* media = relay->call(callID);
    ASSERT_TRUE(media);
    for (int turn = 0; turn < 4; ++turn) {
        SCOPED_TRACE(turn);
        ASSERT_TRUE(waitMedia([&] { return bob->phase() == GcallPhase::idle || bob->phase() == GcallPhase::incoming; }));
        const auto joined = await(bob->service->join(callID, "g1", "video", std::nullopt, QString()), kRelayDeadlineMs);
        ASSERT_FALSE(joined) << joined->toStdString();
        ASSERT_TRUE(waitMedia([&] { return alice->service->remoteStreams.contains(bobVideo); }))
            << "alice never received bob's picture: " << pullsOf(*alice);
        // The sound's section may follow the picture's by a moment.
        waitMedia([&] { return media->sectionsOf(alice->userID) >= 2; });
        EXPECT_EQ(media->sectionsOf(alice->userID), 2) << "alice's sections for bob's tracks were not taken again";
        await(bob->service->leave(), kRelayDeadlineMs);
        ASSERT_TRUE(waitMedia([&] {
            return !media->participants().contains(bob->userID) && !alice->service->remoteStreams.contains(bobVideo);
        }));
    }

    // The next turn's picture is bob's, on the section his first turn opened.
    ASSERT_TRUE(waitMedia([&] { return bob->phase() == GcallPhase::idle || bob->phase() == GcallPhase::incoming; }));
    const auto joined = await(bob->service->join(callID, "g1", "video", std::nullopt, QString()), kRelayDeadlineMs);
    ASSERT_FALSE(joined) << joined->toStdString();
    const QImage sent = ownPicture(*bob);
    ASSERT_FALSE(sent.isNull());
    const QImage seen = seenOf(*alice, bob->userID);
    ASSERT_FALSE(seen.isNull()) << "alice never saw bob after his rejoins";
    EXPECT_TRUE(near(background(seen), background(sent))) << std::hex << background(seen) << " for " << background(sent);
}

// A member removed from the group loses the call's media at once: the relay
// drops their connection and serves their tracks no more, their call ends
// and the other sees their picture go.
TEST_F(RelayCallWorld, AMemberRemovedFromTheGroupLosesTheMediaAtOnce) {
    GcallParty* alice = mediaParty({"alice", "a-pc", 440, 0});
    GcallParty* bob = mediaParty({"bob", "b-pc", 700, 1});
    const auto said = await(alice->service->start("g1", "video", std::nullopt, QString()), kRelayDeadlineMs);
    ASSERT_FALSE(said) << said->toStdString();
    const QString callID = alice->service->callID;
    ASSERT_TRUE(waitMedia([&] { return bob->phase() == GcallPhase::incoming; }));
    const auto joined = await(bob->service->accept(), kRelayDeadlineMs);
    ASSERT_FALSE(joined) << joined->toStdString();
    const QString bobVideo = bob->userID + "/video";
    ASSERT_TRUE(waitMedia([&] { return alice->service->remoteStreams.contains(bobVideo); })) << pullsOf(*alice);
    auto* media = relay->call(callID);
    ASSERT_TRUE(media && media->participants().contains(bob->userID));

    const Json kicked = server.relay.groupFrame("u1", "groupKick", {{"groupID", "g1"}, {"userIDs", {"u2"}}});
    ASSERT_EQ(jsafe::integer(kicked, "errCode"), 0) << kicked.dump();
    QElapsedTimer since;
    since.start();
    ASSERT_TRUE(waitMedia([&] { return !media->participants().contains(bob->userID); }))
        << "the relay still holds bob's connection";
    RecordProperty("dropped_after_ms", int(since.elapsed()));
    EXPECT_TRUE(waitMedia([&] { return bob->phase() != GcallPhase::active; }));
    EXPECT_TRUE(waitMedia([&] { return !alice->service->remoteStreams.contains(bobVideo); }));
    const Json pulled = await(alice->api->pull(callID, {gcalls::GcallTrack{{}, bob->userID, "video"}}));
    EXPECT_EQ(jsafe::text(jsafe::list(pulled, "tracks").at(0), "error"), "not_found_track_error");
}

}  // namespace
}  // namespace fenk::test
