/*
 * Tests live location sharing: the tip messages and their wording, the store of shares with the
 * cards drawn from it, the reporter that uploads positions on a timer, and the one-fix request to
 * the device. Position and battery come from fakes installed through global setters, which the
 * tests clear again at the end because the fakes are locals. Time moves only when a test advances
 * the fake clock, so periods, end times and late answers can be checked to the millisecond.
 */
#include "engine/fake_clock.h"
#include "im/kinds/live_device.h"
#include "im/kinds/live_reporter.h"
#include "im/kinds/live_tips.h"
#include "kinds_fixtures.h"
#include "support/await.h"

#include <gtest/gtest.h>

using namespace fenk;
using fenk::test::customMsg;
using fenk::test::tr;

namespace {
// The viewer in these tests is "me": the default sender makes an incoming tip, and passing "me" as
// sender makes an own one.
Json tip(const Json& fields, const std::string& from = "b") {
    Json data = {{"type", "fenk.live"}};
    data.update(fields);
    return customMsg(data, from, "me");
}

struct FakeGeo : live::GeoService {
    bool enabled = true;
    live::GeoPermission perm = live::GeoPermission::granted;
    // The answer a permission request will give; it then replaces perm, as a real choice by the
    // user would.
    live::GeoPermission afterAsk = live::GeoPermission::granted;
    int asked = 0;
    LiveFix fix{52.5, 13.4, 8};
    bool serviceEnabled() override { return enabled; }
    live::GeoPermission permission() override { return perm; }
    QCoro::Task<live::GeoPermission> requestPermission() override {
        ++asked;
        perm = afterAsk;
        co_return perm;
    }
    // Answers even when enabled is false or perm is denied, so a missing fix in a test comes from
    // checks made before this call.
    QCoro::Task<std::optional<LiveFix>> currentPosition() override { co_return fix; }
};

struct FakeBattery : live::BatterySource {
    std::optional<int> value = 55;
    QCoro::Task<std::optional<int>> level() override { co_return value; }
};
}  // namespace

