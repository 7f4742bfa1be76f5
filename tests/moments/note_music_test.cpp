// The note page's music kept in step with its video, through the real page
// over the session and the loopback back end, on fake players: a tap that
// pauses the video pauses the music, the next tap resumes both, the video's
// loop takes the music back to its start, and leaving the page stops it.
#include "feed/fake_feed_players.h"
#include "moments/moments_fixture.h"
#include "feed/feed_music.h"
#include "ui/feed/feed_video_view.h"
#include "ui/feed/note_detail_page.h"

#include <QTest>

namespace fenk::test {
namespace {

class NoteMusicTest : public MomentsTest {
protected:
    void SetUp() override {
        MomentsTest::SetUp();
        savedVideo_ = media::VideoPlayer::factory();
        media::VideoPlayer::factory() = [this](QString source) {
            auto p = std::make_unique<FakeFeedPlayer>(source);
            p->duration = 4'000;
            video = p.get();
            return std::unique_ptr<media::VideoPlayer>(std::move(p));
        };
        feed::FeedMusic::Env e;
        e.loadTracks = []() -> QCoro::Task<QList<feed::Track>> {
            co_return QList<feed::Track>{feed::Track{"t03", "Sunny Steps", "relax", "http://music/t03.m4a", 16}};
        };
        e.safeUrl = [](const QString& url) -> std::optional<QString> { return url; };
        e.cachedFile = [](const QString& url) -> std::optional<QString> { return "/cache/" + url.section('/', -1); };
        e.download = [](QString url) -> QCoro::Task<QString> { co_return url; };
        e.resolve = [](QString url) -> QCoro::Task<QString> { co_return url; };
        e.makePlayer = [this] {
            auto p = std::make_unique<FakeMusicPlayer>();
            music = p.get();
            return std::unique_ptr<media::MusicPlayer>(std::move(p));
        };
        player = std::make_unique<feed::FeedMusic>(e);
        feed::FeedMusic::setInstance(player.get());
    }
    void TearDown() override {
        MomentsTest::TearDown();
        feed::FeedMusic::setInstance(nullptr);
        media::VideoPlayer::factory() = savedVideo_;
    }
    // alice's square note: a 4 s video with a 16 s track that starts at 1.5 s.
    Json videoNote() {
        Json p = post("n1", "alice", "2026-12-15T09:00:00Z", "Dusk on the bridge");
        p["note"] = true;
        p["visibility"] = {{"mode", "square"}};
        p["media"] = Json::array({{{"type", "video"}, {"url", (backend.base() + "/media/v03.webm").toStdString()},
                                   {"w", 360}, {"h", 360}}});
        p["music"] = {{"id", "t03"}, {"title", "Sunny Steps"}, {"start", 1'500}, {"vol", 0}, {"mvol", 80}};
        return p;
    }
    void tapVideo(ui::feed::NoteDetailPage* page) {
        auto* view = page->findChild<ui::feed::FeedVideoView*>("note-video");
        ASSERT_TRUE(view && view->isVisible());
        QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
    }
    void moveVideoTo(qint64 ms) {
        video->position = ms;
        emit video->changed();
    }

    media::VideoPlayer::Factory savedVideo_;
    std::unique_ptr<feed::FeedMusic> player;
    QPointer<FakeFeedPlayer> video;
    QPointer<FakeMusicPlayer> music;
};

TEST_F(NoteMusicTest, TheMusicPausesResumesAndLoopsWithTheVideoAndStopsWhenThePageCloses) {
    signIn("bob");
    feed << videoNote();
    ui::Navigator* nav = host(new QWidget, 420, 760);
    auto* page = new ui::feed::NoteDetailPage(MomentPost::fromJson(feed.last()), std::nullopt);
    nav->push(page);
    ASSERT_TRUE(waitUntil([&] { return video && video->isPlaying && music && music->isPlaying; }));
    EXPECT_EQ(player->owner(), std::optional<QString>("note"));
    EXPECT_EQ(video->volume, 0.0) << "the video's own sound at the note's vol";

    tapVideo(page);
    EXPECT_FALSE(video->isPlaying);
    EXPECT_FALSE(music->isPlaying) << "a paused video pauses its music";
    tapVideo(page);
    EXPECT_TRUE(video->isPlaying);
    EXPECT_TRUE(music->isPlaying) << "and playing it again resumes the music";

    // The 4 s video starts over: the music goes back to its start, not on to the track's end.
    music->seeks.clear();
    moveVideoTo(2'000);
    moveVideoTo(3'950);
    EXPECT_TRUE(music->seeks.isEmpty());
    moveVideoTo(40);
    EXPECT_EQ(music->seeks, QList<qint64>{1'500});
    EXPECT_TRUE(music->isPlaying);

    video->setBuffering(true);
    EXPECT_FALSE(music->isPlaying) << "waiting for data pauses the music";
    video->setBuffering(false);
    EXPECT_TRUE(music->isPlaying);

    nav->pop();
    flushDeletes();
    ASSERT_TRUE(waitUntil([&] { return !player->owner().has_value(); }));
    EXPECT_TRUE(music->stopped) << "leaving the page stops the music";
}

}  // namespace
}  // namespace fenk::test
