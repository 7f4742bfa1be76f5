// Story records from outside input, the reply payload in both directions,
// the viewer's cursor and wheel stepper, and the store's generation rule
// and refresh driver on a fake clock.
#include "app/story_wiring.h"
#include "engine/app_lifecycle.h"
#include "engine/fake_clock.h"
#include "feed/story_cursor.h"
#include "feed/story_reply.h"
#include "feed/story_store.h"
#include "im/kinds/kind_hooks.h"
#include "im/kinds/msg_rules.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/moments/moments_pages.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

using namespace fenk;
using namespace fenk::stories;

namespace {

// The payload sits as a string inside customElem.data, so a case can hand in broken JSON or a bare
// list while the message around it stays well formed.
Json msg110(const std::string& data) {
    return Json{{"contentType", 110}, {"customElem", {{"data", data}, {"extension", ""}, {"description", ""}}}};
}

// Everything not named here keeps its default, and seen defaults to false, so a story built
// without the third argument makes its group count as unseen.
Story storyAt(const QString& id, qint64 at, bool seen = false) {
    Story s;
    s.id = id;
    s.at = at;
    s.seen = seen;
    return s;
}

// Story data comes from outside, so a missing or mistyped field has to give a usable default
// instead of an error. An empty object is the extreme case: it still reads as a public picture
// without music.
TEST(StoryRecordsTest, ReadersFallBackOnBadTypes) {
    const Story empty = Story::fromJson(Json::object());
    EXPECT_TRUE(empty.id.isEmpty());
    EXPECT_EQ(empty.media.type, "img");
    EXPECT_EQ(empty.visibility.mode, "public");
    EXPECT_FALSE(empty.music.has_value());

    struct Case {
        const char* name;
        Json json;
        bool seen;
        qint64 views;
    };
    // Only a JSON true counts as seen, so 1 and "true" both read as false. A count drops its
    // fraction towards zero: 12.9 gives 12 and -3.7 gives -3, where rounding down would give -4. A
    // number written as a string gives 0.
    const Case cases[] = {
        {"seen 1", {{"seen", 1}, {"views", 12.9}}, false, 12},
        {"seen \"true\"", {{"seen", "true"}, {"views", "12"}}, false, 0},
        {"seen true", {{"seen", true}, {"views", -3.7}}, true, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Story s = Story::fromJson(c.json);
        EXPECT_EQ(s.seen, c.seen);
        EXPECT_EQ(s.views, c.views);
    }
    // An unknown kind turns into text. Positions are held to 0..1, so 3 becomes 1 and -1 becomes
    // 0, and a scale of 0.05 is raised to the floor of 0.2.
    const auto o = StoryOverlay::fromJson({{"kind", "sticker"}, {"x", 3}, {"y", -1}, {"scale", 0.05}});
    EXPECT_EQ(o.kind, "text");
    EXPECT_EQ(o.x, 1);
    EXPECT_EQ(o.y, 0);
    EXPECT_DOUBLE_EQ(o.scale, 0.2);
    // A number in a string is not converted: the position falls back to its default of 0.5 and not
    // to 0.9.
    EXPECT_EQ(StoryOverlay::fromJson({{"x", "0.9"}}).x, 0.5);
    // The writer leaves out the colour of an emoji even when one is set, as here.
    StoryOverlay emoji;
    emoji.kind = "emoji";
    emoji.color = "#FF0000";
    EXPECT_FALSE(emoji.toJson().contains("color"));
    StoryMedia picture;
    EXPECT_FALSE(picture.toJson().contains("dur"));
    EXPECT_FALSE(picture.toJson().contains("thumb"));
    // The user list is dropped for two separate reasons: in the first line because it is empty, in
    // the second because the mode is public, although a user is named.
    EXPECT_EQ((StoryVisibility{"exclude", {}}).toJson(), Json({{"mode", "exclude"}}));
    EXPECT_EQ((StoryVisibility{"public", {"u1"}}).toJson(), Json({{"mode", "public"}}));
    EXPECT_EQ(StoryVisibility::fromJson({{"mode", ""}}).mode, "public");
}

TEST(StoryRecordsTest, FeedDropsEmptyGroupsAndSortsUnseenThenNewest) {
    // Each bad entry has its own reason to go: "junk" is no object, the group holding story b has
    // no user, and "empty" has no stories. The seen group carries the newest time, 900, so it can
    // come last only if unseen groups are ranked before time is looked at: 300, 100, then 900.
    const Json feed = {
        {"mine", {{{"id", "m2"}, {"at", 20}}, {{"id", "m1"}, {"at", 10}}, "junk"}},
        {"friends",
         {{{"user", "seen"}, {"stories", {{{"id", "a"}, {"at", 900}, {"seen", true}}}}},
          {{"stories", {{{"id", "b"}, {"at", 5}}}}},
          {{"user", "empty"}, {"stories", Json::array()}},
          {{"user", "old"}, {"stories", {{{"id", "c"}, {"at", 100}}}}},
          {{"user", "new"}, {"stories", {{{"id", "d"}, {"at", 300}}}}}}}};
    const StoryFeed f = StoryFeed::fromJson(feed);
    ASSERT_EQ(f.mine.size(), 2);
    EXPECT_EQ(f.mine[0].id, "m1") << "own stories oldest first";
    QStringList order;
    for (const auto& g : f.groups) order << g.userID;
    EXPECT_EQ(order, (QStringList{"new", "old", "seen"}));
}

TEST(StoryRecordsTest, DisplayTimesAgeAndGeometry) {
    struct Case {
        const char* name;
        QString type;
        qint64 dur;
        bool music;
        qint64 ms;
    };
    // Pictures have fixed times, 5 s or 15 s with music. A video's dur is in seconds and is capped
    // at 60, so 12 gives 12000 ms and 90 gives 60000. A dur of 0 means the length is unknown and
    // takes the full cap.
    const Case cases[] = {{"picture", "img", 0, false, 5000},
                          {"picture with music", "img", 0, true, 15000},
                          {"12 s video", "video", 12, false, 12000},
                          {"90 s video", "video", 90, false, 60000},
                          {"video of unknown length", "video", 0, false, 60000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Story s;
        s.media.type = c.type;
        s.media.dur = c.dur;
        // The music is default-constructed because its presence alone lengthens the display time;
        // no track details are needed.
        if (c.music) s.music = feed::NoteMusic{};
        EXPECT_EQ(s.showForMs(), c.ms);
    }
    // The height is the tighter side: 400 / 1920 * 1080 gives a width of 225, and (400 - 225) / 2
    // leaves 87.5 on the left. A medium of unknown size, 0 by 0, gets the whole area, which also
    // avoids a division by zero.
    const QRectF box = mediaBox({1080, 1920}, {400, 400});
    EXPECT_DOUBLE_EQ(box.width(), 225);
    EXPECT_DOUBLE_EQ(box.left(), 87.5);
    EXPECT_EQ(mediaBox({0, 0}, {400, 300}), QRectF(0, 0, 400, 300));
    // The extension is matched without regard to case, and a name that merely begins with the
    // letters of one does not count.
    EXPECT_TRUE(isVideoPath("/a/CLIP.MOV"));
    EXPECT_FALSE(isVideoPath("/a/pic.jpeg"));
    EXPECT_FALSE(isVideoPath("mp4x"));
}

TEST(StoryReplyTest, PayloadReadsOnlyWhatItShould) {
    struct Case {
        const char* name;
        std::string data;
        bool read;
        QString emoji, text, kind;
        bool share;
    };
    // A reply needs a story and either an emoji or a text; a share needs its story but can do
    // without an owner. When both emoji and text are there, the text reads as empty. An unknown
    // kind such as "gif" falls back to "img" and does not reject the payload.
    const Case cases[] = {
        {"reaction wins over text", R"({"type":"storyreply","story":"s1","kind":"gif","emoji":"🔥","text":"hi"})", true,
         "🔥", "", "img", false},
        {"typed reply", R"({"type":"storyreply","story":"s1","kind":"video","text":"hi"})", true, "", "hi", "video", false},
        {"reply with neither", R"({"type":"storyreply","story":"s1","emoji":"","text":""})", false, "", "", "", false},
        {"share without story", R"({"type":"storyshare","story":""})", false, "", "", "", false},
        {"share without owner", R"({"type":"storyshare","story":"s1"})", true, "", "", "img", true},
        {"not JSON", "storyshare {", false, "", "", "", false},
        {"another kind", R"({"type":"notecard","story":"s1","text":"x"})", false, "", "", "", false},
        {"a list", R"(["storyreply"])", false, "", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = parseStoryReply(msg110(c.data));
        ASSERT_EQ(r.has_value(), c.read);
        // Rejected cases end here, so the empty columns in their rows are fillers that are never
        // compared.
        if (!r) continue;
        EXPECT_EQ(r->emoji, c.emoji);
        EXPECT_EQ(r->text, c.text);
        EXPECT_EQ(r->kind, c.kind);
        EXPECT_EQ(r->share, c.share);
    }
    // This data would be accepted under content type 110, so the changed type alone is what makes
    // the parser refuse it.
    Json other = msg110(R"({"type":"storyreply","story":"s1","text":"x"})");
    other["contentType"] = 101;
    EXPECT_FALSE(parseStoryReply(other));

    // Writing follows the same rule as reading: with an emoji set, the text is left out of the
    // data altogether. An empty thumb is still written, as the exact comparison below requires.
    StoryReply both;
    both.story = "s1";
    both.text = "hi";
    both.emoji = "❤️";
    const Json written = Json::parse(both.toData());
    EXPECT_EQ(written, Json({{"type", "storyreply"}, {"story", "s1"}, {"thumb", ""}, {"kind", "img"}, {"emoji", "❤️"}}));
    EXPECT_EQ(storyReplyFromData(both.toData())->emoji, "❤️");

    // The limit is 24 hours, 86'400'000 ms. Exactly that age still counts as live and one
    // millisecond more is stale. A start time of 0 means unknown and is not treated as old,
    // however late the present is.
    EXPECT_TRUE(storyReplyStale(1000, 1000 + 86'400'001));
    EXPECT_FALSE(storyReplyStale(1000, 1000 + 86'400'000));
    EXPECT_FALSE(storyReplyStale(0, 1'000'000'000'000));
}

TEST(StoryCursorTest, MovesByStoryAndByUser) {
    // Group a is fully seen, while the first unseen story in b is at index 1. That tells "first
    // unseen" apart from "first" in the checks below.
    StoryGroup a{"a", {storyAt("a1", 1, true), storyAt("a2", 2, true)}, false, 0};
    StoryGroup b{"b", {storyAt("b1", 1, true), storyAt("b2", 2), storyAt("b3", 3)}, true, 0};
    StoryCursor c({a, b}, 1);
    EXPECT_EQ(c.current().id, "b2") << "the first unseen story";
    EXPECT_EQ(StoryCursor({a, b}, 0).current().id, "a1") << "all seen: the first";
    EXPECT_EQ(StoryCursor({a, b}, 1, 0).current().id, "b1");
    // Moving forward into a group lands on its first unseen story, so b1 is skipped. Moving back
    // ignores the seen state: it steps to b1 and then over the border to the last story of a.
    StoryCursor walk({a, b}, 0, 1);
    ASSERT_TRUE(walk.next());
    EXPECT_EQ(walk.current().id, "b2") << "the next group's first unseen";
    ASSERT_TRUE(walk.prev());
    EXPECT_EQ(walk.current().id, "b1");
    ASSERT_TRUE(walk.prev());
    EXPECT_EQ(walk.current().id, "a2") << "back into the previous group's last";
    // The cursor stands on index 2, which no longer exists once b3 is gone, so it has to fall back
    // to index 1.
    StoryCursor del({a, b}, 1, 2);
    ASSERT_TRUE(del.remove("b3"));
    EXPECT_EQ(del.current().id, "b2") << "clamped to the last left";
    // The result of remove tells whether there is still something to show. After a false the
    // cursor has no current story and must not be asked for one.
    StoryCursor only({a}, 0);
    ASSERT_TRUE(only.remove("a1"));
    ASSERT_FALSE(only.remove("a2")) << "no group left";
}

TEST(WheelStepperTest, OneStepPerGesture) {
    qint64 now = 0;
    QList<int> steps;
    // The stepper gets its time from the second callback, so the test decides how far apart the
    // deltas are without real waiting.
    WheelStepper w([&](int d) { steps << d; }, [&] { return now; });
    // These 20 deltas add up to 600 within 200 ms, enough for many steps if each threshold
    // crossing counted. The short 10 ms gaps keep them one gesture, and one gesture gives one
    // step.
    for (int i = 0; i < 20; ++i) {
        w.add(30);
        now += 10;
    }
    EXPECT_EQ(steps, QList<int>{1}) << "a fast spin moves one user";
    now += 220;
    w.add(-45);
    EXPECT_EQ(steps, (QList<int>{1, -1})) << "a new gesture after the gap";
    now += 500;
    // The signed sums are 30, 10 and 35, and none of them makes a step, although the sizes alone
    // add up to 75. The -45 above was enough by itself.
    for (double d : {30.0, -20.0, 25.0}) {
        w.add(d);
        now += 10;
    }
    EXPECT_EQ(steps.size(), 2) << "deltas that cancel out make no step";
}

// The story's id is the user's name with a 1 added, which is where ids such as "x1" and "alice1"
// in the tests below come from.
StoryFeed feedOf(const QString& user) {
    return StoryFeed{{}, {StoryGroup{user, {storyAt(user + "1", 1)}, true, 0}}};
}

TEST(StoryStoreTest, LastStartedLoadWinsAndClearDropsALoadInFlight) {
    ScopedFakeClock time;
    StoryStore store([]() -> QCoro::Task<StoryFeed> { co_return feedOf("x"); });
    int changes = 0;
    QObject::connect(&store, &StoryStore::changed, [&] { ++changes; });
    QCoro::waitFor(store.load());
    ASSERT_EQ(store.feed().groups.size(), 1);
    EXPECT_EQ(changes, 1);

    // markSeen: once for an unseen story, never for a seen or unknown one.
    store.markSeen("x1");
    // The group's flag has to follow its stories: x1 was the only one, so seeing it leaves nothing
    // unseen.
    EXPECT_FALSE(store.feed().groups[0].unseen);
    EXPECT_EQ(changes, 2);
    store.markSeen("x1");
    store.markSeen("nope");
    EXPECT_EQ(changes, 2);
    store.removeMine("nope");
    EXPECT_EQ(changes, 3) << "removing an unknown id still notifies";

    // A slow load that a clear overtakes leaves the store empty.
    StoryStore slow([]() -> QCoro::Task<StoryFeed> {
        co_await Clock::I().delay(1000);
        co_return feedOf("old-user");
    });
    // A QCoro task starts running at once, so the load is already waiting in its delay when clear
    // is called. Advancing the clock then lets the old result arrive after the clear, which is the
    // order under test.
    auto running = slow.load();
    slow.clear();
    time.clock.advance(1000);
    QCoro::waitFor(std::move(running));
    EXPECT_TRUE(slow.feed().groups.isEmpty()) << "the cleared account's load is dropped";
}

// A story that leaves the feed (deleted, expired, closed to us) or that its
// owner deletes is known gone: replies to it in chats read expired.
TEST(StoryStoreTest, StoriesLeavingTheFeedAreGone) {
    ScopedFakeClock time;
    // The set of gone stories is shared by the whole process. It is emptied before and after the
    // test because the exact comparisons would otherwise pick up ids from other tests.
    goneStories().set({});
    StoryFeed feed = feedOf("alice");
    feed.groups << StoryGroup{"dan", {storyAt("dan1", 1), storyAt("dan2", 2)}, true, 0};
    feed.mine << storyAt("me1", 1) << storyAt("me2", 2);
    // A copy: co_return of a named outside object moves from it.
    StoryStore store([&feed]() -> QCoro::Task<StoryFeed> { co_return StoryFeed(feed); });
    QCoro::waitFor(store.load());
    // The first load has no earlier feed to be compared with, so it cannot report a loss.
    EXPECT_TRUE(goneStories().get().isEmpty());
    // This covers both ways to leave: alice's whole group goes, and dan, now at index 0, keeps his
    // group but loses dan1.
    feed.groups.removeFirst();
    feed.groups[0].stories.removeFirst();
    QCoro::waitFor(store.load());
    EXPECT_EQ(goneStories().get(), (QSet<QString>{"alice1", "dan1"}));
    // An id is recorded as gone only if it was among the user's own stories, so "never-mine"
    // leaves no trace in the set.
    store.removeMine("me2");
    store.removeMine("never-mine");
    EXPECT_EQ(goneStories().get(), (QSet<QString>{"alice1", "dan1", "me2"}));
    store.clear();
    EXPECT_EQ(goneStories().get().size(), 3) << "an account switch forgets the feed, not the stories";
    goneStories().set({});
}

// A followed user's ring carries their newest story only: when they post
// again the older one leaves the feed but is still live.
TEST(StoryStoreTest, AFollowedUsersOlderStoryIsNotGoneWhenTheyPostAgain) {
    ScopedFakeClock time;
    goneStories().set({});
    // The loader holds this list by reference, so assigning a new value further down changes what
    // the next load returns.
    QList<SquareItem> followed = {{"erin", storyAt("erin1", 1), true}};
    StoryStore store([&followed]() -> QCoro::Task<StoryFeed> { co_return withFollowing(StoryFeed{}, followed); });
    QCoro::waitFor(store.load());
    followed = {{"erin", storyAt("erin2", 2), true}};
    QCoro::waitFor(store.load());
    ASSERT_EQ(store.feed().groups.size(), 1);
    EXPECT_EQ(store.feed().groups[0].stories[0].id, "erin2");
    EXPECT_TRUE(goneStories().get().isEmpty()) << "erin1 reads live";
    // markSeen changes the group's unseen state, and latestOnly has to come through that change
    // intact.
    store.markSeen("erin2");
    EXPECT_TRUE(store.feed().groups[0].latestOnly) << "seeing a story keeps the group's kind";
    goneStories().set({});
}

TEST(StoryStoreTest, OneDriverForManyViewsTicksOnlyOnScreen) {
    ScopedFakeClock time;
    StoryStore store([]() -> QCoro::Task<StoryFeed> { co_return StoryFeed{}; });
    int refreshes = 0;
    StoriesDriver driver(store, [&] { ++refreshes; });
    // Only the step from no view to one view refreshes. The second join just raises the count of
    // users, and each join needs its own leave.
    driver.join();
    driver.join();
    EXPECT_EQ(refreshes, 1) << "one immediate refresh for the first view";
    time.clock.advance(StoriesDriver::kPeriodMs);
    EXPECT_EQ(refreshes, 2) << "one timer for two views";
    emit Im::I().momentsNotices("story");
    EXPECT_EQ(refreshes, 3) << "a friend's new story is fetched at once";
    emit Im::I().momentsNotices("like");
    EXPECT_EQ(refreshes, 3) << "other moments notices leave the stories alone";
    // The period passes while the app is hidden, so a timer that kept ticking would show up as a
    // fourth refresh before the return to the screen.
    AppLifecycle::I().overrideState(AppLifecycleState::Hidden);
    time.clock.advance(StoriesDriver::kPeriodMs);
    EXPECT_EQ(refreshes, 3) << "no refresh while hidden";
    AppLifecycle::I().overrideState(AppLifecycleState::Resumed);
    EXPECT_EQ(refreshes, 4) << "the return to the screen refreshes";
    // The lifecycle state is shared by the process, so the override is taken off again. This must
    // not count as another return to the screen: the total stays at 4 below.
    AppLifecycle::I().overrideState(std::nullopt);
    driver.leave();
    EXPECT_EQ(driver.users(), 1);
    driver.leave();
    EXPECT_EQ(driver.users(), 0);
    // Three periods go by so that a timer left running would be sure to show.
    time.clock.advance(StoriesDriver::kPeriodMs * 3);
    EXPECT_EQ(refreshes, 4) << "stopped with the last view";
    emit Im::I().momentsNotices("story");
    EXPECT_EQ(refreshes, 4) << "no notice is heard without a view";
    driver.join();
    EXPECT_EQ(refreshes, 5) << "a new first view refreshes at once";
    driver.leave();
}

}  // namespace

// Through the app's own wiring: the chat list's summary of a story reply,
// and the moments inbox's preview of a story the store does not know.
namespace {

TEST(StoryWiringTest, TheAppSummarisesRepliesAndSharesOfStories) {
    // The hooks are process-wide: put back what was there.
    const auto kinds = fenk::kinds::KindHooks::I();
    // Plain auto makes a copy here and not an alias. With a reference, the wiring call would
    // change the saved hooks too, and the assignment at the end would restore nothing.
    const auto moments = fenk::ui::moments::momentsHooks();
    fenk::app::wireStoryScreens();
    const Json reaction = msg110(R"({"type":"storyreply","story":"s1","thumb":"","kind":"img","emoji":"🔥"})");
    const Json share = msg110(R"({"type":"storyshare","story":"s1","owner":"u1","thumb":"","kind":"img"})");
    // The expected tag comes from the same translation table as the summary, so the test does not
    // depend on the language in use.
    const QString tag = fenk::i18n::t("story.tag");
    EXPECT_EQ(fenk::msg_rules::summaryOf(reaction, QStringLiteral("me")), tag + " 🔥");
    EXPECT_EQ(fenk::msg_rules::summaryOf(share, QStringLiteral("me")), tag);
    // The hook is called on the next line, so the test has to stop here if the wiring did not set
    // it.
    ASSERT_TRUE(fenk::ui::moments::momentsHooks().storyPreview);
    EXPECT_FALSE(fenk::ui::moments::momentsHooks().storyPreview("unknown"));
    fenk::kinds::KindHooks::I() = kinds;
    fenk::ui::moments::momentsHooks() = moments;
}

}  // namespace
