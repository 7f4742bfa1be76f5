// The story viewer offscreen on a fake clock: timed progress that pauses
// while held and resumes with the time it had left, a view reported at each
// showing, replies and reactions handed to the env, own stories' viewer
// count, and the keys. Also the painted row and header sizes.
#include "engine/clock.h"
#include "engine/fake_clock.h"
#include "feed/story_filters.h"
#include "feed/story_store.h"
#include "ui/stories/stories_row.h"
#include "ui/stories/story_comments_sheet.h"
#include "ui/stories/story_paint.h"
#include "ui/stories/story_viewer.h"
#include "util/json_safe.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

using namespace fenk;
using fenk::stories::Story;
using fenk::stories::StoryFeed;
using fenk::stories::StoryGroup;
using ViewerPage = fenk::ui::stories::StoryViewer;
using fenk::ui::stories::ViewerEnv;

namespace {

// An empty music record is enough to make this a picture with music, which the progress test
// expects to run 15 s instead of 5 s.
Story pic(const QString& id, const QString& owner, bool music = false) {
    Story s;
    s.id = id;
    s.owner = owner;
    s.media.url = "http://127.0.0.1/" + id + ".jpg";
    s.media.w = 90;
    s.media.h = 160;
    if (music) s.music = feed::NoteMusic{};
    return s;
}

// What the viewer asked of its env, in the order of the calls. The env keeps references to it, so
// it is declared before the viewer in each test and outlives it.
struct Seen {
    QStringList views, reactions, replies;
    QList<bool> music;
};

// Answers come without a wait on the clock, so settle() is enough to get a viewer ready and the
// tests stay in charge of time.
ViewerEnv envFor(Seen& seen, const QString& me = "me") {
    ViewerEnv env;
    env.me = me;
    env.picture = [](QString) -> QCoro::Task<QImage> {
        QImage img(90, 160, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        co_return img;
    };
    // The same callback carries plain views and reactions, and an empty reaction tells them apart:
    // "a1" is noted under views, "a1🔥" under reactions.
    env.view = [&seen](QString id, QString reaction) -> QCoro::Task<> {
        (reaction.isEmpty() ? seen.views : seen.reactions) << (id + reaction);
        co_return;
    };
    env.viewers = [](QString) -> QCoro::Task<QList<fenk::stories::StoryViewer>> {
        // Two entries, which is the count that the own-story test expects from viewerCount().
        co_return QList<fenk::stories::StoryViewer>{{"bob", 1, ""}, {"carol", 2, "🔥"}};
    };
    env.reply = [&seen](QString owner, Story s, QString text, QString emoji) -> QCoro::Task<bool> {
        // Noted as owner, story id and content, such as "alice:a1:nice". Text and emoji share the
        // last place, so a reply reads the same way whichever of them it carries.
        seen.replies << owner + ":" + s.id + ":" + text + emoji;
        co_return true;
    };
    env.pauseMusic = [&seen](bool paused) { seen.music << paused; };
    env.nameOf = [](const QString& u) { return u; };
    return env;
}

// A square source whose users have no further stories and no more users.
fenk::stories::SquareSource squareSource() {
    fenk::stories::SquareSource source;
    source.person = [](QString) -> QCoro::Task<QList<Story>> { co_return QList<Story>{}; };
    source.morePeople = []() -> QCoro::Task<QList<StoryGroup>> { co_return QList<StoryGroup>{}; };
    source.noProfile = [](const QString&) { return false; };
    return source;
}

// Several rounds, because handling one event may post another. The fake clock does not move here,
// so timers that wait on it do not come due.
void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Walks through three stories of two users. The first picture runs 5 s, so 2500 ms is half of it,
// and the half that is left has to survive a hold.
TEST(StoryViewerTest, ProgressRunsOnTheClockPausesAndAdvances) {
    ScopedFakeClock time;
    Seen seen;
    StoryGroup a{"alice", {pic("a1", "alice"), pic("a2", "alice", true)}, true, 0};
    StoryGroup b{"bob", {pic("b1", "bob")}, true, 0};
    ViewerPage v(envFor(seen), {a, b}, 0, std::nullopt);
    v.resize(400, 700);
    v.show();
    settle();
    ASSERT_TRUE(v.ready());
    EXPECT_TRUE(v.running());
    time.clock.advance(2500);
    EXPECT_DOUBLE_EQ(v.progress(), 0.5);
    v.setHolding(true);
    // Twice the length of the story, so a hold that let time through would have moved the cursor
    // on.
    time.clock.advance(10'000);
    EXPECT_DOUBLE_EQ(v.progress(), 0.5) << "held: the progress stands";
    EXPECT_EQ(v.cursor().current().id, "a1");
    v.setHolding(false);
    // 2500 ms before the hold and 2500 ms after it make up the 5 s. Starting the story over on
    // release would leave it at a1 here.
    time.clock.advance(2500);
    settle();
    EXPECT_EQ(v.cursor().current().id, "a2") << "resumed with the time it had left, then on";
    // Long enough to end a picture without music; the 10'000 ms that follow complete the 15 s of
    // this one.
    time.clock.advance(5000);
    settle();
    EXPECT_EQ(v.cursor().current().id, "a2") << "a picture with music runs 15 s";
    time.clock.advance(10'000);
    settle();
    EXPECT_EQ(v.cursor().current().id, "b1");
    // Checked before the arrow key, which brings a1 on show again.
    EXPECT_EQ(seen.views, (QStringList{"a1", "a2", "b1"}));
    // Back on the very first story restarts it; forward off the last closes.
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    // Sent straight to the viewer, so the test does not depend on which widget has the focus
    // offscreen.
    QApplication::sendEvent(&v, &up);
    settle();
    EXPECT_EQ(v.cursor().current().id, "a1") << "arrow up: the previous user's first story";
    int closed = 0;
    QObject::connect(&v, &ViewerPage::closed, [&] { ++closed; });
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&v, &esc);
    EXPECT_EQ(closed, 1);
}

TEST(StoryViewerTest, RepliesAndReactionsGoToTheOwner) {
    ScopedFakeClock time;
    Seen seen;
    ViewerPage v(envFor(seen), {StoryGroup{"alice", {pic("a1", "alice")}, true, 0}}, 0, std::nullopt);
    v.resize(400, 700);
    v.show();
    settle();
    // With no reaction given and nothing but spaces in the text, trimming leaves nothing to send.
    QCoro::waitFor(v.send({}, "   "));
    EXPECT_TRUE(seen.replies.isEmpty()) << "only spaces: nothing sent";
    v.replyField()->setText("  nice  ");
    // The spaces around the text are dropped as well, which is why the reply below reads "nice".
    QCoro::waitFor(v.send({}, v.replyField()->text()));
    QCoro::waitFor(v.send(ViewerPage::reactions()[5], {}));
    EXPECT_EQ(seen.replies, (QStringList{"alice:a1:nice", "alice:a1:🔥"}));
    // The text reply leaves no entry here: reactions alone go through both reply and view.
    EXPECT_EQ(seen.reactions, QStringList{"a1🔥"}) << "a reaction is also recorded on the story";
    EXPECT_TRUE(v.replyField()->text().isEmpty()) << "cleared after it was sent";
}

// A reaction sent as the viewer closes is still recorded on the story.
TEST(StoryViewerTest, AReactionSentAsTheViewerClosesStillCounts) {
    ScopedFakeClock time;
    Seen seen;
    ViewerEnv env = envFor(seen);
    // The reply takes a second; nothing of the lambda is read after its wait.
    env.reply = [&seen](QString owner, Story s, QString text, QString emoji) -> QCoro::Task<bool> {
        // Noted before the wait, because a coroutine lambda reaches its captures through the
        // closure, and that closure goes away with the viewer that holds the env.
        seen.replies << owner + ":" + s.id + ":" + text + emoji;
        auto waiting = Clock::I().delay(1000);
        co_await std::move(waiting);
        co_return true;
    };
    // On the heap, so that the test can destroy it in the middle of a send.
    auto* v = new ViewerPage(std::move(env), {StoryGroup{"alice", {pic("a1", "alice")}, true, 0}}, 0, std::nullopt);
    v->resize(400, 700);
    v->show();
    settle();
    auto sending = v->send(ViewerPage::reactions()[5], {});
    // Makes sure the send really is suspended. Had it finished already, deleting the viewer would
    // prove nothing.
    ASSERT_FALSE(sending.isReady()) << "the reply is on its way";
    delete v;
    // Lets the reply finish after the viewer is gone. The rest of send() then runs without it, so
    // whatever it needs past the wait must be held by the coroutine itself and not read from
    // members.
    time.clock.advance(1000);
    QCoro::waitFor(std::move(sending));
    EXPECT_EQ(seen.replies, QStringList{"alice:a1:🔥"});
    EXPECT_EQ(seen.reactions, QStringList{"a1🔥"});
}

TEST(StoryViewerTest, OwnStoryCountsViewersAndReportsNoView) {
    ScopedFakeClock time;
    Seen seen;
    // The env's user is the owner of the story, and that is what makes it an own story: viewers
    // are counted, and neither a view nor a reply bar is expected.
    ViewerPage v(envFor(seen, "alice"), {StoryGroup{"alice", {pic("a1", "alice")}, false, 0}}, 0, 0);
    v.resize(400, 700);
    v.show();
    settle();
    EXPECT_EQ(v.viewerCount(), 2);
    EXPECT_TRUE(seen.views.isEmpty());
    EXPECT_FALSE(v.replyField()->isVisible()) << "no reply bar on an own story";
}

TEST(StoriesHeaderTest, WidthFollowsTheGroups) {
    StoryFeed feed;
    EXPECT_EQ(ui::stories::StoriesHeader::widthFor(feed), 0);
    // Five groups are more than the header has room for, so the width must stop growing at three
    // faces.
    for (int n = 1; n <= 5; ++n) feed.groups << StoryGroup{QString::number(n), {pic("s", "x")}, true, 0};
    EXPECT_EQ(ui::stories::StoriesHeader::widthFor(feed), 181) << "five groups: three faces";
    // Two groups give two faces. The step from 165 to 181 shows that the third face adds 16.
    feed.groups = feed.groups.mid(0, 2);
    EXPECT_EQ(ui::stories::StoriesHeader::widthFor(feed), 165);
}

}  // namespace

namespace {

// The same two likes are tried with an env that accepts them and with one that throws, starting
// from 4 likes.
TEST(StoryViewerTest, SquareLikeCountsOnceAndRollsBackOnFailure) {
    ScopedFakeClock time;
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the like fails" : "the like holds");
        Seen seen;
        ViewerEnv env = envFor(seen);
        int sent = 0;
        env.like = [&sent, fails](QString) -> QCoro::Task<> {
            // Counted before the throw, so failed attempts are part of the number too.
            ++sent;
            if (fails) throw std::runtime_error("offline");
            co_return;
        };
        Story square = pic("c1", "carol");
        // The mode makes this a square story, and the viewer also gets a square source for it.
        square.visibility.mode = "square";
        square.likes = 4;
        ViewerPage v(env, {StoryGroup{"carol", {square}, true, 0}}, 0, std::nullopt, squareSource());
        v.resize(400, 700);
        v.show();
        settle();
        EXPECT_TRUE(v.squareMode());
        EXPECT_FALSE(v.replyField()->isVisible()) << "the side column carries the actions";
        // waitFor would pass an exception on to the test, so like() has to deal with the failure
        // itself. When it holds, 4 becomes 5 and the second call sends nothing. When it fails, the
        // count is back at 4 and the second call may try again, hence two sent.
        QCoro::waitFor(v.like());
        QCoro::waitFor(v.like());
        EXPECT_EQ(v.cursor().current().likes, fails ? 4 : 5);
        EXPECT_EQ(sent, fails ? 2 : 1) << "once per story unless it failed";
    }
}

// The story belongs to carol throughout; the reader and the author of the comment vary. The lists
// are compared whole, so their order counts as well.
TEST(StoryViewerTest, SquareCommentChoicesFollowAuthorAndOwner) {
    Story story = pic("c1", "carol");
    story.visibility.mode = "square";
    const struct {
        const char* me;
        const char* author;
        QStringList choices;
    } cases[] = {
        {"carol", "bob", {"copy", "delete", "report"}},  // the owner deletes any comment, reports others'
        {"carol", "carol", {"copy", "delete"}},          // never reports their own
        {"bob", "bob", {"copy", "delete"}},              // the author deletes their own
        {"dave", "bob", {"copy", "report"}},             // anyone else copies and reports
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.me) + " on " + c.author + "'s comment");
        const fenk::stories::StoryComment comment{"m1", c.author, "hello", 5};
        EXPECT_EQ(fenk::ui::stories::commentChoices(c.me, story, comment), c.choices);
        const auto target = fenk::ui::stories::commentReportTarget(story, comment, c.me);
        // The menu and the report must agree: a target exists exactly where "report" is offered.
        EXPECT_EQ(target.has_value(), c.choices.contains("report"));
        if (target) {
            // The target joins the ids of story and comment, since the report is about the comment
            // within that story. The sender is the author of the comment, not the owner of the
            // story.
            EXPECT_EQ(*target, (Json{{"type", "story_comment"}, {"targetID", "c1/m1"}, {"senderID", c.author},
                                     {"summary", "hello"}}));
        }
    }
}

