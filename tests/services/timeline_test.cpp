/*
 * Checks how messages become timeline items (day separators, service lines and runs of messages)
 * and the small decisions around them: local dates, delivery states, which groups to check and
 * read-time labels. Most tests hand in the current time, while the read-time labels take it from a
 * fake clock. Times are built as local wall time, so day borders fall where the tests write them.
 * The zone test changes TZ for the whole process and puts it back at its end for the tests that
 * follow.
 */
#include "services/timeline.h"
#include "services/local_date.h"

#include "engine/fake_clock.h"

#include <gtest/gtest.h>
#include <QDateTime>

#include <ctime>

namespace fenk {
namespace {

// Local wall time, not UTC: 23:59 and 0:01 then lie on either side of a midnight in whatever zone
// the tests run.
qint64 at(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s)).toMSecsSinceEpoch();
}

// The default content type 101 counts as an ordinary message; 1501 in its place makes the same
// message a service line.
MsgLite msg(const QString& from, qint64 time, int contentType = 101) {
    MsgLite m;
    m.sendID = from;
    m.time = time;
    m.contentType = contentType;
    return m;
}

TEST(Timeline, JoinsAndRuns) {
    const qint64 t0 = at(2026, 3, 5, 10, 0);
    struct Case {
        const char* name;
        QList<MsgLite> msgs;
        // per non-separator item: kind, startsRun, endsRun
        std::vector<std::tuple<ItemKind, bool, bool>> items;
    };
    // The content type stays 101, so isTip alone has to make this a service line.
    MsgLite tip = msg("me", t0 + 1000);
    tip.isTip = true;
    // Messages of one sender join up to and including 300 s apart. A message that both starts and
    // ends its run stands alone. A service line has neither mark and breaks the run, although the
    // messages around it are just 2 s apart.
    const std::vector<Case> cases = {
        {"300 s apart join",
         {msg("a", t0), msg("a", t0 + 300'000)},
         {{ItemKind::message, true, false}, {ItemKind::message, false, true}}},
        {"301 s apart do not",
         {msg("a", t0), msg("a", t0 + 301'000)},
         {{ItemKind::message, true, true}, {ItemKind::message, true, true}}},
        {"other sender",
         {msg("a", t0), msg("b", t0 + 1000)},
         {{ItemKind::message, true, true}, {ItemKind::message, true, true}}},
        {"service line splits a run",
         {msg("a", t0), tip, msg("a", t0 + 2000)},
         {{ItemKind::message, true, true},
          {ItemKind::service, false, false},
          {ItemKind::message, true, true}}},
        {"system content type is a service line",
         {msg("a", t0), msg("a", t0 + 1000, 1501)},
         {{ItemKind::message, true, true}, {ItemKind::service, false, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto items = timeline::buildTimeline(c.msgs, QString("me"), t0);
        // Each case lies within one day, so one date separator comes first and every expected item
        // sits one place further on. It is an ASSERT because the lines below index into the list.
        ASSERT_EQ(items.size(), qsizetype(c.items.size() + 1));
        EXPECT_EQ(items[0].kind, ItemKind::date);
        EXPECT_EQ(items[0].label, "今天");
        for (size_t i = 0; i < c.items.size(); ++i) {
            const auto& [kind, starts, ends] = c.items[i];
            EXPECT_EQ(items[qsizetype(i) + 1].kind, kind) << i;
            EXPECT_EQ(items[qsizetype(i) + 1].startsRun, starts) << i;
            EXPECT_EQ(items[qsizetype(i) + 1].endsRun, ends) << i;
        }
    }
}

TEST(Timeline, DaySeparatorsAndMidnight) {
    const qint64 now = at(2026, 3, 5, 12, 0);
    const QList<MsgLite> msgs = {msg("a", at(2025, 12, 31, 23, 58)),
                                 msg("me", at(2026, 3, 4, 23, 59)), msg("me", at(2026, 3, 5, 0, 1)),
                                 msg("me", at(2026, 3, 5, 0, 2))};
    const auto items = timeline::buildTimeline(msgs, QString("me"), now);
    // One short text per item: M is an own message and m another's, "<" starts a run and ">" ends
    // it. "M<" followed by "M>" is thus a run of two.
    QStringList shape;
    for (const auto& it : items)
        shape << (it.kind == ItemKind::date
                      ? it.label
                      : QString("%1%2%3").arg(it.mine ? "M" : "m", it.startsRun ? "<" : "",
                                              it.endsRun ? ">" : ""));
    // Across midnight (two minutes apart) the messages do not join.
    EXPECT_EQ(shape, (QStringList{"2025年12月31日", "m<>", "昨天", "M<>", "今天", "M<", "M>"}));
    // A day before yesterday in the current year goes without its year, unlike the 2025 separator
    // above.
    EXPECT_EQ(timeline::dateLabel(at(2026, 1, 2, 9, 0), now), "1月2日");
}

// The kept zone offsets give QDateTime's dates minute by minute across zone
// changes (whole, half and no hour), local midnights and before 1970. Each
// zone gets its own span: kept offsets are not told zones apart for seconds.
TEST(Timeline, LocalDatesMatchQDateTimeAcrossZoneChanges) {
    // A null value means TZ was not set; the end of the test then unsets it rather than leaving it
    // empty.
    const QByteArray oldTz = qgetenv("TZ");
    struct Case {
        const char* zone;
        qint64 fromSec;  // UTC, two days from here
    } cases[] = {
        {"Europe/Berlin", 1774656000},        // 2026-03-28: summer time starts
        {"America/New_York", 1793491200},     // 2026-10-31: summer time ends
        {"Australia/Lord_Howe", 1775260800},  // 2026-04-04: half an hour back
        {"Asia/Kathmandu", 1767225600},       // 2026-01-01: +05:45 midnights
        {"America/Sao_Paulo", -172800},       // 1969-12-30: before the epoch
    };
    for (const Case& c : cases) {
        qputenv("TZ", c.zone);
        // The C library takes up a changed TZ when tzset runs, so the restore at the end calls it
        // too.
        tzset();
        // 2 * 86400 / 60 makes 2880 instants for each zone.
        for (qint64 s = c.fromSec; s < c.fromSec + 2 * 86400; s += 60) {
            // The 999 ms matter before 1970: second -172800 gives -172799001 ms, and a division
            // that rounds towards zero would land on -172799, one second too late.
            const qint64 ms = s * 1000 + 999;
            ASSERT_EQ(timeline::localDate(ms), QDateTime::fromMSecsSinceEpoch(ms).date()) << c.zone << " at " << s;
        }
    }
    if (oldTz.isNull()) qunsetenv("TZ");
    else qputenv("TZ", oldTz);
    tzset();
}

TEST(Timeline, Delivery) {
    // An own message by status: in the checks below 1 is sending, 2 is sent and 3 is failed.
    const auto own = [](int status, bool read = false) {
        MsgLite m = msg("me", 1);
        m.status = status;
        m.isRead = read;
        return m;
    };
    using D = std::optional<Delivery>;
    // There is no state at all when the own user id is unknown or the message is someone else's.
    EXPECT_EQ(timeline::delivery(own(2), std::nullopt), D());
    EXPECT_EQ(timeline::delivery(msg("peer", 1), QString("me")), D());
    EXPECT_EQ(timeline::delivery(own(1), QString("me")), D(Delivery::sending));
    EXPECT_EQ(timeline::delivery(own(3), QString("me")), D(Delivery::failed));
    EXPECT_EQ(timeline::delivery(own(2, true), QString("me")), D(Delivery::read));
    EXPECT_EQ(timeline::delivery(own(2), QString("me")), D(Delivery::sent));

    struct Case {
        std::optional<int> readCount;
        int total;
        D state;
    };
    // 3 readers of 3 are allRead, 2 of 3 only read. With a total of 0 the same 3 readers give
    // read, so a total of 0 must not count as reached. No count and a count of 0 both leave the
    // message at sent.
    const std::vector<Case> cases = {{3, 3, Delivery::allRead},
                                     {3, 0, Delivery::read},
                                     {2, 3, Delivery::read},
                                     {std::nullopt, 3, Delivery::sent},
                                     {0, 3, Delivery::sent}};
    for (const auto& c : cases)
        EXPECT_EQ(timeline::groupDelivery(own(2), QString("me"), c.readCount, c.total), c.state)
            << c.readCount.value_or(-1) << "/" << c.total;
    // The failed status wins even when the count says that all have read it.
    EXPECT_EQ(timeline::groupDelivery(own(3), QString("me"), 3, 3), D(Delivery::failed));
}

TEST(Timeline, GroupsToCheck) {
    const auto latest = [](const QString& from, int status = 2, int type = 101, bool tip = false) {
        MsgLite m = msg(from, 1, type);
        m.status = status;
        m.isTip = tip;
        return std::optional<MsgLite>(m);
    };
    // Each entry from g2 to g7 breaks one rule: another's message, no message, status 1, content
    // type 1400, a tip, and a last value of 0. What is left keeps its order.
    QList<GroupLatest> entries = {
        {"g1", latest("me"), 10},          {"g2", latest("peer"), 11},
        {"g3", std::nullopt, 12},          {"g4", latest("me", 1), 13},
        {"g5", latest("me", 2, 1400), 14}, {"g6", latest("me", 2, 101, true), 15},
        {"g7", latest("me"), 0},           {"g8", latest("me"), 16},
    };
    EXPECT_EQ(timeline::groupsToCheck(entries, QString("me")),
              (QList<std::pair<QString, qint64>>{{"g1", 10}, {"g8", 16}}));
    EXPECT_TRUE(timeline::groupsToCheck(entries, std::nullopt).isEmpty());
    QList<GroupLatest> many;
    // The last value starts at 1, since 0 would drop the first group as it drops g7. All 60 then
    // qualify, and the limit of 50 alone shortens the list.
    for (int i = 0; i < 60; ++i) many.append({QString("g%1").arg(i), latest("me"), i + 1});
    EXPECT_EQ(timeline::groupsToCheck(many, QString("me")).size(), 50);
}

TEST(ReadTime, Labels) {
    ScopedFakeClock clock(at(2026, 3, 5, 12, 0));
    struct Case {
        std::optional<qint64> time;
        QString label;
    };
    // No time and a time of 0 both give an empty label. The day word goes by the calendar and not
    // by hours: 23:59 is only 12 hours back and still reads as yesterday.
    const std::vector<Case> cases = {
        {std::nullopt, ""},
        {0, ""},
        {at(2026, 3, 5, 8, 7), "今天 08:07"},
        {at(2026, 3, 4, 23, 59), "昨天 23:59"},
        {at(2026, 3, 6, 9, 0), "3月6日 09:00"},  // tomorrow (a skewed clock) is not "today"
        {at(2026, 1, 1, 0, 0), "1月1日 00:00"},
        {at(2025, 12, 31, 22, 30), "2025年12月31日 22:30"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_time::readTimeLabel(c.time), c.label) << c.label.toStdString();
}

}  // namespace
}  // namespace fenk
