// Boot, connect and login with back-off and time-outs, against the stand-in core.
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

TEST_F(ImTest, TwoConnectsGiveOneLoginAndBothWait) {
    Im& im = bootWith({account("alice")});
    EXPECT_TRUE(im.signedIn.get());
    EXPECT_EQ(im.userID.get(), QString("alice"));
    // Both connects are started before either is awaited, so the second finds the first under way
    // and must join it. The account already counted as signed in after boot: signedIn tells that
    // an account is there, ready that the login is through.
    auto first = im_async::share(im.connect());
    auto second = im_async::share(im.connect());
    await(im_async::join<void>(first));
    await(im_async::join<void>(second));
    EXPECT_EQ(callCount("im_login"), 1);
    EXPECT_TRUE(im.ready.get());
    ASSERT_TRUE(im.selfInfo.get());
    EXPECT_EQ(im.selfInfo.get()->userID(), "alice");
    EXPECT_EQ(im.conn.get(), ConnState::connected);
    const auto init = stub().calls("init_sdk");
    ASSERT_EQ(init.size(), 1u);
    // The arguments hold the config as JSON text, so it has to be parsed once more before its
    // fields can be read.
    const Json config = Json::parse(init[0]["args"]["config"].get<std::string>());
    EXPECT_EQ(config["platformID"], 3);
    EXPECT_EQ(config["apiAddr"], (backend.base() + "/im-api").toStdString());
    EXPECT_EQ(config["logLevel"], 3);
}

TEST_F(ImTest, AlreadyLoggedInSkipsTheCoreLoginButReloadsTheRest) {
    Im& im = bootWith({account("alice")});
    await(im.connect());
    settle();
    // Counted after settle(), so that late reads of the first connect are not taken for reads of
    // the second.
    const int selfReads = callCount("get_self_user_info");
    const int listReads = callCount("get_all_conversation_list");
    await(im.connect());  // the app came back to the screen: status 3
    EXPECT_EQ(callCount("im_login"), 1);
    EXPECT_EQ(callCount("get_self_user_info"), selfReads) << "own profile is already known";
    EXPECT_GT(callCount("get_all_conversation_list"), listReads);
    EXPECT_TRUE(im.ready.get());
}