TEST(StoryViewerTest, OwnStorySavesAndTheSquareAvatarOpensTheProfile) {
    ScopedFakeClock time;
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the save fails" : "the save works");
        Seen seen;
        ViewerEnv env = envFor(seen, "alice");
        QStringList saved;
        env.save = [&saved, fails](const QWidget*, Story s) -> QCoro::Task<> {
            // Noted before the throw, so both rounds can check that the save was asked for with
            // the story's own address.
            saved << s.media.url;
            if (fails) throw std::runtime_error("disk full");
            co_return;
        };
        ViewerPage v(env, {StoryGroup{"alice", {pic("a1", "alice")}, false, 0}}, 0, 0);
        v.resize(400, 700);
        v.show();
        settle();
        QCoro::waitFor(v.saveCurrent());
        EXPECT_EQ(saved, QStringList{"http://127.0.0.1/a1.jpg"});
        // Saving holds the progress, and the hold must be let go on failure as well, or the story
        // would stand still from then on.
        EXPECT_TRUE(v.running()) << "held only while saving";
    }
    // The square side's avatar: another user's profile, never one's own.
    for (const QString me : {"dave", "carol"}) {
        SCOPED_TRACE(me.toStdString());
        Seen seen;
        ViewerEnv env = envFor(seen, me);
        QStringList opened;
        env.openProfile = [&opened](QWidget*, QString user) -> QCoro::Task<> {
            opened << user;
            co_return;
        };
        Story square = pic("c1", "carol");
        square.visibility.mode = "square";
        ViewerPage v(env, {StoryGroup{"carol", {square}, true, 0}}, 0, std::nullopt, squareSource());
        v.resize(400, 700);
        v.show();
        settle();
        QCoro::waitFor(v.openOwnerProfile());
        // Carol is the owner of the story, so for her the call must end without opening anything;
        // dave gets her profile.
        EXPECT_EQ(opened, me == "dave" ? QStringList{"carol"} : QStringList{});
    }
}

}  // namespace

