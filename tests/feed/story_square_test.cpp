// Square stories in the viewer: the source fills each user's list as they
// come and gives further users at the end; the side column's share, report
// and block; and the comments sheet (load, send, close with the count, the
// actions on a comment).
#include "engine/fake_clock.h"
#include "support/await.h"
#include "ui/stories/story_comments_sheet.h"
#include "ui/stories/story_viewer.h"
#include "support/ui_helpers.h"
#include "feed/story_store.h"
#include "ui/stories/stories_row.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/comment_input_bar.h"
#include "util/json_safe.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>

using namespace fenk;
using fenk::stories::SquareSource;
using fenk::stories::Story;
using fenk::stories::StoryComment;
using fenk::stories::StoryGroup;
using ViewerPage = fenk::ui::stories::StoryViewer;
using fenk::ui::stories::CommentsEnv;
using fenk::ui::stories::StoryCommentsSheet;
using fenk::ui::stories::ViewerEnv;

namespace {

// The size matches the picture that plainEnv paints, and the mode "square" is what marks the story
// as one for the square. The URL is never fetched by viewers that use plainEnv, as its picture
// function ignores it.
Story sq(const QString& id, const QString& owner, bool seen = false) {
    Story s;
    s.id = id;
    s.owner = owner;
    s.media.url = "http://127.0.0.1/" + id + ".jpg";
    s.media.w = 90;
    s.media.h = 160;
    s.visibility.mode = "square";
    s.seen = seen;
    return s;
}

// The picture task never suspends and touches no network, so one round of events is enough to have
// the story on screen. Only the calls a test needs are added on top, and the default user "me"
// owns none of the stories.
ViewerEnv plainEnv(const QString& me = "me") {
    ViewerEnv env;
    env.me = me;
    env.picture = [](QString) -> QCoro::Task<QImage> {
        QImage img(90, 160, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        co_return img;
    };
    return env;
}

// The functions made here keep a pointer to this object and write their records into it. It must
// therefore outlive the viewer, which is why each test declares its Source first.
struct Source {
    QHash<QString, QList<Story>> people;
    QList<QList<StoryGroup>> more;  // one answer per call, then none
    QStringList asked;
    int moreCalls = 0;

    SquareSource make() {
        SquareSource s;
        s.person = [this](QString user) -> QCoro::Task<QList<Story>> {
            asked << user;
            // A user who was not filled in gets an empty list, so tests that do not care about
            // further stories can leave people empty.
            co_return people.value(user);
        };
        s.morePeople = [this]() -> QCoro::Task<QList<StoryGroup>> {
            ++moreCalls;
            // Each call uses up one prepared answer. The check for an empty list comes first
            // because takeFirst must not be called on one.
            co_return more.isEmpty() ? QList<StoryGroup>{} : more.takeFirst();
        };
        s.noProfile = [](const QString& user) { return user == "hidden"; };
        return s;
    }
};

TEST(StorySquareTest, EachUsersStoriesArriveAndMoreUsersFollowTheLast) {
    ScopedFakeClock time;
    Source source;
    // bob's group starts with his latest story only; the source has all three.
    source.people["bob"] = {sq("b1", "bob", true), sq("b2", "bob"), sq("b3", "bob")};
    // The single answer offers bob a second time, with a story b9 that he does not have in the
    // viewer, next to dan, who is new. Only dan may be added.
    source.more = {{StoryGroup{"bob", {sq("b9", "bob")}, true, 0}, StoryGroup{"dan", {sq("d1", "dan")}, true, 0}}};
    int closed = 0;
    ViewerPage v(plainEnv(), {StoryGroup{"bob", {sq("b3", "bob")}, true, 0}}, 0, std::nullopt, source.make());
    QObject::connect(&v, &ViewerPage::closed, [&] { ++closed; });
    v.resize(400, 700);
    v.show();
    test::processEvents();
    EXPECT_EQ(source.asked, QStringList{"bob"});
    ASSERT_EQ(v.cursor().currentGroup().stories.size(), 3);
    EXPECT_EQ(v.cursor().current().id, "b3") << "still on the story that was showing";
    // The viewer began at index 0 of a list with one story. When the full list arrives, the
    // position follows the story and not the number, so b3 is now at index 2.
    EXPECT_EQ(v.cursor().index(), 2);
    v.prev();
    test::processEvents();
    EXPECT_EQ(v.cursor().current().id, "b2");
    EXPECT_EQ(source.asked, QStringList{"bob"}) << "one request per user and viewer";
    // The first call goes from b2 back to b3. The second runs past the end of the last known user
    // and so triggers the request for more people.
    v.next();
    v.next();
    test::processEvents();
    EXPECT_EQ(source.moreCalls, 1);
    EXPECT_EQ(v.cursor().currentGroup().userID, "dan") << "known users are not added again";
    EXPECT_EQ(v.cursor().groups().size(), 2);
    // dan is now the last user and the prepared answers are used up, so this second request comes
    // back empty.
    v.person(1);
    test::processEvents();
    EXPECT_EQ(source.moreCalls, 2);
    EXPECT_EQ(closed, 1) << "no new users: the viewer closes";
}

TEST(StorySquareTest, SwipingDownOnTheFirstUserRestartsInsteadOfClosing) {
    ScopedFakeClock time;
    Source source;
    int closed = 0;
    ViewerPage v(plainEnv(), {StoryGroup{"bob", {sq("b1", "bob")}, true, 0}}, 0, std::nullopt, source.make());
    QObject::connect(&v, &ViewerPage::closed, [&] { ++closed; });
    v.resize(400, 700);
    v.show();
    test::processEvents();
    // A picture without music shows for 5 s, so 2 s bring the progress to about 0.4. The check
    // below makes sure there is progress to lose before the swipe.
    time.clock.advance(2'000);
    ASSERT_GT(v.progress(), 0.3);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(200, 200), QPointF(200, 200), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // The pointer ends 200 pixels below the press with the same x, which makes a straight downward
    // swipe. A release names the left button as its cause but reports no button as still held.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(200, 400), QPointF(200, 400), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&v, &press);
    QApplication::sendEvent(&v, &release);
    EXPECT_EQ(closed, 0);
    // The fake clock stands still between the release and this check, so a restart gives exactly
    // 0.
    EXPECT_DOUBLE_EQ(v.progress(), 0) << "the current story starts over";
}

TEST(StorySquareTest, SideActionsShareReportAndBlock) {
    ScopedFakeClock time;
    Source source;
    ViewerEnv env = plainEnv();
    QStringList shared;
    QList<Json> reported;
    QStringList blocked;
    // The confirm function reads this variable by reference at each call, so the same viewer can
    // be refused first and allowed later.
    bool agree = false;
    env.share = [&shared](QWidget*, Story s) -> QCoro::Task<> {
        shared << s.id;
        co_return;
    };
    env.report = [&reported](const QWidget*, Json target) -> QCoro::Task<> {
        reported << target;
        co_return;
    };
    env.squareBlock = [&blocked](QString user) -> QCoro::Task<> {
        blocked << user;
        co_return;
    };
    env.confirmBlock = [&agree](const QWidget*) -> QCoro::Task<bool> { co_return agree; };
    ViewerPage v(env, {StoryGroup{"bob", {sq("b1", "bob")}, true, 0}, StoryGroup{"cat", {sq("c1", "cat")}, true, 0}},
                 0, std::nullopt, source.make());
    v.resize(400, 700);
    v.show();
    test::processEvents();
    // Each action is awaited to its end before the next begins, so the records cannot mix and
    // playback has a chance to resume in between.
    QCoro::waitFor(v.share());
    EXPECT_EQ(shared, QStringList{"b1"});
    QCoro::waitFor(v.squareMenu("report"));
    ASSERT_EQ(reported.size(), 1);
    // A story is reported by its own id alone, while a comment's target also carries the id of its
    // story.
    EXPECT_EQ(reported[0], (Json{{"type", "story"}, {"targetID", "b1"}}));
    // The confirmation is asked before anything is done: a refusal sends no block and leaves bob's
    // group in place.
    QCoro::waitFor(v.squareMenu("block"));
    EXPECT_TRUE(blocked.isEmpty()) << "declined: nothing is sent";
    EXPECT_EQ(v.cursor().currentGroup().userID, "bob");
    agree = true;
    QCoro::waitFor(v.squareMenu("block"));
    EXPECT_EQ(blocked, QStringList{"bob"});
    // Blocking removes the whole group of the user and not just the story on screen, so the cursor
    // comes to stand on cat, the only group left.
    EXPECT_EQ(v.cursor().currentGroup().userID, "cat") << "the blocked user's stories leave the viewer";
    EXPECT_EQ(v.cursor().groups().size(), 1);
    // The viewer has just moved to another user, whose picture needs a round of events before its
    // time can run.
    test::processEvents();
    EXPECT_TRUE(v.running()) << "playback goes on after each action";
}

TEST(StorySquareTest, OwnSquareStoryHasNoMenuAndNoLike) {
    ScopedFakeClock time;
    Source source;
    ViewerEnv env = plainEnv("bob");
    int likes = 0;
    QList<Json> reported;
    env.like = [&likes](QString) -> QCoro::Task<> {
        ++likes;
        co_return;
    };
    env.report = [&reported](const QWidget*, Json target) -> QCoro::Task<> {
        reported << target;
        co_return;
    };
    // The viewer's user and the story's owner are both "bob", which is the one condition that sets
    // this test apart from the others.
    ViewerPage v(env, {StoryGroup{"bob", {sq("b1", "bob")}, false, 0}}, 0, 0, source.make());
    v.resize(400, 700);
    v.show();
    test::processEvents();
    EXPECT_TRUE(v.sideBox(ViewerPage::Side::more).isNull()) << "no menu on one's own story";
    // like and squareMenu are called directly, without a button. The refusal therefore has to sit
    // in the methods themselves, and hiding the menu would not be enough.
    QCoro::waitFor(v.like());
    QCoro::waitFor(v.squareMenu("report"));
    EXPECT_EQ(likes, 0);
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_TRUE(source.asked.isEmpty()) << "one's own list is not fetched";
}

// The comments sheet on fakes; a `gate` holds the load until released.
class StoryCommentsTest : public ::testing::Test {
protected:
    // The functions read the fixture's flags at each call, so a test can switch a failure or a
    // refusal on while its sheet is open. They hold a pointer to the fixture, which outlives the
    // sheets because those are local to the tests.
    CommentsEnv env(const QString& me) {
        CommentsEnv e;
        e.me = me;
        e.load = [this](QString) -> QCoro::Task<QList<StoryComment>> {
            while (holdLoad) co_await Clock::I().delay(10);
            // The flag is looked at after the hold, so a load that was kept waiting takes the
            // outcome set at the time of its release.
            if (loadFails) throw std::runtime_error("offline");
            co_return QList<StoryComment>(stored);  // a copy: the task takes what it returns
        };
        e.add = [this](QString, QString text) -> QCoro::Task<StoryComment> {
            // The text is noted before the failure is raised, so a failed attempt is also counted
            // in sent. The new comment's id comes from that count: n1 for the first, n2 for the
            // second.
            sent << text;
            if (addFails) throw std::runtime_error("offline");
            co_return StoryComment{QString("n%1").arg(sent.size()), "me", text, 1};
        };
        e.remove = [this](QString story, QString comment) -> QCoro::Task<> {
            // Both ids go into one entry, so a single comparison shows that the right comment of
            // the right story was removed.
            removed << story + "/" + comment;
            co_return;
        };
        e.report = [this](const QWidget*, Json target) -> QCoro::Task<> {
            reported << target;
            co_return;
        };
        e.confirmDelete = [this](const QWidget*) -> QCoro::Task<bool> { co_return agree; };
        e.nameOf = [](const QString& u) { return u; };
        return e;
    }
    // setPlainText replaces what the field holds, so text kept from an earlier failed send does
    // not run into the new one.
    void type(StoryCommentsSheet& sheet, const QString& text) { sheet.input()->field()->setPlainText(text); }

    ScopedFakeClock time;
    QList<StoryComment> stored{{"m1", "bob", "hi", 5}, {"m2", "carol", "nice", 0}, {"m3", "dave", "wow", 7}};
    // By default the load answers at once, nothing fails and each deletion is confirmed; a test
    // changes only the flag it is about.
    bool holdLoad = false, loadFails = false, addFails = false, agree = true;
    QStringList sent, removed;
    QList<Json> reported;
};

TEST_F(StoryCommentsTest, SendingAppendsAndTheCountAnswersTheViewer) {
    StoryCommentsSheet sheet(env("me"), sq("s1", "carol"));
    sheet.resize(400, 500);
    sheet.show();
    test::processEvents();
    ASSERT_TRUE(sheet.loaded());
    EXPECT_EQ(sheet.count(), 3);
    type(sheet, "   ");
    QCoro::waitFor(sheet.send());
    EXPECT_TRUE(sent.isEmpty()) << "spaces only: nothing";
    // The spaces at both ends are cut before sending, as the list of sent texts below shows. A
    // text of spaces only becomes empty by the same rule and makes no call.
    type(sheet, "  first  ");
    QCoro::waitFor(sheet.send());
    type(sheet, "second");
    QCoro::waitFor(sheet.send());
    EXPECT_EQ(sent, (QStringList{"first", "second"}));
    EXPECT_EQ(sheet.count(), 5) << "three loaded and two sent";
    EXPECT_EQ(sheet.comments().last().text, "second") << "new ones at the end";
    EXPECT_TRUE(sheet.input()->text().isEmpty());
    // The sheet deals with the thrown error itself: waitFor returns normally, the busy state is
    // cleared so that the user can try again, and the count stays at 5.
    addFails = true;
    type(sheet, "third");
    QCoro::waitFor(sheet.send());
    EXPECT_EQ(sheet.input()->text(), "third") << "a failed send keeps the text";
    EXPECT_FALSE(sheet.sending());
    EXPECT_EQ(sheet.count(), 5);
}

TEST_F(StoryCommentsTest, BeforeTheLoadEndsTheSheetAnswersNothing) {
    holdLoad = true;
    // The load begins with the constructor, as the sheet is never shown in this test.
    StoryCommentsSheet sheet(env("me"), sq("s1", "carol"));
    test::processEvents();
    EXPECT_FALSE(sheet.count().has_value()) << "closed while loading: the viewer keeps its count";
    holdLoad = false;
    // The held load looks at its flag every 10 ms of fake time, so clearing the flag is not
    // enough: the clock has to move as well. 20 ms cover the next look.
    time.clock.advance(20);
    ASSERT_TRUE(test::waitUntil([&] { return sheet.loaded(); }));
    EXPECT_EQ(sheet.count(), 3);
    loadFails = true;
    StoryCommentsSheet failed(env("me"), sq("s1", "carol"));
    // loaded means that the load has ended, not that it succeeded. After a failure the count stays
    // without a value, so an error cannot be mistaken for a story with 0 comments.
    ASSERT_TRUE(test::waitUntil([&] { return failed.loaded(); }));
    EXPECT_FALSE(failed.count().has_value());
    EXPECT_FALSE(failed.error().isEmpty()) << "the error text replaces the list";
}

TEST_F(StoryCommentsTest, CommentActionsCopyReportAndDeleteByRight) {
    // The comment acted on is bob's. dave neither wrote it nor owns the story, so he may not
    // delete it; carol did not write it either but owns the story.
    for (const QString me : {"dave", "carol"}) {
        SCOPED_TRACE(me.toStdString() + (me == "carol" ? " (the story's owner)" : " (a viewer)"));
        removed.clear();
        reported.clear();
        // Each pass opens a new sheet that loads the stored list again, so carol's deletion and
        // dave's refusal do not affect each other.
        StoryCommentsSheet sheet(env(me), sq("s1", "carol"));
        test::processEvents();
        ASSERT_TRUE(sheet.loaded());
        const StoryComment bobs = stored[0];
        // The result of act tells whether the comment is gone, so copying answers false although
        // it worked.
        EXPECT_FALSE(QCoro::waitFor(sheet.act(bobs, "copy")));
        EXPECT_EQ(QApplication::clipboard()->text(), "hi");
        QCoro::waitFor(sheet.act(bobs, "report"));
        ASSERT_EQ(reported.size(), 1);
        EXPECT_EQ(jsafe::text(reported[0], "targetID"), "s1/m1");
        const bool gone = QCoro::waitFor(sheet.act(bobs, "delete"));
        EXPECT_EQ(gone, me == "carol") << "only the author and the story's owner delete";
        EXPECT_EQ(removed, me == "carol" ? QStringList{"s1/m1"} : QStringList{});
        // The fake removal does not touch the stored list, so the 2 can only come from the sheet
        // taking the comment out of its own list.
        EXPECT_EQ(sheet.count(), me == "carol" ? 2 : 3);
    }
    // carol has the right to delete, as the loop showed, so only the refused confirmation can stop
    // this one.
    agree = false;
    StoryCommentsSheet sheet(env("carol"), sq("s1", "carol"));
    test::processEvents();
    // carol's pass in the loop left "s1/m1" in the record, which would make the check below fail.
    removed.clear();
    EXPECT_FALSE(QCoro::waitFor(sheet.act(stored[0], "delete")));
    EXPECT_TRUE(removed.isEmpty()) << "declined: nothing deleted";
}

// Pictures for a look by eye, in both appearances: the square viewer with
// its side column, the comments sheet, and a circle row with public users.
TEST(StorySquareShots, BothAppearances) {
    ScopedFakeClock time;
    ui::themes().install();
    for (const bool dark : {false, true}) {
        ui::themes().setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        // A change of mode fades in over this time. Without the step the pictures would be taken
        // with the colours still between the two appearances.
        time.clock.advance(ui::ThemeController::kAnimationMs);
        const QString suffix = dark ? "_dark.png" : "_light.png";
        Source source;
        Story story = sq("b1", "bob");
        story.likes = 1234;
        story.comments = 3;
        story.overlays << fenk::stories::StoryOverlay{"text", "Beach day", 0.5, 0.3, 1.2, 0, "#FFCC00"};
        ViewerPage v(plainEnv(), {StoryGroup{"bob", {story}, true, 0}}, 0, std::nullopt, source.make());
        v.resize(420, 760);
        v.show();
        test::processEvents();
        EXPECT_TRUE(test::grabPng(&v, test::shotsDir() + "/story_square_viewer" + suffix));
        CommentsEnv env;
        env.me = "carol";
        env.load = [](QString) -> QCoro::Task<QList<StoryComment>> {
            co_return QList<StoryComment>{{"m1", "bob", "Where is this? Looks lovely", 5},
                                          {"m2", "carol", "A beach near the old harbour, early in the morning", 0},
                                          {"m3", "dave", "wow", 7}};
        };
        env.nameOf = [](const QString& u) { return u; };
        StoryCommentsSheet sheet(env, sq("s1", "carol"));
        sheet.resize(420, 500);
        sheet.show();
        test::processEvents();
        EXPECT_TRUE(test::grabPng(&sheet, test::shotsDir() + "/story_comments_sheet" + suffix));
        fenk::stories::StoryStore store([]() -> QCoro::Task<fenk::stories::StoryFeed> {
            fenk::stories::StoryFeed feed;
            feed.groups << StoryGroup{"bob", {sq("b1", "bob")}, true, 0};
            co_return feed;
        });
        // The friends' circles must be in the store before the public users are set, since the
        // check below depends on bob being known as a friend.
        test::await(store.load());
        ui::stories::StoriesRow row(store, true);
        // Three users are offered and bob is dropped because the feed already has a circle for
        // him, which leaves eve and fay.
        row.setPublic({{"eve", sq("e1", "eve"), true}, {"bob", sq("b2", "bob"), true}, {"fay", sq("f1", "fay"), false}});
        EXPECT_EQ(row.publicGroups().size(), 2) << "bob is already a friend's circle";
        // The height is read after the public users are in, so that the row is sized for what it
        // will show.
        row.resize(420, row.sizeHint().height());
        row.show();
        EXPECT_TRUE(test::grabPng(&row, test::shotsDir() + "/stories_row_public" + suffix));
    }
    // The theme is shared by the process and the loop ends in the dark mode. Setting it back and
    // letting the fade finish keeps later tests from starting in the wrong colours.
    ui::themes().setMode(ui::ThemeMode::Light);
    time.clock.advance(ui::ThemeController::kAnimationMs);
}

}  // namespace
