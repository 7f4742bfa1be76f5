#pragma once
// What the user does with short videos, as feed events on the "video" page:
// an impression once per post, "done" once past 90 %, a "view" with the time
// spent and the furthest progress on leaving, "skip" when swiped away within
// 2 s, and "nope" for not interested. Times come from the injectable clock.
#include "feed/feed_events.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace fenk::ui::videos {

class VideoWatch {
public:
    explicit VideoWatch(fenk::feed::FeedEvents& events) : events_(events) {}

    const QString page = QStringLiteral("video");

    void show(const QString& id, qint64 pos);
    void progress(const QString& id, qint64 positionMs, qint64 durationMs);
    void leave(bool swiped = false);
    void nope(const QString& id, qint64 pos);
    // A pull to refresh: the post on show is left and every post counts anew.
    void reset();

    const std::optional<QString>& watching() const { return id_; }

private:
    fenk::feed::FeedEvents& events_;
    QSet<QString> imp_, done_;
    std::optional<QString> id_;
    qint64 pos_ = 0;
    std::optional<qint64> since_;
    double maxPct_ = 0;
};

// Keeps a post's background music in step with its looping video: the music
// plays only while the video plays without waiting for data, and starts over
// from its start offset whenever the video does.
class MusicFollower {
public:
    static MusicFollower of(const QString& owner);
    MusicFollower(std::function<void()> resume, std::function<void()> pause, std::function<void()> restart)
        : resume_(std::move(resume)), pause_(std::move(pause)), restart_(std::move(restart)) {}

    void update(bool buffering, bool playing, qint64 positionMs);
    bool playing() const { return playing_; }

private:
    std::function<void()> resume_, pause_, restart_;
    bool playing_ = false;
    qint64 last_ = 0;
};

}  // namespace fenk::ui::videos
