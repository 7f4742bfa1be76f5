// The album's day rows and year headings, the own album's camera tile, and
// the screens reached from the app's hooks (settings, tags, profile section).
#include "moments/moments_fixture.h"
#include <QTest>

#include <ctime>

#include "im/moments/moment_texts.h"
#include "ui/me/me_tab.h"
#include "ui/moments/album_page.h"
#include "ui/moments/compose_page.h"
#include "ui/moments/inbox_page.h"
#include "ui/moments/album_rows.h"
#include "ui/moments/post_list.h"
#include "ui/moments/profile_moments.h"
#include "ui/moments/settings_pages.h"

namespace fenk::test {
namespace {

using ui::moments::AlbumRow;

class AlbumTest : public MomentsTest {};

TEST_F(AlbumTest, DayRowsAndYearHeadings) {
    const QDateTime now(QDate(2026, 6, 10), QTime(12, 0));
    const auto at = [](int y, int m, int d) {
        return MomentPost::fromJson(post("x", "alice", QDateTime(QDate(y, m, d), QTime(9, 0)).toUTC().toString(Qt::ISODate)));
    };
    // Newest first; a day interrupted by another forms two rows.
    QList<MomentPost> posts = {at(2026, 6, 9), at(2026, 6, 9), at(2026, 5, 1), at(2026, 6, 9),
                               at(2025, 12, 31), at(2024, 1, 2)};
    const auto rows = ui::moments::albumRows(posts, now, true);
    QList<AlbumRow::Kind> kinds;
    for (const auto& r : rows) kinds << r.kind;
    EXPECT_EQ(kinds, (QList<AlbumRow::Kind>{AlbumRow::today, AlbumRow::day, AlbumRow::day, AlbumRow::day, AlbumRow::year,
                                             AlbumRow::day, AlbumRow::year, AlbumRow::day}));
    EXPECT_EQ(rows[1].count, 2);
    EXPECT_EQ(rows[1].large, rows[3].large) << "the same day, twice";
    EXPECT_TRUE(rows[4].large.contains("2025"));
    // Another user's album has no camera tile.
    EXPECT_NE(ui::moments::albumRows(posts, now, false).first().kind, AlbumRow::today);
    // The own album keeps it after the day's first post, so a second moment
    // can be started; today's posts follow it without repeating the label.
    const auto posted = ui::moments::albumRows({at(2026, 6, 10), at(2026, 6, 10), at(2026, 6, 9)}, now, true);
    ASSERT_EQ(posted.size(), 3);
    EXPECT_EQ(posted[0].kind, AlbumRow::today);
    EXPECT_EQ(posted[1].kind, AlbumRow::day);
    EXPECT_EQ(posted[1].count, 2);
    EXPECT_TRUE(posted[1].large.isEmpty());
    EXPECT_FALSE(posted[2].large.isEmpty());
}

// Rows are grouped by each post's own local day, also where the local clock
// jumps (a day of 23 or 25 hours, or a midnight skipped or repeated, as in
// Havana): the same rows as a day worked out per post.
TEST_F(AlbumTest, DayRowsFollowTheLocalDayAcrossClockChanges) {
    struct Zone {
        QByteArray old = qgetenv("TZ");
        explicit Zone(const char* name) {
            qputenv("TZ", name);
            tzset();
        }
        ~Zone() {
            if (old.isEmpty()) {
                qunsetenv("TZ");
            } else {
                qputenv("TZ", old);
            }
            tzset();
        }
    };
    struct Case {
        const char* zone;
        const char* name;
        QDateTime newest;
        qint64 stepMinutes;
    } cases[] = {
        {"Europe/Berlin", "spring forward", QDateTime(QDate(2026, 4, 2), QTime(3, 0), Qt::UTC), 50},
        {"Europe/Berlin", "fall back", QDateTime(QDate(2026, 10, 28), QTime(3, 0), Qt::UTC), 70},
        {"Europe/Berlin", "one post a day at midnight UTC", QDateTime(QDate(2026, 11, 30), QTime(0, 0), Qt::UTC), 24 * 60},
        {"America/Havana", "a year of posts 37 minutes apart", QDateTime(QDate(2026, 12, 31), QTime(23, 0), Qt::UTC), 37},
    };
    for (const Case& c : cases) {
        const Zone zone(c.zone);
        QList<MomentPost> posts;
        for (int i = 0; i < (c.stepMinutes == 37 ? 15'000 : 300); ++i)
            posts << MomentPost::fromJson(post(QString("p%1").arg(i), "x",
                                               c.newest.addSecs(-60 * c.stepMinutes * i).toString(Qt::ISODate)));
        // Each post's day by itself.
        QList<std::pair<int, int>> expected;
        QDate day;
        for (int i = 0; i < posts.size(); ++i) {
            const QDate d = posts[i].createdAt.toLocalTime().date();
            if (!expected.isEmpty() && d == day) {
                ++expected.last().second;
            } else {
                expected.append({i, 1});
            }
            day = d;
        }
        QList<std::pair<int, int>> got;
        for (const AlbumRow& r : ui::moments::albumRows(posts, c.newest.addDays(1), false))
            if (r.kind == AlbumRow::day) got.append({r.first, r.count});
        EXPECT_EQ(got, expected) << c.zone << ": " << c.name;
    }
}

// A date reads one way on every moments screen: the tiles' and the inbox's
// times and the album's day labels name the same day the same way.
TEST_F(AlbumTest, DatesReadOneWayOnTilesAndInTheAlbum) {
    await(i18n::setLang("en"));
    const QDateTime now(QDate(2026, 12, 15), QTime(12, 0));
    struct Case {
        QDateTime at;
        QString time, large, small;
    } cases[] = {
        {QDateTime(QDate(2026, 12, 13), QTime(9, 0)), "13 Dec", "13", "Dec"},
        {QDateTime(QDate(2025, 3, 1), QTime(9, 0)), "1 Mar 2025", "1", "Mar"},
        {QDateTime(QDate(2026, 12, 14), QTime(9, 0)), i18n::t("im.moments.yesterday"), i18n::t("im.moments.yesterday"), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fenk::moments::momentTime(c.at, now), c.time) << c.time.toStdString();
        const auto [large, small] = fenk::moments::albumDate(c.at, now);
        EXPECT_EQ(large, c.large) << c.time.toStdString();
        EXPECT_EQ(small, c.small) << c.time.toStdString();
        // The bold part fits the 72 px label column (the posts beside it would cover the rest).
        const QFont font = ui::moments::albumLabelFont(large, !small.isEmpty(), 72);
        EXPECT_LE(QFontMetrics(font).horizontalAdvance(large), 72) << large.toStdString();
    }
    EXPECT_EQ(ui::moments::albumLabelFont("13", true, 72).pixelSize(), 26) << "a day number keeps its size";
    EXPECT_EQ(ui::moments::albumLabelFont(i18n::t("im.timeline.today"), false, 72).pixelSize(), 22);
}

TEST_F(AlbumTest, TheAlbumPageAndTheProfileSection) {
    signIn();
    feed << post("p0", "bob", "2026-12-15T10:00:00Z", "by the sea");
    (*stored("p0"))["media"] = {{{"type", "img"}, {"url", (backend.base() + "/media/a.jpg").toStdString()}}};
    feed << post("p1", "bob", "2025-03-01T10:00:00Z", "last year");
    auto* album = new ui::moments::AlbumPage("bob");
    host(album);
    ASSERT_TRUE(waitUntil([&] { return album->list().loaded() && !album->list().loading(); }));
    EXPECT_EQ(album->list().posts().size(), 2);
    EXPECT_TRUE(grabPng(album, shotsDir() + "/moments_album_light.png"));

    // The profile section comes through the app's hook.
    ASSERT_TRUE(ui::profile::profileHooks().moments);
    QWidget* section = ui::profile::profileHooks().moments("bob", true);
    auto* profile = qobject_cast<ui::moments::ProfileMoments*>(section);
    ASSERT_NE(profile, nullptr);
    host(section);
    ASSERT_TRUE(waitUntil([&] { return profile->thumbs().size() == 1; }));
    EXPECT_TRUE(profile->hideFromRow() != nullptr);
}

// The Me tab's posts tile is the way into moments in the running app: the own
// album, whose bar menu opens the inbox and whose camera tile starts a post.
TEST_F(AlbumTest, TheMeTabLeadsToTheOwnAlbumItsInboxAndTheComposer) {
    Im& i = signIn();
    ui::Navigator* nav = host(new ui::me::MeTab(i), 420, 900);
    ASSERT_TRUE(click(nav, ui::me::meEntryKey(ui::me::MeEntry::posts)));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ui::moments::AlbumPage*>(nav->top()) != nullptr; }));
    auto* album = qobject_cast<ui::moments::AlbumPage*>(nav->top());
    EXPECT_TRUE(album->view()->own());
    ASSERT_TRUE(waitUntil([&] { return album->list().loaded() && !album->list().loading(); }));
    ASSERT_FALSE(album->view()->rows().isEmpty());
    EXPECT_EQ(album->view()->rows().first().kind, AlbumRow::today) << "an empty own album offers the camera tile";

