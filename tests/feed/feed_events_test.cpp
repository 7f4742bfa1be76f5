// Feed analytics through the REST client to a local back end: batches after
// 10 s of clock time, chunks of 50 in order, one retry per chunk, the
// personalised flag (the privacy switch's own), flushes when the window
// leaves the screen and at quit.
#include "feed/feed_events.h"

#include "api/biz_api.h"
#include "app/feed_wiring.h"
#include "engine/app_lifecycle.h"
#include "engine/fake_clock.h"
#include "support/await.h"
#include "support/backend_fixture.h"
#include "ui/settings/settings_hooks.h"

#include <gtest/gtest.h>

using namespace fenk;
using namespace fenk::feed;
using fenk::test::await;

namespace {

class FeedEventsTest : public ::testing::Test {
protected:
    // The route plays the back end: while failures is above zero it uses one up and answers 503
    // without recording the batch. The batches list thus holds accepted chunks only, while
    // requestCount() includes the failed tries.
    void SetUp() override {
        backend.server.on("POST", "/biz/moments/feed/events", [this](const backend::HttpRequest& r) {
            const Json body = r.json();
            if (failures > 0) {
                --failures;
                return backend::HttpReply::json({{"error", "busy"}}, 503);
            }
            batches << body["events"];
            return backend::HttpReply::json({{"accepted", body["events"].size()}});
        });
        // Code that looks up the shared instance, such as the settings flag and the account
        // wiring, then acts on this fixture's object. TearDown clears it before the object is
        // destroyed.
        FeedEvents::setInstance(&events);
    }
    void TearDown() override {
        FeedEvents::setInstance(nullptr);
        AppLifecycle::I().overrideState(std::nullopt);
    }
    FeedEvents::Env env() {
        FeedEvents::Env e;
        e.send = [this](QList<Json> list) -> QCoro::Task<> {
            auto job = biz.feedEvents(std::move(list));
            co_await std::move(job);
        };
        e.loadPersonalized = [this] { return biz.feedPersonalized(); };
        return e;
    }
    // Waits for the requests the flush makes (failed ones included).
    void waitForRequests(qsizetype n) {
        // The server counts a request before the client has dealt with the reply, so the wait also
        // needs sending() to fall back to 0.
        EXPECT_TRUE(test::waitUntil([&] { return backend.server.requestCount() >= n && events.sending() == 0; }));
    }

