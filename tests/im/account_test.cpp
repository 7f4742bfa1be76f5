// Sign-in, sign-out, forced sign-out and account switch.
#include "im_fixture.h"

#include <QFile>

namespace fenk::test {
namespace {

// Drives Im through account changes against a stubbed IM library and a fake back end supplied by
// ImTest. Most tests boot with saved accounts, connect, cause a change and then look at the active
// user, the connection state, the saved list and the callbacks. Calls records those callbacks:
// onSwitched when another account takes over, onSignedOut when nobody is left. Account changes
// exclude each other, which the last two tests check by holding one open on the fake clock.
struct Calls {
    std::vector<std::optional<QString>> switched, signedOut;
    void wire(Im& im) {
        im.onSwitched = [this](std::optional<QString> r) { switched.push_back(r); };
        im.onSignedOut = [this](std::optional<QString> r) { signedOut.push_back(r); };
    }
};

TEST_F(ImTest, SignOutWithAnotherSavedAccountSwitchesToIt) {
    Im& im = bootWith({account("alice"), account("bob")});
    Calls calls;
    calls.wire(im);
    await(im.connect());
    await(im.logoutCurrent(QString("bye")));
    EXPECT_EQ(im.userID.get(), QString("bob"));
    ASSERT_EQ(calls.switched.size(), 1u);
    EXPECT_EQ(calls.switched[0], QString("bye"));
    EXPECT_TRUE(calls.signedOut.empty());
    EXPECT_TRUE(im.ready.get()) << "bob connected";
    // The reason already went out through onSwitched, so nothing is kept for a later sign-in
    // screen.
    EXPECT_EQ(im.takeSignOutReason(), std::nullopt);
    EXPECT_FALSE(im.store()->find("alice")) << "the signed-out account left the saved list";
}

TEST_F(ImTest, SignOutOfTheOnlyAccountKeepsTheReasonOnceAndDeletesTheCache) {
    Im& im = bootWith({account("alice")});
    Calls calls;
    calls.wire(im);
    await(im.connect());
    // Caching even an empty list creates the file. The assertion below makes sure of that, since
    // otherwise the later check that it is gone would prove nothing.
    im.cacheMessages("si_alice_bob", {});
    const QString file = QDir(Im::documentsDir()).filePath(Im::cacheFileName("alice"));
    ASSERT_TRUE(QFile::exists(file));
    await(im.logoutCurrent(QString("gone")));
    EXPECT_FALSE(im.signedIn.get());
    EXPECT_FALSE(im.ready.get());
    EXPECT_EQ(im.conn.get(), ConnState::offline);
    EXPECT_TRUE(im.conversations.get().empty());
    EXPECT_FALSE(im.openCache());
    EXPECT_FALSE(QFile::exists(file)) << "sign-out wipes the account's cache";
    ASSERT_EQ(calls.signedOut.size(), 1u);
    EXPECT_EQ(calls.signedOut[0], QString("gone"));
    EXPECT_EQ(im.takeSignOutReason(), QString("gone"));
    // Taking the reason also clears it, so it can be shown only once.
    EXPECT_EQ(im.takeSignOutReason(), std::nullopt);
}

// Switching to the active account succeeds without doing anything. An account without an IM token,
// or one that is not saved, is refused before alice is logged out, hence no im_logout call.
TEST_F(ImTest, SwitchToActiveOrTokenlessAccountChangesNothing) {
    Session tokenless = account("carol");
    tokenless.imToken.clear();
    Im& im = bootWith({account("alice"), tokenless});
    await(im.connect());
    EXPECT_TRUE(await(im.switchAccount("alice")));
    EXPECT_FALSE(await(im.switchAccount("carol")));
    EXPECT_FALSE(await(im.switchAccount("nobody")));
    EXPECT_EQ(im.userID.get(), QString("alice"));
    EXPECT_TRUE(im.ready.get());
    EXPECT_EQ(callCount("im_logout"), 0);
}

TEST_F(ImTest, SwitchKeepsTheCacheFileAndLogsTheOtherAccountIn) {
    Im& im = bootWith({account("alice"), account("bob")});
    Calls calls;
    calls.wire(im);
    await(im.connect());
    im.cacheMessages("si_alice_bob", {});
    const QString aliceFile = QDir(Im::documentsDir()).filePath(Im::cacheFileName("alice"));
    ASSERT_TRUE(QFile::exists(aliceFile));
    EXPECT_TRUE(await(im.switchAccount("bob")));
    EXPECT_EQ(im.userID.get(), QString("bob"));
    EXPECT_TRUE(im.ready.get());
    EXPECT_EQ(calls.switched.size(), 1u);
    EXPECT_TRUE(QFile::exists(aliceFile)) << "a switch keeps the previous account's cache";
    ASSERT_TRUE(im.openCache());
    EXPECT_EQ(im.openCache()->backend().path(),
              QDir(Im::documentsDir()).filePath(Im::cacheFileName("bob")));
    const auto logins = stub().calls("im_login");
    // The first login is alice's from connect(), the second is bob's from the switch.
    ASSERT_EQ(logins.size(), 2u);
    EXPECT_EQ(logins[1]["args"]["userID"], "bob");
}

TEST_F(ImTest, SwitchBackWhenTheNewAccountsLoginIsRefused) {
    Im& im = bootWith({account("alice"), account("bob")});
    Calls calls;
    calls.wire(im);
    await(im.connect());
    // Makes the IM library refuse bob's login, so the switch has to be undone.
    stub().script("im_login", {{"errCode", 1505}, {"errMsg", "token expired"}});
    EXPECT_FALSE(await(im.switchAccount("bob")));
    EXPECT_EQ(im.userID.get(), QString("alice"));
    // One call for the move to bob and one for the return to alice. Nobody is reported as signed
    // out, because an account is active in the end.
    EXPECT_EQ(calls.switched.size(), 2u);
    EXPECT_TRUE(calls.signedOut.empty());
    const auto bob = im.store()->find("bob");
    ASSERT_TRUE(bob) << "bob stays saved, without tokens";
    // With the tokens blanked, bob counts as an account that cannot be switched to until he signs
    // in again.
    EXPECT_TRUE(bob->imToken.isEmpty());
    EXPECT_TRUE(bob->chatToken.isEmpty());
    // Alice's renewed login may still be running when switchAccount returns, so the test waits for
    // it.
    ASSERT_TRUE(waitUntil([&] { return im.ready.get(); })) << "alice logs in again";
    EXPECT_EQ(stub().calls("im_login").back()["args"]["userID"], "alice");
}

TEST_F(ImTest, SignInOverAnActiveAccountSwitchesBeforeConnecting) {
    Im& im = bootWith({account("alice")});
    Calls calls;
    calls.wire(im);
    await(im.connect());
    // Starts as true so that the check below also fails if the callback never runs.
    bool readyAtSwitch = true;
    im.onSwitched = [&](std::optional<QString> r) {
        calls.switched.push_back(r);
        readyAtSwitch = im.ready.get();
    };
    await(im.signIn({.userID = "dave", .imToken = "t-d", .chatToken = "c-d"}, "  dave@x.org "));
    EXPECT_EQ(im.userID.get(), QString("dave"));
    ASSERT_EQ(calls.switched.size(), 1u);
    EXPECT_EQ(calls.switched[0], std::nullopt);
    EXPECT_FALSE(readyAtSwitch) << "switched is told before the new login";
    EXPECT_TRUE(im.ready.get());
    // The new account is first in the list and alice stays saved behind it. The typed account name
    // is stored without its surrounding spaces.
    const auto saved = im.store()->savedAccounts();
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[0].userID, "dave");
    EXPECT_EQ(saved[0].account, "dave@x.org");
}

TEST_F(ImTest, ForcedSignOutUsesTheAnnouncedReason) {
    Im& im = bootWith({account("alice")});
    Calls calls;
    calls.wire(im);
    await(im.connect());
    // The reason is left with Im beforehand, and the kick that arrives later picks it up in place
    // of a general one.
    im.expectSignOut("changePassword.done");
    stub().emitEvent("conn", 3, "");  // kicked offline
    ASSERT_TRUE(waitUntil([&] { return !calls.signedOut.empty(); }));
    EXPECT_EQ(calls.signedOut[0], QString("changePassword.done"));
}

TEST_F(ImTest, RemoteSignOutNoticeNamingThisDeviceSignsOut) {
    Im& im = bootWith({account("alice")});
    Calls calls;
    calls.wire(im);
    await(im.connect());
    const std::string device = im.store()->deviceID().toStdString();
    // Other devices only: nothing happens.
    Json others = {{"key", "tavro.session"}, {"data", {{"deviceIDs", {"other-1", "other-2"}}}}};
    // This notice carries its fields at the top level, while the one below wraps them as text in
    // "detail". One matching id in the list is enough to sign out.
    stub().emitEvent("customBusiness", 45, others.dump());
    settle();
    EXPECT_TRUE(im.signedIn.get());
    // This device, carried as text in "detail".
    Json mine = {{"key", "tavro.session"}, {"data", {{"deviceIDs", {"other-1", device}}}}};
    stub().emitEvent("customBusiness", 45, Json{{"detail", mine.dump()}}.dump());
    ASSERT_TRUE(waitUntil([&] { return !calls.signedOut.empty(); }));
    EXPECT_EQ(calls.signedOut[0], i18n::t("im.app.loggedOutElsewhere"));
    EXPECT_FALSE(im.signedIn.get());
}

TEST_F(ImTest, RevokedSessionFoundByTheCheckSignsOut) {
    // The reply has to be in place before connect(), since the session check that follows asks for
    // it.
    backend.server.replyJson("GET", "/biz/me/session", {{"revoked", true}});
    Im& im = bootWith({account("alice")});
    Calls calls;
    calls.wire(im);
    await(im.connect());
    ASSERT_TRUE(waitUntil([&] { return !calls.signedOut.empty(); }));
    EXPECT_EQ(calls.signedOut[0], i18n::t("im.app.loggedOutElsewhere"));
    const QString asked = "/biz/me/session?deviceID=" + im.store()->deviceID();
    EXPECT_TRUE(std::any_of(backend.server.requests().begin(), backend.server.requests().end(),
                            [&](const auto& r) { return r.target == asked.toUtf8(); }));
}

TEST_F(ImTest, ForgetLockSignsOutEveryAccountThenRemovesTheLock) {
    Im& im = bootWith({account("alice"), account("bob")});
    Calls calls;
    calls.wire(im);
    bool lockRemoved = false;
    // Starts as true, so the test fails unless the hook runs and finds nobody signed in. The lock
    // must stay until the last account has gone.
    bool signedInAtRemoval = true;
    im.hooks.removeAppLock = [&]() -> QCoro::Task<> {
        lockRemoved = true;
        signedInAtRemoval = im.signedIn.get();
        co_return;
    };
    await(im.connect());
    await(im.forgetLockAndSignOut());
    EXPECT_TRUE(lockRemoved);
    EXPECT_FALSE(signedInAtRemoval);
    // Unlike a plain sign-out, this does not move on to bob: both accounts are forgotten and one
    // sign-out without a reason is reported.
    EXPECT_TRUE(im.store()->savedAccounts().isEmpty());
    ASSERT_EQ(calls.signedOut.size(), 1u);
    EXPECT_EQ(calls.signedOut[0], std::nullopt);
}

TEST_F(ImTest, ForgetLockDuringAnotherChangeWaitsForIt) {
    Im& im = bootWith({account("alice"), account("bob")});
    bool lockRemoved = false;
    bool signedInAtRemoval = true;
    im.hooks.removeAppLock = [&]() -> QCoro::Task<> {
        lockRemoved = true;
        signedInAtRemoval = im.signedIn.get();
        co_return;
    };
    // The call-service step of a sign-out takes 5 s here, keeping the change busy.
    im.hooks.callPushAttach = []() -> QCoro::Task<> { co_await Clock::I().delay(5000); };
    await(im.connect());
    // share() lets the sign-out run while the test goes on. It stops in the delayed hook, so Im
    // stays busy until the clock moves.
    auto out = im_async::share(im.logoutCurrent());
    ASSERT_TRUE(im.busy());
    auto forgetting = im_async::share(im.forgetLockAndSignOut());
    settle();
    EXPECT_FALSE(lockRemoved) << "not while the other change runs";
    // Releases the first change, which leaves bob as the next account. Only then does the waiting
    // call run and forget him as well.
    clock.clock.advance(5000);
    await(im_async::join<void>(out));
    await(im_async::join<void>(forgetting));
    EXPECT_TRUE(lockRemoved);
    EXPECT_FALSE(signedInAtRemoval);
    EXPECT_FALSE(im.signedIn.get()) << "bob was forgotten, so nobody is left";
}

TEST_F(ImTest, SignInWhileAnotherChangeRunsDoesNothing) {
    Im& im = bootWith({account("alice")});
    im.hooks.callPushAttach = []() -> QCoro::Task<> { co_await Clock::I().delay(5000); };
    await(im.connect());
    auto out = im_async::share(im.logoutCurrent());
    ASSERT_TRUE(im.busy());
    // Returns although the clock has not moved, so a sign-in during another change is dropped, not
    // queued as forgetLockAndSignOut is. Hence zed is never saved.
    await(im.signIn({.userID = "zed", .imToken = "t-z"}, "zed"));
    clock.clock.advance(5000);
    await(im_async::join<void>(out));
    EXPECT_FALSE(im.store()->find("zed"));
    EXPECT_FALSE(im.signedIn.get());
}

}  // namespace
}  // namespace fenk::test
