/*
 * Checks when user activity is reported to the server and how a last-seen time is worded. The
 * reporter gets two callbacks, one that sends a ping and one that tells whether the app is in
 * front; input() and tick() drive it while a fake clock moves time by hand. Pings are noted as
 * milliseconds since the start, so each test compares a plain list of times. The presence checks
 * are separate and pass in their own current time.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "desktop/activity.h"
#include "engine/fake_clock.h"
#include "services/i18n.h"
#include "support/printers.h"
#include "services/presence.h"

namespace fenk {
namespace {

class ActivityTest : public ::testing::Test {
protected:
    QCoro::Task<> ping() {
        // The time is noted before the failure is thrown, so the list shows attempts and not just
        // successes. failNext clears itself and so spoils a single ping.
        pings.push_back(fake.clock.nowMs() - start);
        if (failNext) {
            failNext = false;
            throw std::runtime_error("offline");
        }
        co_return;
    }
    ScopedFakeClock fake{1'000'000'000};
    // Members are initialised in the order they are declared, so the fake clock has to stand above
    // this line.
    qint64 start = fake.clock.nowMs();
    bool front = true;
    bool failNext = false;
    std::vector<qint64> pings;
    ActivityReporter reporter{[this] { return ping(); }, [this] { return front; }};
};

TEST_F(ActivityTest, FirstInputPingsAtOnceThenAtMostEvery55s) {
    reporter.input();
    fake.clock.advance(10'000);
    reporter.input();
    EXPECT_EQ(pings, (std::vector<qint64>{0}));
    fake.clock.advance(45'000);  // 55 s after the first ping
    reporter.tick();
    EXPECT_EQ(pings, (std::vector<qint64>{0, 55'000}));
}

TEST_F(ActivityTest, IdleForThreeMinutesSendsNothingUntilTheNextInput) {
    reporter.input();
    // Exactly three minutes without input already counts as idle, although the 55 seconds since
    // the last ping are long over.
    fake.clock.advance(180'000);
    reporter.tick();
    EXPECT_EQ(pings.size(), 1u) << "idle: no ping";
    fake.clock.advance(5'000);
    reporter.input();
    EXPECT_EQ(pings, (std::vector<qint64>{0, 185'000})) << "returning is reported at once";
}

TEST_F(ActivityTest, NothingWhileNotInFrontAndAFailedPingIsRetried) {
    front = false;
    reporter.input();
    fake.clock.advance(60'000);
    reporter.tick();
    EXPECT_TRUE(pings.empty());

    front = true;
    failNext = true;
    reporter.tick();
    // The retry comes 15 seconds after the failed attempt, at 75'000. Had the failure counted as a
    // ping, nothing would go out before 115'000.
    fake.clock.advance(15'000);
    reporter.tick();
    EXPECT_EQ(pings, (std::vector<qint64>{60'000, 75'000}));
}

TEST(Presence, Labels) {
    // Ten past midnight on New Year's Day: 00:05 is today, while 23:59, only eleven minutes back,
    // is yesterday despite the change of year. All times are built as local time, so the labels
    // don't depend on the zone.
    const qint64 now = QDateTime(QDate(2027, 1, 1), QTime(0, 10)).toMSecsSinceEpoch();
    auto at = [](int y, int m, int d, int h, int min) {
        return QDateTime(QDate(y, m, d), QTime(h, min)).toMSecsSinceEpoch();
    };
    struct Case {
        bool online;
        qint64 lastSeen;
        bool hidden;
        QString expected;
    };
    using i18n::t;
    // Hidden wins over online, and a last-seen time of 0 means unknown. A time one hour ahead, as
    // from a clock that is off, is shown as the current 00:10 rather than 01:10.
    const std::vector<Case> cases = {
        {true, at(2026, 12, 31, 23, 59), true, t("util.presence.recent")},
        {true, 0, false, t("util.presence.online")},
        {false, 0, false, t("util.presence.recent")},
        {false, at(2027, 1, 1, 0, 5), false,
         t("app.util.presence.lastSeenToday", {{"hm", "00:05"}})},
        {false, now + 3'600'000, false, t("app.util.presence.lastSeenToday", {{"hm", "00:10"}})},
        {false, at(2026, 12, 31, 23, 59), false,
         t("app.util.presence.lastSeenYesterday", {{"hm", "23:59"}})},
        {false, at(2025, 3, 4, 8, 0), false,
         t("app.util.presence.lastSeenYmd", {{"y", 2025}, {"m", 3}, {"d", 4}})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(presence::presenceLabel(c.online, c.lastSeen, now, c.hidden), c.expected);
    // An older day of the same year shows month, day and time; the 2025 case above shows the year
    // but no time.
    EXPECT_EQ(presence::presenceLabel(false, at(2027, 3, 2, 9, 7), at(2027, 5, 1, 12, 0)),
              t("app.util.presence.lastSeenMd", {{"m", 3}, {"d", 2}, {"hm", "09:07"}}));
    EXPECT_FALSE(presence::shownFor(""));
    EXPECT_FALSE(presence::shownFor("fenknotice"));
    EXPECT_TRUE(presence::shownFor("fenkservice"));
}

}  // namespace
}  // namespace fenk