// A battery of 9.8 is cut to 9, not rounded to 10, and 120 minutes read as 2 hours. An unknown op
// or an empty share gives no text at all, so callers must handle an empty result.
TEST(LiveTips, ParsingAndTexts) {
    struct Case {
        const char* name;
        Json msg;
        std::optional<QString> text;
    };
    Json nameless = tip({{"op", "stop"}, {"share", "s"}});
    nameless["senderNickname"] = "";
    const std::vector<Case> cases = {
        {"unknown op", tip({{"op", "pause"}, {"share", "s"}}), std::nullopt},
        {"empty share", tip({{"op", "end"}, {"share", ""}}), std::nullopt},
        {"end", tip({{"op", "end"}, {"share", "s"}}), tr("live.tip.end")},
        {"low battery", tip({{"op", "lowbat"}, {"share", "s"}, {"battery", 9.8}}),
         tr("live.tip.lowbatOther", {{"n", 9}})},
        {"my invitation", tip({{"op", "invite"}, {"share", "s"}, {"minutes", 120}}, "me"),
         tr("live.tip.inviteMe", {{"name", "Bea"}, {"time", tr("live.dur.hours", {{"n", 2}})}})},
        {"stopped by a nameless peer", nameless,
         tr("live.tip.stopOther", {{"name", tr("im.serviceText.other")}})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(live::liveTipText(c.msg, QString("me")), c.text) << c.name;
    EXPECT_EQ(live::liveSummaryOf(tip({{"op", "invite"}, {"share", "s"}}), QString("me")),
              tr("live.tag") + ' ' + tr("live.summary.inviteOther"));
}

TEST(LiveTips, DurationsRemainingAndAge) {
    // Hours are used only when the minutes divide evenly: 120 gives 2 hours, but 90 stays in
    // minutes. Zero and a missing value both stand for a share without an end.
    const std::vector<std::pair<std::optional<qint64>, QString>> durations = {
        {90, tr("live.dur.minutes", {{"n", 90}})},
        {120, tr("live.dur.hours", {{"n", 2}})},
        {0, tr("live.dur.always")},
        {std::nullopt, tr("live.dur.always")}};
    for (const auto& [minutes, text] : durations) EXPECT_EQ(live::durationText(minutes), text);

    const qint64 now = 1'000'000'000;
    // Time left rounds up and never falls below one minute: 61 seconds give 2 minutes, and an end
    // 5 seconds in the past still gives 1.
    const std::vector<std::pair<qint64, QString>> left = {
        {61'000, tr("live.left.minutes", {{"n", 2}})},
        {60 * 60'000, tr("live.left.hours", {{"h", 1}})},
        {125 * 60'000, tr("live.left.hoursMinutes", {{"h", 2}, {"m", 5}})},
        {-5'000, tr("live.left.minutes", {{"n", 1}})}};
    for (const auto& [ms, text] : left) EXPECT_EQ(live::remainingText(now + ms, now), text) << ms;

    // Ages round down, the opposite of time left: 59,999 ms is still "now" and 130 minutes are 2
    // hours. A negative age, from a time ahead of this clock, also reads as "now".
    const std::vector<std::pair<qint64, QString>> ages = {
        {-60'000, tr("live.ago.now")},
        {59'999, tr("live.ago.now")},
        {5 * 60'000, tr("live.ago.minutes", {{"n", 5}})},
        {130 * 60'000, tr("live.ago.hours", {{"n", 2}})}};
    for (const auto& [age, text] : ages) EXPECT_EQ(live::agoText(now - age, now), text) << age;
}

TEST(LiveTips, Distances) {
    EXPECT_EQ(live::distanceMeters(10, 20, 10, 20), 0);
    // One degree along the equator on a sphere of 6,371 km radius is about 111,195 m.
    EXPECT_NEAR(live::distanceMeters(0, 0, 0, 1), 111'195, 1);
    // Steps grow with distance: whole metres at first, with a minimum of 1, then tens, then
    // kilometres with one decimal, then whole ones. The unit follows the rounded value, so 994
    // gives 990 m but 995 becomes 1 km, and 9,960 gives 10 without a decimal. Negative and
    // infinite input gives empty text.
    const std::vector<std::pair<double, QString>> texts = {
        {0.4, tr("live.meters", {{"n", 1}})},         {99.5, tr("live.meters", {{"n", 100}})},
        {994, tr("live.meters", {{"n", 990}})},       {995, tr("live.km", {{"n", "1"}})},
        {2'500, tr("live.km", {{"n", "2.5"}})},       {9'960, tr("live.km", {{"n", 10}})},
        {12'340, tr("live.km", {{"n", 12}})},         {-1, ""},
        {std::numeric_limits<double>::infinity(), ""}};
    for (const auto& [m, text] : texts) EXPECT_EQ(live::distanceText(m), text) << m;
    EXPECT_EQ(
        live::osmLink(1.5, -2),
        "https://www.openstreetmap.org/?mlat=1.500000&mlon=-2.000000#map=16/1.500000/-2.000000");
}

TEST(LiveShares, RecordsStoreAndCard) {
    ScopedFakeClock fake;
    const qint64 now = fake.clock.nowMs();
    // Three of the five entries survive parsing; the one with an empty id and the plain text are
    // dropped.
    Json answer = {{"shares",
                    {{{"id", "s1"}, {"peer", "b"}, {"from", "me"}, {"status", "pending"}},
                     {{"id", 7}, {"peer", "c"}, {"status", "active"}, {"until", now + 60'000}},
                     {{"id", "s3"}, {"peer", "d"}, {"status", "active"}, {"pausedMe", true}},
                     {{"id", ""}, {"peer", "x"}},
                     "junk"}}};
    std::function<void()> resolve;
    QList<LiveShare> pendingAnswer;
    bool slow = false;
    LiveShares store([&]() -> QCoro::Task<QList<LiveShare>> {
        if (slow) co_await Clock::I().delay(1'000);
        co_return live::parseLiveShares(answer);
    });
    const Json invite = tip({{"op", "invite"}, {"share", "s1"}}, "me");
    EXPECT_EQ(live::liveCardState(invite, QString("me"), store, {}).first, LiveCardKind::loading);
    // With slow unset the loader never suspends, so the shares are there as soon as attach
    // returns.
    store.attach();
    ASSERT_EQ(store.value().size(), 3);
    EXPECT_EQ(store.byId("7")->peer, "c") << "ids of any type read as text";
    EXPECT_TRUE(store.activeWith(QString("c")));
    EXPECT_FALSE(store.activeWith(QString("b"))) << "pending is not active";
    EXPECT_TRUE(store.reporting());
    // This lands exactly on the end of share 7, so the end itself no longer counts as active time.
    fake.clock.advance(60'000);
    EXPECT_FALSE(store.reporting()) << "past its end; the paused one never reports";

    // The same pending invitation gives different cards by viewer: its sender may withdraw it, the
    // other side is asked to answer.
    EXPECT_EQ(live::liveCardState(invite, QString("me"), store, {}),
              std::make_pair(LiveCardKind::withdraw, tr("live.card.waiting")));
    EXPECT_EQ(live::liveCardState(invite, QString("b"), store, {}).first, LiveCardKind::ask);
    // The store knows no share "old", so the card has to be worked out from later tips in the
    // chat, and counts as expired when there are none.
    const Json gone = tip({{"op", "invite"}, {"share", "old"}});
    const std::vector<Json> chat = {tip({{"op", "decline"}, {"share", "old"}}),
                                    tip({{"op", "accept"}, {"share", "old"}})};
    EXPECT_EQ(live::liveCardState(gone, QString("me"), store, chat),
              std::make_pair(LiveCardKind::done, tr("live.card.declined")));
    EXPECT_EQ(live::liveCardState(gone, QString("me"), store, {}),
              std::make_pair(LiveCardKind::done, tr("live.card.expired")));

    slow = true;
    // The fetch is left hanging in its delay so that reset runs before the answer comes.
    auto refresh = store.refresh();
    store.reset();
    fake.clock.advance(1'000);
    EXPECT_TRUE(store.value().isEmpty()) << "a fetch that ends after reset is dropped";
    EXPECT_FALSE(store.loaded());
}

TEST(LiveReporter, PeriodsFollowSharesMapsAndScreen) {
    ScopedFakeClock fake;
    FakeGeo geo;
    FakeBattery battery;
    live::setGeoService(&geo);
    live::setBatterySource(&battery);
    const qint64 now = fake.clock.nowMs();
    QList<LiveShare> shares = {{"s", "b", "me", "active", std::nullopt, false, false}};
    // A copy: QCoro moves from an lvalue given to co_return.
    LiveShares store(
        [&]() -> QCoro::Task<QList<LiveShare>> { co_return QList<LiveShare>(shares); });
    std::vector<std::pair<qint64, std::optional<int>>> uploads;  // (time, battery)
    LiveReporter reporter(
        [&](LiveFix, std::optional<int> level) -> QCoro::Task<void> {
            uploads.emplace_back(Clock::I().nowMs() - now, level);
            co_return;
        },
        &store);
    // The shares have to be loaded before the reporter starts, or it would find nothing to report
    // and no first upload would be due.
    store.attach();
    reporter.start();
    EXPECT_EQ(reporter.period(), 30'000);
    ASSERT_EQ(uploads.size(), 1u) << "ticks at once";
    EXPECT_EQ(uploads[0].second, 55);
    fake.clock.advance(30'000);
    EXPECT_EQ(uploads.size(), 2u);

    reporter.mapOpened();
    EXPECT_EQ(reporter.period(), 5'000);
    EXPECT_EQ(uploads.size(), 3u) << "a shorter period ticks at once";
    fake.clock.advance(5'000);
    EXPECT_EQ(uploads.size(), 4u);
    // Closing the map brings back the 30-second period without an extra upload.
    reporter.mapClosed();
    EXPECT_EQ(reporter.period(), 30'000);
    EXPECT_EQ(uploads.size(), 4u) << "a longer period waits";

    battery.value = 140;
    fake.clock.advance(30'000);
    EXPECT_EQ(uploads.back().second, std::nullopt) << "an impossible level is left out";

    // The reporter sees the pause only after the refresh, because the store holds its own list.
    shares[0].pausedMe = true;
    test::await(store.refresh());
    EXPECT_EQ(reporter.period(), std::nullopt) << "nothing reports and no map is open";

    reporter.mapOpened();
    const auto count = uploads.size();
    fake.clock.advance(5'000);
    EXPECT_EQ(uploads.size(), count) << "a map alone only refreshes the own position";
    EXPECT_TRUE(reporter.lastFix.get());
    // The map is still open here, so being in the background outweighs it.
    reporter.setForeground(false);
    EXPECT_EQ(reporter.period(), std::nullopt);
    reporter.stop();
    EXPECT_FALSE(reporter.lastFix.get());
    live::setGeoService(nullptr);
    live::setBatterySource(nullptr);
}

TEST(LiveDevice, PermissionIsAskedOncePerRun) {
    FakeGeo geo;
    live::setGeoService(&geo);
    // The "already asked" mark outlives a single test, so it is cleared in case an earlier one has
    // asked.
    live::resetPermissionAsked();
    geo.perm = live::GeoPermission::denied;
    geo.afterAsk = live::GeoPermission::denied;
    EXPECT_FALSE(test::await(live::deviceFix()));
    EXPECT_FALSE(test::await(live::deviceFix()));
    EXPECT_EQ(geo.asked, 1);
    // Permission granted later is picked up without a second request, since the current state is
    // read again on each call.
    geo.perm = live::GeoPermission::granted;
    EXPECT_TRUE(test::await(live::deviceFix()));
    geo.enabled = false;
    EXPECT_FALSE(test::await(live::deviceFix())) << "location service off";
    live::setGeoService(nullptr);
}