namespace {

// A picture with fine detail and hard edges, as photos have.
QImage detailedPicture(int w, int h) {
    // The channels change at different rates and wrap around, which gives the hard edges: at y 3,
    // red is 255 at x 36 and 6 at x 37. A picture shifted or scaled a little differently shows up
    // clearly in such a pattern.
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb((x * 7 + y) & 255, (y * 3) & 255, (x ^ y) & 255));
    return img;
}

// Both ways of painting go through here with the same hints on the same black ground, so a
// difference between two results comes from the painting itself.
QImage framed(QSize size, const std::function<void(QPainter&)>& paint) {
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    paint(p);
    return out;
}

// The gap of a pixel is the largest difference among its three channels: (10, 20, 30) against (12,
// 20, 25) gives 5. Returns the largest gap and puts the average of the gaps in mean. The loops
// follow the size of a, so b must be at least as large, and an empty picture would leave mean with
// nothing to divide by.
int largestChannelGap(const QImage& a, const QImage& b, double* mean) {
    int most = 0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int gap = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                      std::abs(qBlue(p) - qBlue(q))});
            most = std::max(most, gap);
            sum += gap;
        }
    *mean = sum / (a.width() * a.height());
    return most;
}

}  // namespace

// The prepared picture (scaled, then filtered, once) painted looks like the
// full-size filtered picture drawn straight into the frame: same box, same
// soft edges, same colours but for rounding where a filter clamps.
TEST(StoryPaintTest, PreparedPictureLooksLikeTheFilteredPictureDrawn) {
    const QImage raw = detailedPicture(270, 480);
    struct Case {
        QString filter;
        QRect area;
    };
    // The areas differ in shape, wide and tall, and some start away from the corner, so that a
    // wrong offset or rounding of the box shows too.
    const Case cases[] = {{"", {0, 0, 200, 300}},      {"warm", {7, 0, 201, 333}}, {"mono", {0, 0, 333, 201}},
                          {"vintage", {13, 5, 180, 300}}, {"fade", {0, 0, 157, 421}}};
    for (const Case& c : cases) {
        Story s = pic("p", "alice");
        s.media.w = 270;
        s.media.h = 480;
        s.filter = c.filter;
        // right() and bottom() are the last pixel inside, so adding 9 leaves 8 px beyond the area:
        // 7 + 201 - 1 + 9 is a frame 216 wide. Paint that spills over the edge lands there and is
        // compared as well.
        const QSize frame(c.area.right() + 9, c.area.bottom() + 9);
        const auto filter = filters::storyColorFilter(c.filter);
        const QImage before = framed(frame, [&](QPainter& p) {
            // The reference filters at full size and scales while drawing. The prepared picture
            // does it the other way round, which is where the rounding differences come from.
            ui::stories::paintStoryFrame(p, c.area, filter ? filter->applied(raw) : raw, s);
        });
        const QImage after = framed(frame, [&](QPainter& p) {
            ui::stories::paintStoryFrame(p, ui::stories::prepareStoryPicture(raw, s, c.area, 1), s);
        });
        double mean = 0;
        const int most = largestChannelGap(before, after, &mean);
        // The bound is on the average, because where a filter clamps a single pixel may be further
        // off. Without a filter there is no such excuse, and the largest gap must be 0.
        EXPECT_LE(mean, 1.0) << c.filter.toStdString() << " (high-contrast detail: rounding only)";
        if (c.filter.isEmpty()) {
            EXPECT_EQ(most, 0) << "unfiltered: the very same pixels";
        }
    }
}

