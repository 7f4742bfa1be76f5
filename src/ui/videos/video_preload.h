#pragma once
// Warms the short-video feed before the user opens it: six seconds after the
// home window starts it, while someone is signed in, the app is on screen and
// the videos pane has not been shown, it fetches the feed's first page (kept
// for the pane for up to 600 s), asks the video cache for the heads of the
// first five videos (2 MiB for the first, 1 MiB for the others) and warms
// their covers and music. Every start or stop opens a new generation; a run
// of an older one ends at its next check.
#include "feed/feed_records.h"
#include "engine/clock.h"
#include "media/net_watch.h"
#include "ui/moments/post_list.h"

#include <qcoro/qcorotask.h>
#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace fenk::ui::videos {

using ui::moments::PostPage;

class VideoPreload : public QObject {
public:
    struct Env {
        std::function<QCoro::Task<PostPage>()> fetch;  // the feed's first page
        std::function<QCoro::Task<media::NetState>()> net;
        std::function<bool()> signedIn;
        std::function<bool()> onScreen;
        std::function<QCoro::Task<>(QString url)> cacheImage;
        std::function<QCoro::Task<>(fenk::feed::NoteMusic music)> fetchMusic;
        std::function<QCoro::Task<>()> cacheReady;
        std::function<void(const QStringList& urls, const QList<qint64>& heads)> want;
        // The signed-in session, the video cache, the media cache and FeedMusic.
        static Env standard();
    };
    static constexpr qint64 kFirstHead = 2'097'152;
    static constexpr qint64 kOtherHead = 1'048'576;
    static constexpr int kMaxVideos = 5;
    static constexpr qint64 kPageKeptMs = 600'000;

    static VideoPreload& I();
    explicit VideoPreload(Env env);

    qint64 delay = 6'000;

    qint64 start(std::function<bool()> shouldRun);
    void stop(std::optional<qint64> gen = std::nullopt);
    void paneUp();
    std::optional<PostPage> takePage();
    void idle();
    QCoro::Task<int> run(qint64 gen);

    // The application is on screen (or has not said otherwise yet).
    static bool onScreenNow();

    const QStringList& urls() const { return urls_; }
    const QList<qint64>& heads() const { return heads_; }
    bool pending() const { return timer_.isActive(); }
    qint64 generation() const { return gen_; }

private:
    Env env_;
    TimerHandle timer_;
    qint64 gen_ = 0;
    std::optional<PostPage> page_;
    std::optional<qint64> pageAt_;
    QStringList urls_;
    QList<qint64> heads_;
    bool paneUp_ = false;
};

}  // namespace fenk::ui::videos
