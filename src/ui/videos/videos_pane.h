#pragma once
// The square's videos pane: a full-screen vertical pager over the short-video
// feed, one post per page. At most three players live (the current post and
// its two neighbours); neighbours and downloads ahead wait until the current
// video plays smoothly, fails, or 8 s pass; the post's music follows its
// looping video; watch events go to the feed analytics. The pane is active
// while it is on screen; hidden, it pauses and warms the current post.
#include "feed/feed_video.h"
#include "feed/feed_records.h"
#include "ui/videos/video_watch.h"
#include "im/moments/moment_records.h"
#include "media/video_cache.h"
#include "ui/moments/post_list.h"

#include <qcoro/qcorotask.h>
#include <QCache>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace fenk::ui::feed {
class FeedSpinner;
class FeedVideoView;
}  // namespace fenk::ui::feed

namespace fenk::ui::videos {

class VideoChrome;
class VideoPreload;

class VideosPane : public QWidget {
    Q_OBJECT
public:
    struct Env {
        std::function<QCoro::Task<Json>(std::optional<QString> cursor)> fetch;
        media::VideoCache* cache = nullptr;
        fenk::feed::FeedVideo::Env video{};
        VideoPreload* preload = nullptr;
        // Downloads a picture into the media cache as "image"; throws on failure.
        std::function<QCoro::Task<>(QString url)> warmImage;
        // A cover picture; a decoded small copy of it for the backdrop.
        std::function<QCoro::Task<QImage>(QString url)> cover;
        std::function<QCoro::Task<QImage>(QString url)> smallCover;
        std::function<QString()> me;
        // The signed-in session's feed, the app's caches and players.
        static Env standard();
    };
    static constexpr const char* kMusicOwner = "videos";
    static constexpr qint64 kNeighbourWaitMs = 8'000;

    explicit VideosPane(Env env, QWidget* parent = nullptr);
    ~VideosPane() override;

    // State for tests and the benchmark.
    ui::moments::PostList* list() const { return list_; }
    int index() const { return index_; }
    bool active() const { return active_; }
    bool neighboursAllowed() const { return neighbours_; }
    QList<fenk::moments::MomentPost> posts() const;
    fenk::feed::FeedVideo* player(const QString& id) const { return players_.value(id); }
    QStringList playerIds() const { return players_.keys(); }
    const VideoWatch& watch() const { return watch_; }
    VideoChrome* chrome() const { return chrome_; }
    ui::feed::FeedVideoView* view() const { return view_; }
    Qt::AspectRatioMode fit() const { return fit_; }

    // Turns to page i (ignored out of range).
    void goTo(int i);
    // The page's tap: pauses a playing video, plays a paused one.
    void togglePlay();
    void refresh();
    // The not-interested choice for a post.
    void notInterested(const QString& id);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void init();
    void setActive(bool active);
    void sync(bool resume = false);
    void queueSync();
    void make(const fenk::moments::MomentPost& post, const QString& url);
    void onVideo(const QString& id);
    void warm(const QList<fenk::moments::MomentPost>& shown);
    void listChanged();
    void dropPlayer(fenk::feed::FeedVideo* player);
    QCoro::Task<> joinMusic(QString id, fenk::feed::NoteMusic music);
    void showPage();
    void loadCover(const QString& url, bool backdrop);
    void press(const QString& key);
    void more(const fenk::moments::MomentPost& post);

    Env env_;
    ui::moments::PostList* list_ = nullptr;
    int index_ = 0;
    VideoWatch watch_;
    QHash<QString, fenk::feed::FeedVideo*> players_;
    std::optional<MusicFollower> follower_;
    std::optional<QString> current_;
    TimerHandle fadeTimer_, neighbourTimer_;
    std::optional<QString> lastCover_;
    QSet<QString> ready_;
    bool neighbours_ = false;
    bool active_ = false;
    bool started_ = false;
    bool syncQueued_ = false;
    bool refreshing_ = false;
    qint64 wheelAt_ = 0;
    int wheelSum_ = 0;
    Qt::AspectRatioMode fit_ = Qt::KeepAspectRatio;

    ui::feed::FeedVideoView* view_;
    VideoChrome* chrome_;
    QLabel* empty_;
    ui::feed::FeedSpinner* spinner_;
    QCache<QString, QImage> covers_{64 << 20};
    QCache<QString, QImage> backdrops_{4 << 20};
    QSet<QString> coverLoading_;
};

}  // namespace fenk::ui::videos