TEST_F(ImTest, AuthErrorPatternMatchesWholeNumbersOnly) {
    // A code counts only with no digit on either side: 115030 holds 1503 and 10006789 holds 10006,
    // yet neither matches. A neighbour of a listed code, such as 1508 beside 1507, does not count
    // either.
    const std::vector<std::pair<QString, bool>> cases = {
        {"1503: token invalid", true},
        {"err 10006 kicked", true},
        {"1501", true},
        {"1507:x", true},
        {"1508: other", false},
        {"115030: long", false},
        {"10006789", false},
        {"11503", false},
        {"network down", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Im::isAuthError(text), expected) << text.toStdString();
}

TEST_F(ImTest, RefusedTokenSignsOutWithSessionExpired) {
    Im& im = bootWith({account("alice")});
    std::optional<QString> reason;
    // A flag apart from the reason, as the reason is optional: an empty one could not tell a
    // sign-out without a reason from no sign-out at all.
    bool signedOut = false;
    im.onSignedOut = [&](std::optional<QString> r) {
        signedOut = true;
        reason = r;
    };
    stub().script("im_login", {{"errCode", 1503}, {"errMsg", "token invalid"}});
    await(im.connect());
    EXPECT_TRUE(signedOut);
    EXPECT_EQ(reason, i18n::t("im.app.sessionExpired"));
    EXPECT_FALSE(im.signedIn.get());
    EXPECT_FALSE(im.session());
    EXPECT_EQ(im.takeSignOutReason(), reason);
    EXPECT_EQ(im.takeSignOutReason(), std::nullopt);
}

TEST_F(ImTest, OrdinaryFailuresRetryWithDoublingDelaysResetBySuccess) {
    Im& im = bootWith({account("alice")});
    // After 32 s doubling would give 64, which is capped at 60. One failure is scripted for the
    // first connect and one for each of the seven retries, eight in all, so the ninth login finds
    // no script left and succeeds.
    const std::vector<int> delays = {2, 4, 8, 16, 32, 60, 60};
    for (size_t i = 0; i < delays.size() + 1; ++i)
        stub().script("im_login", {{"errCode", 10002}, {"errMsg", "server busy"}});
    await(im.connect());
    EXPECT_EQ(im.conn.get(), ConnState::failed);
    EXPECT_TRUE(im.signedIn.get()) << "an ordinary failure keeps the account";
    int logins = 1;
    for (size_t i = 0; i < delays.size(); ++i) {
        // Stopping 1 ms short and then stepping over the edge pins each delay from both sides.
        clock.clock.advance(delays[i] * 1000 - 1);
        settle();
        EXPECT_EQ(callCount("im_login"), logins) << "retry " << i << " came early";
        clock.clock.advance(1);
        ++logins;
        ASSERT_TRUE(waitUntil([&] { return callCount("im_login") == logins; }))
            << "retry " << i << " after " << delays[i] << " s";
        // The next delay starts with this failure, so the clock must not move before it has
        // arrived.
        ASSERT_TRUE(waitUntil([&] { return im.conn.get() == ConnState::failed; }));
    }
    // The next try succeeds; the delay starts at 2 s again.
    clock.clock.advance(60'000);
    ASSERT_TRUE(waitUntil([&] { return im.ready.get(); }));
    EXPECT_EQ(im.retrySeconds(), 2);
}

TEST_F(ImTest, SessionCallsTimeOutAfterTwentySeconds) {
    Im& im = bootWith({account("alice")});
    stub().script("im_login", {{"silent", true}});
    auto connecting = im_async::share(im.connect());
    settle();
    EXPECT_EQ(im.conn.get(), ConnState::connecting);
    clock.clock.advance(19'999);
    settle();
    EXPECT_FALSE(connecting->done);
    clock.clock.advance(1);
    await(im_async::join<void>(connecting));
    EXPECT_EQ(im.conn.get(), ConnState::failed);
    EXPECT_FALSE(im.ready.get());
    EXPECT_TRUE(im.signedIn.get());
    // The value is the delay after the one now waiting: 2 s is in use, so it already reads 4. A
    // success puts it back to 2.
    EXPECT_EQ(im.retrySeconds(), 4) << "a retry is scheduled in 2 s";
}

TEST_F(ImTest, OwnProfileAndCoreLogoutAlsoTimeOutAfterTwentySeconds) {
    {
        // The block ends the reference early, as the second bootWith() destroys the Im it points
        // to. The client stays, and with it the core's login, so im_login is still counted once at
        // the end.
        Im& first = bootWith({account("alice")});
        await(first.connect());
        drain();
    }
    // Started again while the core is still logged in: only the own profile is read.
    Im& im = bootWith({account("alice")});
    stub().script("get_self_user_info", {{"silent", true}});
    auto connecting = im_async::share(im.connect());
    settle();
    clock.clock.advance(19'999);
    settle();
    EXPECT_FALSE(connecting->done);
    clock.clock.advance(1);
    await(im_async::join<void>(connecting));
    EXPECT_EQ(im.conn.get(), ConnState::failed);
    EXPECT_FALSE(im.ready.get());
    EXPECT_EQ(callCount("im_login"), 1);
    // The next try reads it; then a core logout that never answers holds a
    // sign-out for 20 s only.
    await(im.connect());
    ASSERT_TRUE(im.ready.get());
    stub().script("im_logout", {{"silent", true}});
    // The core's answer is waited for but not needed: the account stays signed in during the 20 s
    // and is signed out when they are over.
    auto out = im_async::share(im.logoutCurrent());
    settle();
    clock.clock.advance(19'999);
    settle();
    EXPECT_FALSE(out->done);
    EXPECT_TRUE(im.signedIn.get());
    clock.clock.advance(1);
    await(im_async::join<void>(out));
    EXPECT_FALSE(im.signedIn.get());
}

TEST_F(ImTest, InitFailureIsAnOrdinaryFailureAndInitRunsAgain) {
    Im& im = bootWith({account("alice")});
    stub().script("init_sdk", {{"errCode", 1}});
    await(im.connect());
    EXPECT_EQ(im.conn.get(), ConnState::failed);
    EXPECT_EQ(callCount("im_login"), 0);
    // The first retry delay is 2 s. Only one failure is scripted, so the second init goes through
    // and the login can follow.
    clock.clock.advance(2000);
    ASSERT_TRUE(waitUntil([&] { return im.ready.get(); }));
    EXPECT_EQ(callCount("init_sdk"), 2);
}

TEST_F(ImTest, OnlineStartsFalseWhateverTheConnectionShows) {
    Im& im = bootWith({account("alice")});
    await(im.connect());
    ASSERT_EQ(im.conn.get(), ConnState::connected);
    EXPECT_FALSE(im.online().get()) << "made while connected: false until the state changes";
    // The state is set directly, with no core event. Syncing already counts as online, failed does
    // not.
    im.conn.set(ConnState::syncing);
    EXPECT_TRUE(im.online().get());
    im.conn.set(ConnState::failed);
    EXPECT_FALSE(im.online().get());
}

TEST_F(ImTest, ConnectionEventsDriveTheState) {
    Im& im = bootWith({account("alice")});
    await(im.connect());
    settle();  // the login's own connection events have all arrived
    struct Case {
        const char* listener;
        int event;
        ConnState expected;
    };
    // Starting from connected, each case expects a state other than the one before it, so a wait
    // can't be met by what was there already.
    const std::vector<Case> cases = {
        {"conversation", 25, ConnState::syncing}, {"conversation", 28, ConnState::connected},
        {"conn", 0, ConnState::connecting},       {"conn", 2, ConnState::failed},
        {"conn", 1, ConnState::connected},
    };
    for (const auto& c : cases) {
        stub().emitEvent(c.listener, c.event,
                         c.event == 2 ? R"({"errCode":1,"errMsg":"x"})" : "{}");
        EXPECT_TRUE(waitUntil([&] { return im.conn.get() == c.expected; }))
            << c.listener << " " << c.event;
    }
}

}  // namespace
}  // namespace fenk::test
