// Boot, connect and login with back-off, against the stand-in core.
#include "im_fixture.h"

namespace fenk::test {
namespace {

TEST_F(ImTest, BootWithoutAccountConnectDoesNothing) {
    Im& im = bootWith({});
    EXPECT_FALSE(im.signedIn.get());
    await(im.connect());
    EXPECT_EQ(callCount("im_login"), 0);
    EXPECT_FALSE(im.ready.get());
}

TEST_F(ImTest, TwoConnectsGiveOneLogin) {
    Im& im = bootWith({account("alice")});
    EXPECT_TRUE(im.signedIn.get());
    EXPECT_EQ(im.userID.get(), QString("alice"));
    auto first = im_async::share(im.connect());
    auto second = im_async::share(im.connect());
    await(im_async::join<void>(first));
    await(im_async::join<void>(second));
    EXPECT_EQ(callCount("im_login"), 1);
    EXPECT_TRUE(im.ready.get());
    ASSERT_TRUE(im.selfInfo.get());
    EXPECT_EQ(im.selfInfo.get()->userID(), "alice");
    EXPECT_EQ(im.conn.get(), ConnState::connected);
}

}  // namespace
}  // namespace fenk::test
