// The music picker over the shared music player (a fake audio player) with
// the track list from a local back end: categories, selection, the start
// and volume sliders, listening, and what Done and back answer.
#include "fake_feed_players.h"
#include "feed/feed_music.h"
#include "ui/feed/pick_music.h"
#include "ui/feed/track_list.h"

#include "api/biz_api.h"
#include "engine/fake_clock.h"
#include "services/i18n.h"
#include "support/await.h"
#include "support/backend_fixture.h"
#include "support/ui_helpers.h"
#include "ui/kit/navigator.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

using namespace fenk;
using namespace fenk::ui::feed;
using fenk::feed::FeedMusic;
using fenk::feed::NoteMusic;

namespace {

// A 185 s track may start as late as 175'000 ms, ten seconds before its end. The same subtraction
// would give 2'000 for the 12 s track, yet it gets 110'000, the same limit as a track whose length
// is 0.
TEST(MusicPickerRules, MinutesSecondsAndStartLimit) {
    EXPECT_EQ(mmss(5), "0:05");
    EXPECT_EQ(mmss(75), "1:15");
    EXPECT_EQ(mmss(600), "10:00");
    EXPECT_EQ(startLimitMs({"a", "", "", "", 185}), 175'000);
    EXPECT_EQ(startLimitMs({"a", "", "", "", 12}), 110'000);
    EXPECT_EQ(startLimitMs({"a", "", "", "", 0}), 110'000);
}

// Member order matters here. Members are destroyed from last to first, so the navigator and its
// pages go while the music, the API and the back end they may still use are alive.
class MusicPickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The handler reads status when the request arrives, so a test that wants a failure sets
        // it before open().
        backend.server.on("GET", "/biz/music", [this](const backend::HttpRequest&) {
            Json list = Json::array();
            // Two tracks are "relax" and one is "happy", so filtering by "happy" leaves one row.
            // The lengths cover a long, a short and a zero duration.
            for (const auto& [id, cat, dur] : std::vector<std::tuple<std::string, std::string, int>>{
                     {"t1", "relax", 185}, {"t2", "happy", 12}, {"t3", "relax", 0}})
                list.push_back({{"id", id},
                                {"title", "Track " + id},
                                {"category", cat},
                                {"url", backend.base().toStdString() + "/media/" + id + ".m4a"},
                                {"dur", dur}});
            return backend::HttpReply::json({{"tracks", list}}, status);
        });
        FeedMusic::Env env = FeedMusic::Env::standard();
        env.loadTracks = [this] { return biz.musicTracks(); };
        // With no cached copy and an empty download path, the player is given the back end's own
        // URL, which the first test compares.
        env.cachedFile = [](const QString&) { return std::optional<QString>(); };
        env.download = [](QString) -> QCoro::Task<QString> { co_return QString(); };
        // Setting refused adds "#broken" to the address, which makes the preview fail. It is read
        // on each resolve, so it must be set before Listen is clicked.
        env.resolve = [this](QString url) -> QCoro::Task<QString> { co_return refused ? url + "#broken" : url; };
        // The raw pointer is kept before ownership moves to the caller. Until this runs, player is
        // null, so waits check the pointer before reading isPlaying.
        env.makePlayer = [this] {
            auto p = std::make_unique<test::FakeMusicPlayer>();
            player = p.get();
            return std::unique_ptr<media::MusicPlayer>(std::move(p));
        };
        music = std::make_unique<FeedMusic>(env);
        // pickMusic takes no music argument, so the shared instance has to be set before a page
        // opens.
        FeedMusic::setInstance(music.get());
        nav.resize(420, 760);
        root = new ui::Page("root");
        nav.push(root);
        nav.show();
        test::processEvents();
    }
    // Pending deletes run while the shared instance is still set, so a closing page can still end
    // its preview. The instance is then cleared before the fixture destroys the music, which
    // leaves no dangling pointer for the next test.
    void TearDown() override {
        nav.hide();
        test::flushDeletes();
        FeedMusic::setInstance(nullptr);
    }
    // Opens the picker and returns once its list has stopped loading, whether that succeeded or
    // failed. It returns null if no page appeared, because a fatal ASSERT cannot be used in a
    // function that returns a value; callers assert the pointer themselves.
    MusicPickerPage* open(std::optional<NoteMusic> m, bool hasVideo) {
        result = std::make_shared<std::optional<std::optional<MusicPick>>>();
        // The lambda captures nothing and takes the task and the result as parameters. Coroutine
        // parameters are copied into the coroutine's frame, so they outlive this function, while
        // captures would die with the lambda object.
        auto opening = [](QCoro::Task<std::optional<MusicPick>> t, auto out) -> QCoro::Task<> {
            *out = co_await std::move(t);
        };
        opening(pickMusic(root, std::move(m), hasVideo), result);
        // The page is looked up right after the call, so this relies on pickMusic pushing it
        // before it first waits.
        auto* page = nav.findChild<MusicPickerPage*>();
        EXPECT_TRUE(page);
        if (page) {
            EXPECT_TRUE(test::waitUntil([&] { return !page->loading(); }));
        }
        test::processEvents();
        return page;
    }
    // Clicks the middle of a row as a user would, through the list's viewport. An ASSERT failing
    // in here leaves only this helper, and the calling test goes on.
    void clickRow(MusicPickerPage* page, const QString& key) {
        auto* list = test::need<TrackList>(page, "music-list");
        const int row = list->rowOfKey(key);
        ASSERT_GE(row, 0) << key.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(row).center());
        test::processEvents();
    }

    bool refused = false;  // the player refuses every source (as where no sound output exists)
    ScopedFakeClock clock;
    test::LocalBackend backend;
    api::BizApi biz{[] { return QString("tok"); }, [] { return QString(); }};
    int status = 200;
    std::unique_ptr<FeedMusic> music;
    // Not owned: it points into the player held by music and is valid only as long as that player
    // is.
    test::FakeMusicPlayer* player = nullptr;
    ui::Navigator nav;
    ui::Page* root = nullptr;
    // The outer optional is empty until the picker answers. The inner one is empty after back and
    // holds a pick after Done, and the pick's own m is empty when no music was chosen.
    std::shared_ptr<std::optional<std::optional<MusicPick>>> result;
};

TEST_F(MusicPickerTest, ChoosingFilteringListeningAndDone) {
    MusicPickerPage* page = open(std::nullopt, true);
    ASSERT_TRUE(page);
    auto* list = test::need<TrackList>(page, "music-list");
    EXPECT_EQ(list->tracks().size(), 3);
    EXPECT_FALSE(test::need<QWidget>(page, "music-panel")->isVisible()) << "no track: no panel";
    EXPECT_EQ(page->vol(), 40) << "with a video and no music the original sound starts at 40";
    EXPECT_EQ(page->mvol(), 80);

    clickRow(page, "music-t1");
    ASSERT_TRUE(page->selected());
    EXPECT_TRUE(test::need<QWidget>(page, "music-panel")->isVisible());
    EXPECT_TRUE(test::need<QWidget>(page, "music-slider-original")->isVisible());
    auto* start = test::need<QSlider>(page, "music-slider-start");
    EXPECT_EQ(start->maximum(), 175'000);
    // 12'300 comes back as 12'000: the start is kept in whole seconds, so the label reads 0:12 and
    // the preview seeks to the same place.
    start->setValue(12'300);
    EXPECT_EQ(page->startMs(), 12'000);
    EXPECT_EQ(test::need<QLabel>(page, "music-label-start")->text(),
              i18n::t("feed.music.startAt", {{"at", "0:12"}}));

    // Previewing plays the track through the shared player as "picker".
    ASSERT_TRUE(test::click(page, "music-listen"));
    EXPECT_TRUE(page->listening());
    EXPECT_TRUE(test::waitUntil([&] { return player && player->isPlaying; }));
    EXPECT_EQ(music->owner(), QString("picker"));
    EXPECT_EQ(player->source, backend.base() + "/media/t1.m4a");
    EXPECT_EQ(player->seeks.last(), 12'000);

    // A category hides other tracks but keeps the selection.
    ASSERT_TRUE(test::click(page, "music-cat-happy"));
    EXPECT_EQ(list->tracks().size(), 1);
    // The selected track t1 is "relax" and no longer in the filtered list, so the selection cannot
    // depend on a visible row.
    EXPECT_EQ(page->selected()->id, "t1");
    EXPECT_TRUE(test::need<QWidget>(page, "music-panel")->isVisible());
    test::grabPng(&nav, test::shotsDir() + "/music_picker_happy.png");
    ASSERT_TRUE(test::click(page, "music-cat-all"));
    test::grabPng(&nav, test::shotsDir() + "/music_picker.png");

    // Choosing another track stops the preview and starts at 0.
    clickRow(page, "music-t2");
    EXPECT_FALSE(page->listening());
    EXPECT_EQ(music->owner(), std::nullopt);
    EXPECT_EQ(page->startMs(), 0);
    EXPECT_EQ(test::need<QSlider>(page, "music-slider-start")->maximum(), 110'000);
    test::need<QSlider>(page, "music-slider-original")->setValue(55);
    ASSERT_TRUE(test::click(page, "music-done"));
    // The waiting coroutine needs the event loop to store the answer, so events run before the
    // result is read.
    test::processEvents();
    ASSERT_TRUE(result->has_value());
    ASSERT_TRUE(result->value().has_value());
    const auto m = result->value()->m;
    ASSERT_TRUE(m);
    // The numbers are the start, the original sound's volume as moved to 55, and the music volume
    // left at its default of 80.
    EXPECT_EQ(*m, (NoteMusic{"t2", "Track t2", 0, 55, 80}));
}

TEST_F(MusicPickerTest, AnUnknownTrackAndBackWhileListening) {
    MusicPickerPage* page = open(NoteMusic{"gone", "Gone", 500'000, 10, 20}, false);
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->selected()) << "a track no longer listed is not selected";
    EXPECT_EQ(page->result().m, std::nullopt) << "Done would remove the music";
    clickRow(page, "music-t1");
    EXPECT_FALSE(test::need<QWidget>(page, "music-slider-original")->isVisible()) << "no video: no original slider";
    ASSERT_TRUE(test::click(page, "music-listen"));
    // Waiting for real playing state makes the back step below interrupt a running preview, not
    // one still starting.
    EXPECT_TRUE(test::waitUntil([&] { return player && player->isPlaying; }));
    nav.pop();  // back
    test::flushDeletes();
    ASSERT_TRUE(result->has_value());
    EXPECT_FALSE(result->value().has_value()) << "back answers nothing";
    EXPECT_EQ(music->owner(), std::nullopt) << "the preview ended with the page";
    EXPECT_FALSE(player->isPlaying);
}

// A preview the player refuses (no sound output, a bad file) must not leave
// the page claiming to play: the button goes back to Listen.
TEST_F(MusicPickerTest, APreviewThatCannotStartPutsTheButtonBack) {
    refused = true;
    MusicPickerPage* page = open(std::nullopt, false);
    ASSERT_TRUE(page);
    clickRow(page, "music-t1");
    ASSERT_TRUE(test::click(page, "music-listen"));
    // The refusal arrives asynchronously, so the page may still say it is listening just after the
    // click.
    EXPECT_TRUE(test::waitUntil([&] { return !page->listening(); }));
    EXPECT_FALSE(player && player->isPlaying);
    EXPECT_EQ(test::need<QPushButton>(page, "music-listen")->text(), i18n::t("feed.music.listen"));
}

// The note's 500'000 lies beyond the 110'000 limit for a 12 s track. The slider can only show its
// maximum, and the page must not take that clamped value as the user's choice, or merely opening
// the picker would change the note.
TEST_F(MusicPickerTest, StartBeyondTheLimitIsKeptUntilMoved) {
    MusicPickerPage* page = open(NoteMusic{"t2", "Track t2", 500'000, 100, 60}, false);
    ASSERT_TRUE(page && page->selected());
    auto* start = test::need<QSlider>(page, "music-slider-start");
    EXPECT_EQ(start->value(), start->maximum()) << "drawn at its end";
    EXPECT_EQ(page->result().m->start, 500'000) << "returned unchanged";
    EXPECT_EQ(page->result().m->vol, 100);
    // The "music-none" row clears the selection, and the panel with the sliders goes with it.
    clickRow(page, "music-none");
    EXPECT_FALSE(page->selected());
    EXPECT_FALSE(test::need<QWidget>(page, "music-panel")->isVisible());
    nav.pop();
    test::flushDeletes();
}

TEST_F(MusicPickerTest, AFailedLibraryShowsItsErrorAndDoneRemovesMusic) {
    // Set before open(), since the track list is requested as the page opens.
    status = 500;
    MusicPickerPage* page = open(std::nullopt, false);
    ASSERT_TRUE(page);
    auto* error = test::need<QLabel>(page, "music-error");
    EXPECT_TRUE(error->isVisible());
    EXPECT_FALSE(error->text().isEmpty());
    test::grabPng(&nav, test::shotsDir() + "/music_picker_error.png");
    EXPECT_EQ(page->result().m, std::nullopt);
    nav.pop();
    test::flushDeletes();
}

}  // namespace