    ASSERT_TRUE(click(album, "momentsMenuButton"));
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(nav, "menu_0") != nullptr; }));
    ASSERT_TRUE(click(nav, "menu_0"));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ui::moments::InboxPage*>(nav->top()) != nullptr; }));
    nav->pop();
    ASSERT_TRUE(waitUntil([&] { return nav->top() == album; }));

    // The camera tile sits in today's row (below the following row), right of the day label.
    EXPECT_TRUE(album->view()->showsFollowing());
    const QRect today = album->view()->rowRect(album->view()->lead());
    QTest::mouseClick(album->view()->viewport(), Qt::LeftButton, {}, today.topLeft() + QPoint(16 + 72 + 36, 12 + 36));
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(nav, "sheet-text") != nullptr; }));
    ASSERT_TRUE(click(nav, "sheet-text"));
    EXPECT_TRUE(waitUntil([&] { return qobject_cast<ui::moments::ComposePage*>(nav->top()) != nullptr; }));
}

TEST_F(AlbumTest, SettingsAndTagsThroughTheAppsHooks) {
    signIn();
    ASSERT_TRUE(ui::settings::settingsHooks().momentsSettingsPage);
    QWidget* settings = ui::settings::settingsHooks().momentsSettingsPage();
    EXPECT_NE(qobject_cast<ui::moments::MomentsSettingsPage*>(settings), nullptr);
    host(settings);
    EXPECT_TRUE(grabPng(settings, shotsDir() + "/moments_settings_light.png"));
    QWidget* tags = ui::chats::hooks().pageFor(ui::chats::Screen::tags, {});
    EXPECT_NE(qobject_cast<ui::moments::TagsPage*>(tags), nullptr);
    host(tags);
    EXPECT_NE(find<QWidget>(tags, "tagsIntro"), nullptr) << "no tags yet";
    struct Case {
        int n;
        bool ellipsis;
    } cases[] = {{0, false}, {5, false}, {6, true}};
    for (const auto& c : cases) {
        QStringList ids;
        for (int i = 0; i < c.n; ++i) ids << QString("u%1").arg(i);
        const QString text = ui::moments::peopleSummary(ids);
        EXPECT_EQ(text.endsWith(QString::fromUtf8("…")), c.ellipsis) << c.n;
        if (c.n == 0) {
            EXPECT_EQ(text, i18n::t("userProfile.notSet"));
        }
    }
}

}  // namespace
}  // namespace fenk::test
