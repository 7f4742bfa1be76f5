// A member turning the camera on in a call that is already running, through
// the real media relay: the push of the new track follows the renegotiations
// already done on the member's connection, and both others see the picture.
#include "call_media/relay_world.h"

namespace fenk::test {
namespace {

using gcalls::GcallPhase;
using namespace media_checks;

TEST_F(RelayCallWorld, ACameraTurnedOnAfterJoiningReachesBothOthers) {
    GcallParty* alice = mediaParty({"alice", "a-pc", 440, 0});
    GcallParty* bob = mediaParty({"bob", "b-pc", 700, 1});
    GcallParty* carol = mediaParty({"carol", "c-pc", 1100, 2});
    const auto said = await(alice->service->start("g1", "video", std::nullopt, QString()), kRelayDeadlineMs);
    ASSERT_FALSE(said) << said->toStdString();
    for (GcallParty* p : {bob, carol}) {
        ASSERT_TRUE(waitPhase(*p, GcallPhase::incoming));
        const auto answered = await(p->service->accept(), kRelayDeadlineMs);
        ASSERT_FALSE(answered) << answered->toStdString();
    }
    // carol has received both others' pictures; then her camera goes off and on.
    ASSERT_FALSE(seenOf(*carol, alice->userID).isNull());
    ASSERT_FALSE(seenOf(*carol, bob->userID).isNull());
    auto off = await(carol->service->toggleCamera(), kRelayDeadlineMs);
    ASSERT_FALSE(off);
    ASSERT_FALSE(carol->service->camOn);
    const auto on = await(carol->service->toggleCamera(), kRelayDeadlineMs);
    ASSERT_FALSE(on) << on->toStdString();
    const QImage sent = ownPicture(*carol);
    ASSERT_FALSE(sent.isNull());
    for (GcallParty* viewer : {alice, bob}) {
        const QImage seen = seenOf(*viewer, carol->userID);
        ASSERT_FALSE(seen.isNull()) << viewer->userID.toStdString() << " never saw carol";
        EXPECT_TRUE(near(background(seen), background(sent)));
    }
}

}  // namespace
}  // namespace fenk::test
