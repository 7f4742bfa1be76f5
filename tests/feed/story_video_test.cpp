// Video stories in the viewer on fake players and the fake clock: the
// progress runs for the video's own length (capped at 60 s), waits while the
// video buffers without pausing it, pauses the video while held, and going
// back on the first story starts the video over. Also the wheel and the
// trackpad: one user per gesture.
#include "fake_feed_players.h"

#include "api/origin.h"
#include "engine/fake_clock.h"
#include "support/await.h"
#include "ui/stories/story_viewer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWheelEvent>

using namespace fenk;
using fenk::stories::Story;
using fenk::stories::StoryGroup;
using ViewerPage = fenk::ui::stories::StoryViewer;
using fenk::ui::stories::ViewerEnv;

namespace {

// The id doubles as the file name, and makePlayer() looks the player's length up by that name in
// lengths. A clip and its length are therefore tied together by spelling: clip("v12") needs the
// key "v12.mp4".
Story clip(const QString& id, qint64 dur = 0) {
    Story s;
    s.id = id;
    s.owner = "alice";
    s.media.type = "video";
    // Media play only from the back end's own origin.
    const QString origin = api::Origin::get().toString();
    s.media.url = origin + "/" + id + ".mp4";
    s.media.thumb = origin + "/" + id + ".jpg";
    // The record counts in seconds while lengths counts in milliseconds. In the length test 20
    // here gives a run of 20'000, and 0 stands for no recorded length.
    s.media.dur = dur;
    return s;
}

// A picture story of 90 x 160, the same size as the image that env() hands back for it.
Story still(const QString& id, const QString& owner) {
    Story s;
    s.id = id;
    s.owner = owner;
    s.media.url = "http://127.0.0.1/" + id + ".jpg";
    s.media.w = 90;
    s.media.h = 160;
    return s;
}

class StoryVideoTest : public ::testing::Test {
protected:
    // The lambdas capture the fixture, so a viewer must not outlive it. The tests keep theirs as a
    // local in the test body, which is gone before the fixture is.
    ViewerEnv env() {
        ViewerEnv e;
        e.me = "me";
        e.picture = [](QString) -> QCoro::Task<QImage> {
            QImage img(90, 160, QImage::Format_RGB32);
            img.fill(Qt::darkGray);
            co_return img;
        };
        e.video.cacheReady = []() -> QCoro::Task<> { co_return; };
        // No whole file is at hand, and resolve below gives the address back unchanged, so the
        // source that reaches makePlayer still ends in the story's file name.
        e.video.wholeFile = [](const QString&) -> std::optional<QString> { return std::nullopt; };
        e.video.touch = [](const QString&) {};
        e.video.resolve = [](QString url) -> QCoro::Task<QString> { co_return url; };
        e.video.makePlayer = [this](QString source) {
            auto p = std::make_unique<test::FakeFeedPlayer>(source);
            // The tests advance by 200 ms before they expect the viewer to be ready, so the two
            // numbers must change together.
            p->initMs = 200;
            // The part after the last slash is the key: an address ending in "/v12.mp4" looks up
            // "v12.mp4". A name that is not listed plays for 6 s.
            p->duration = lengths.value(source.section('/', -1), 6'000);
            p->picture = QImage(360, 640, QImage::Format_RGB32);
            // A new QImage has undefined pixels until it is filled. The green differs from the
            // dark grey still, so a grab can tell which of the two was painted.
            p->picture.fill(QColor(0, 160, 0));
            // The pointer is noted before ownership moves to the caller. Being a QPointer, it
            // turns null once the player is destroyed instead of dangling.
            players << p.get();
            return std::unique_ptr<media::VideoPlayer>(std::move(p));
        };
        e.fetchAhead = [this](const QList<Story>& next) {
            // One entry per call, with the ids joined in order, so a test can compare a whole
            // request as a single string.
            QStringList ids;
            for (const auto& s : next) ids << s.id;
            ahead << ids.join(',');
        };
        return e;
    }
    // Moves time in steps of at most 50 ms and handles events after each, so work started by one
    // step can set its timers before the next. The last step takes the rest: 120 ms runs as 50, 50
    // and 20.
    void advance(qint64 ms) {
        for (qint64 t = 0; t < ms; t += 50) {
            time.clock.advance(std::min<qint64>(50, ms - t));
            test::processEvents();
        }
    }
    // Null before a player was made, and also after the newest one was destroyed with its viewer.
    test::FakeFeedPlayer* last() { return players.isEmpty() ? nullptr : players.last().data(); }

    ScopedFakeClock time;
    QHash<QString, qint64> lengths;
    QList<QPointer<test::FakeFeedPlayer>> players;
    QStringList ahead;
};

TEST_F(StoryVideoTest, TheProgressFollowsTheVideosLength) {
    lengths = {{"v12.mp4", 12'000}, {"v90.mp4", 90'000}, {"v0.mp4", 0}};
    const struct {
        Story story;
        qint64 runs;
    } cases[] = {
        {clip("v12", 30), 12'000},  // its own length wins over the record
        {clip("v90", 90), 60'000},  // too long: the record's 90 s capped at 60 s
        {clip("v0", 20), 20'000},   // no length from the player: the record's
        {clip("v0", 0), 60'000},    // neither: 60 s
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.story.id.toStdString() + " dur " + std::to_string(c.story.media.dur));
        // The still behind the video gives the cursor somewhere to go, so the end of the run shows
        // as a change of id.
        ViewerPage v(env(), {StoryGroup{"alice", {c.story, still("next", "alice")}, true, 0}}, 0, std::nullopt);
        v.resize(400, 700);
        v.show();
        test::processEvents();
        EXPECT_FALSE(v.ready()) << "waits for the video";
        advance(200);
        ASSERT_TRUE(v.ready());
        EXPECT_EQ(v.duration(), c.runs);
        ASSERT_NE(last(), nullptr);
        EXPECT_TRUE(last()->isPlaying);
        EXPECT_FALSE(last()->looping) << "a story video plays once";
        // The two steps straddle the end. For a run of 12'000 the story is still there at 11'900
        // and has moved on by 12'100.
        advance(c.runs - 100);
        EXPECT_EQ(v.cursor().current().id, c.story.id);
        advance(200);
        EXPECT_EQ(v.cursor().current().id, "next") << "on when its length has run";
    }
}

TEST_F(StoryVideoTest, BufferingStopsTheClockHoldingStopsTheVideo) {
    lengths = {{"v.mp4", 10'000}};
    ViewerPage v(env(), {StoryGroup{"alice", {clip("v")}, true, 0}}, 0, std::nullopt);
    v.resize(400, 700);
    v.show();
    test::processEvents();
    advance(200);
    ASSERT_TRUE(v.running());
    auto* player = last();
    ASSERT_NE(player, nullptr);
    // Some progress has to be made first, or a clock that was reset would look the same as one
    // that stopped.
    advance(2'000);
    player->setBuffering(true);
    test::processEvents();
    EXPECT_FALSE(v.running()) << "no data: the progress waits";
    EXPECT_TRUE(player->isPlaying) << "but the video is not paused";
    // Read after buffering began; the five seconds that follow must leave it exactly as it is.
    const double at = v.progress();
    advance(5'000);
    EXPECT_DOUBLE_EQ(v.progress(), at);
    player->setBuffering(false);
    test::processEvents();
    EXPECT_TRUE(v.running());
    v.setHolding(true);
    EXPECT_FALSE(player->isPlaying) << "held: the video pauses";
    v.setHolding(false);
    EXPECT_TRUE(player->isPlaying) << "and resumes";
    // The first frame is painted, filtered and fitted, in place of the still.
    const QImage shot = v.grab().toImage();
    // The point is the middle of the 400 x 700 window, well inside the picture.
    EXPECT_EQ(shot.pixelColor(200, 350), QColor(0, 160, 0));
    // Back on the very first story: the video starts over.
    player->position = 4'000;
    // The position was moved away from 0 just before, so finding 0 afterwards proves a seek and
    // not a player that had yet to move.
    v.prev();
    EXPECT_EQ(player->position, 0);
    EXPECT_DOUBLE_EQ(v.progress(), 0);
}

TEST_F(StoryVideoTest, AVideoWithoutAUsableAddressFailsAndMovesOn) {
    Story bad = clip("bad");
    bad.media.url = "file:///etc/passwd";
    ViewerPage v(env(), {StoryGroup{"alice", {bad, still("next", "alice")}, true, 0}}, 0, std::nullopt);
    v.resize(400, 700);
    v.show();
    test::processEvents();
    // The failure shows without moving the clock, since the address is turned down before a player
    // is asked for.
    EXPECT_TRUE(v.failed());
    EXPECT_TRUE(players.isEmpty()) << "no player for a link that is not a web address";
    // The failed story stays for kFailedMs; the extra 50 ms carries the clock past that moment.
    advance(ViewerPage::kFailedMs + 50);
    EXPECT_EQ(v.cursor().current().id, "next");
}

TEST_F(StoryVideoTest, WhatComesNextIsFetchedAhead) {
    ViewerPage v(env(), {StoryGroup{"alice", {still("a1", "alice"), clip("a2")}, true, 0},
                         StoryGroup{"bob", {still("b1", "bob")}, true, 0}},
                 0, std::nullopt);
    v.resize(400, 700);
    v.show();
    test::processEvents();
    ASSERT_TRUE(v.ready());
    ASSERT_FALSE(ahead.isEmpty());
    // The list holds the rest of this user's stories and then the first of the next user, without
    // a1, which is on show.
    EXPECT_EQ(ahead.last(), "a2,b1");
}

// One wheel spin or trackpad swipe moves one user, however far it goes; a
// pause of 220 ms starts a new gesture; sideways movement does nothing.
TEST_F(StoryVideoTest, WheelAndTrackpadStepOneUserPerGesture) {
    QList<StoryGroup> groups;
    // With a single story per user, the group index alone tells how many users were stepped over,
    // from 0 for a to 3 for d.
    for (const char* u : {"a", "b", "c", "d"}) groups << StoryGroup{u, {still(QString(u) + "1", u)}, true, 0};
    ViewerPage v(env(), groups, 0, std::nullopt);
    v.resize(400, 700);
    v.show();
    test::processEvents();
    // sendEvent delivers at once and leaves the fake clock alone, so events sent in a row belong
    // to the same instant unless the test advances between them.
    const auto wheel = [&v](QPoint pixels, QPoint angle, Qt::ScrollPhase phase) {
        QWheelEvent e(QPointF(200, 300), QPointF(200, 300), pixels, angle, Qt::NoButton, Qt::NoModifier, phase, false);
        QApplication::sendEvent(&v, &e);
    };
    // Ten notches of a mouse wheel, which reports angles and neither pixels nor phases. Only time
    // can separate its gestures.
    for (int i = 0; i < 10; ++i) wheel({}, {0, -120}, Qt::NoScrollPhase);
    EXPECT_EQ(v.cursor().group(), 1) << "a fast spin down: one user on";
    advance(250);
    wheel({}, {0, -120}, Qt::NoScrollPhase);
    EXPECT_EQ(v.cursor().group(), 2) << "after a pause, one more";
    advance(250);
    // The movement is summed with its sign: 15, then 0, then 20. Adding up bare distances would
    // give 50 and pass the 40 px.
    wheel({0, 15}, {}, Qt::ScrollBegin);
    wheel({0, -15}, {}, Qt::ScrollUpdate);
    wheel({0, 20}, {}, Qt::ScrollUpdate);
    EXPECT_EQ(v.cursor().group(), 2) << "back and forth under 40 px: no step";
    // The clock has not moved since the last swipe, so it is the begin phase that opens this
    // gesture. The first 50 px already pass the threshold, and the 150 px that follow must add no
    // second step.
    wheel({0, -50}, {}, Qt::ScrollBegin);
    for (int i = 0; i < 5; ++i) wheel({0, -30}, {}, Qt::ScrollUpdate);
    EXPECT_EQ(v.cursor().group(), 3) << "two fingers up: the next user, once";
    advance(250);
    // The small vertical part of 10 px must not turn a sideways swipe into a step.
    wheel({300, 10}, {}, Qt::ScrollBegin);
    wheel({-300, 0}, {}, Qt::ScrollUpdate);
    EXPECT_EQ(v.cursor().group(), 3) << "sideways is ignored";
    // Again no pause comes before it: a begin phase is enough to start afresh after the sideways
    // swipe.
    wheel({0, 60}, {}, Qt::ScrollBegin);
    EXPECT_EQ(v.cursor().group(), 2) << "a new gesture down: the previous user";
}

}  // namespace