    // Declared first so that the fake clock is in place before the sender is built and is removed
    // only after it is gone.
    ScopedFakeClock clock;
    test::LocalBackend backend;
    api::BizApi biz{[] { return QString("tok"); }, [] { return QString(); }};
    int failures = 0;
    QList<Json> batches;
    // Declared last because env() captures the fixture and its callbacks use biz.
    FeedEvents events{env()};
};

TEST_F(FeedEventsTest, OneHundredTwentyEventsGoAsFiftyFiftyTwentyAfterTenSeconds) {
    for (int i = 0; i < 120; ++i) events.add("imp", QString("n%1").arg(i), "discover", i);
    // One millisecond short of the ten seconds nothing may be sent; the advance by 1 below
    // completes them.
    clock.clock.advance(9'999);
    test::processEvents();
    EXPECT_EQ(backend.server.requestCount(), 0);
    clock.clock.advance(1);
    waitForRequests(3);
    ASSERT_EQ(batches.size(), 3);
    EXPECT_EQ(batches[0].size(), 50u);
    EXPECT_EQ(batches[1].size(), 50u);
    EXPECT_EQ(batches[2].size(), 20u);
    // The first and last ids show that the 120 events keep their order across the chunks: n0 opens
    // the first, and n119 is the twentieth of the third.
    EXPECT_EQ(batches[0][0]["p"], "n0");
    EXPECT_EQ(batches[2][19]["p"], "n119");
    // The exact text pins the key order, and shows that ms and pct are left out when they are not
    // given.
    EXPECT_EQ(batches[0][0].dump(), R"({"t":"imp","p":"n0","page":"discover","pos":0})");
}

TEST_F(FeedEventsTest, WhatIsQueuedAndHowItIsWritten) {
    events.add("imp", "", "discover", 1);  // no post id: never queued
    events.add("view", "n1", "video", 2, 1500, 90);
    events.add("done", "n1", "video");
    ASSERT_EQ(events.queued().size(), 2);
    EXPECT_EQ(events.queued()[0].dump(), R"({"t":"view","p":"n1","page":"video","pos":2,"ms":1500,"pct":90})");
    EXPECT_FALSE(events.queued()[1].contains("ms")) << "no ms given: no key";

    // The privacy switch writes the very flag the sender obeys.
    ui::settings::feedPersonalizedFlag() = false;
    EXPECT_FALSE(events.personalized);
    // With the flag off only "nope" gets through, so the queue grows from 2 to 3.
    for (const char* t : {"imp", "view", "done", "skip", "open", "nope"}) events.add(t, "n2", "discover", 0);
    ASSERT_EQ(events.queued().size(), 3);
    EXPECT_EQ(events.queued()[2]["t"], "nope");
}

TEST_F(FeedEventsTest, EachChunkIsTriedTwiceThenDropped) {
    for (int i = 0; i < 60; ++i) events.add("imp", QString("n%1").arg(i), "discover", i);
    // The 60 events make chunks of 50 and 10. The requests are 50 refused, 50 accepted and 10
    // accepted, which is three requests for two batches.
    failures = 1;  // the first chunk's first try fails: its retry goes through
    await(events.flush());
    EXPECT_EQ(backend.server.requestCount(), 3);
    ASSERT_EQ(batches.size(), 2);
    EXPECT_EQ(batches[0].size(), 50u);

    batches.clear();
    backend.server.clearRequests();
    for (int i = 0; i < 60; ++i) events.add("imp", QString("m%1").arg(i), "discover", i);
    // Now the requests are 50 refused twice and 10 accepted: again three, but only one batch. The
    // lost chunk is not put back in the queue, which is empty at the end.
    failures = 2;  // both tries of the first chunk fail: it is lost, the next still goes
    await(events.flush());
    EXPECT_EQ(backend.server.requestCount(), 3);
    ASSERT_EQ(batches.size(), 1);
    EXPECT_EQ(batches[0].size(), 10u);
    EXPECT_TRUE(events.queued().isEmpty());
}

TEST_F(FeedEventsTest, LeavingTheScreenFlushesAtOnce) {
    // Starting from Resumed gives the observer a known state to leave. The fake clock is not
    // advanced in this test, so the request at the end can come only from the change to Hidden and
    // not from the ten-second timer.
    AppLifecycle::I().overrideState(AppLifecycleState::Resumed);
    events.add("imp", "n1", "discover", 0);
    ASSERT_TRUE(events.observing());
    AppLifecycle::I().overrideState(AppLifecycleState::Inactive);
    test::processEvents();
    EXPECT_EQ(backend.server.requestCount(), 0) << "inactive still counts as on screen";
    AppLifecycle::I().overrideState(AppLifecycleState::Hidden);
    waitForRequests(1);
    ASSERT_EQ(batches.size(), 1);
}

TEST_F(FeedEventsTest, QuittingWaitsForUnsentEventsWithinItsBound) {
    for (int i = 0; i < 70; ++i) events.add("imp", QString("n%1").arg(i), "discover", i);
    // drain() blocks until the queue has been sent or the bound runs out, and its result says
    // whether all of it went. The 70 events need two requests, 50 and 20, and both must be done by
    // the time it returns.
    EXPECT_TRUE(events.drain(FeedEvents::kQuitWaitMs));
    ASSERT_EQ(batches.size(), 2) << "nothing lost at exit";
    EXPECT_EQ(batches[1].size(), 20u);
    EXPECT_TRUE(events.drain(FeedEvents::kQuitWaitMs)) << "nothing left: at once";
}

TEST_F(FeedEventsTest, SettingsLoadKeepsTheFlagOnFailure) {
    backend.server.replyJson("GET", "/biz/moments/feed/settings", {{"personalized", false}});
    await(events.loadSettings());
    EXPECT_FALSE(events.personalized);
    // The flag is false from the load before, so a failed request that reset it to the default of
    // true would be noticed.
    backend.server.replyJson("GET", "/biz/moments/feed/settings", {{"error", "down"}}, 500);
    await(events.loadSettings());
    EXPECT_FALSE(events.personalized);
    // A successful reply without the key counts as true, unlike the failed one, which changes
    // nothing.
    backend.server.replyJson("GET", "/biz/moments/feed/settings", Json::object());
    await(events.loadSettings());
    EXPECT_TRUE(events.personalized);
}

}  // namespace

namespace {

// The app's wiring: another account signing in drops what the last one queued.
TEST_F(FeedEventsTest, AnAccountSwitchDropsTheQueue) {
    Observable<std::optional<QString>> userID{QString("u1")};
    QObject context;
    app::followFeedAccount(userID, &context);
    // With the flag off only a "nope" event can be queued, so that type is used to get something
    // into the queue.
    events.personalized = false;
    events.add("nope", "n1", "discover", 0);
    ASSERT_EQ(events.queued().size(), 1);
    userID.set(QString("u2"));
    EXPECT_TRUE(events.queued().isEmpty());
    EXPECT_TRUE(events.personalized) << "unknown again until the new account's setting loads";
    // Twice the ten-second delay passes, to show that a timer started for the old account's event
    // sends nothing.
    clock.clock.advance(20'000);
    test::processEvents();
    EXPECT_EQ(backend.server.requestCount(), 0);
}

}  // namespace