// While a story plays the frame is painted over and over from one prepared
// picture; a new size or the next story must not keep showing the old one.
TEST(StoryViewerTest, ShownPictureFollowsTheSizeAndTheStory) {
    ScopedFakeClock time;
    Seen seen;
    ViewerEnv env = envFor(seen);
    env.picture = [](QString url) -> QCoro::Task<QImage> {
        QImage img(90, 160, QImage::Format_RGB32);
        // The colour follows the address, so a grab tells which story's picture is on show: blue
        // for a2, red for a1.
        img.fill(url.contains("a2") ? QColor(0, 0, 200) : QColor(200, 0, 0));
        co_return img;
    };
    Story second = pic("a2", "alice");
    second.filter = "mono";
    ViewerPage v(env, {StoryGroup{"alice", {pic("a1", "alice"), second}, true, 0}}, 0, std::nullopt);
    v.resize(400, 700);
    v.show();
    settle();
    ASSERT_TRUE(v.ready());
    // Grabs the widget anew for each point, so the colour comes from a fresh paint and not from an
    // earlier shot.
    const auto at = [&v](int x, int y) { return v.grab().toImage().pixelColor(x, y); };
    for (int i = 0; i < 3; ++i) {
        // Three steps come to 99 ms, far from the end of the story, so the same picture has to be
        // painted each time.
        time.clock.advance(33);
        EXPECT_EQ(at(100, 400), QColor(200, 0, 0)) << "frame " << i;
    }
    // 90 x 160 in 200 x 700: a box 200 x 356 from y 172.
    v.resize(200, 700);
    settle();
    // At the old size the picture was 700 high and covered this point, so a picture kept from
    // before the resize would still show red here.
    EXPECT_EQ(at(100, 150), QColor(Qt::black)) << "above the smaller box";
    EXPECT_EQ(at(100, 400), QColor(200, 0, 0));
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(&v, &right);
    settle();
    ASSERT_EQ(v.cursor().current().id, "a2");
    // The filter weighs the channels into one brightness. Blue counts 0.0722, so 200 gives 14.44,
    // rounded to 14. Plain blue here would mean the filter was left out, and red that the old
    // picture stayed.
    const int grey = qRound(0.0722 * 200);
    EXPECT_EQ(at(100, 400), QColor(grey, grey, grey)) << "the next story, with its own filter";
}
