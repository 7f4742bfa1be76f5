#pragma once
// What the chat screen and the comment page share of channel interactions:
// sightings of posts turned into view reports, the loaded comments of one
// post with their paging cursor, and the folding of a long quote chain.
// Nothing here talks to the back end itself: callers hand in the requests.
#include "engine/clock.h"
#include "api/records/channel_records.h"

#include <qcoro/qcorotask.h>
#include <QObject>

#include <functional>

namespace fenk::channels {

// Reports the highest post seen, at most one report in flight, 1 s after the
// first new sighting.
class ViewBatcher : public QObject {
    Q_OBJECT
public:
    using Report = std::function<QCoro::Task<>(qint64 seq)>;
    static constexpr qint64 kDelayMs = 1000;

    explicit ViewBatcher(Report report, QObject* parent = nullptr);
    ~ViewBatcher() override;

    qint64 floor = 0;  // seqs at or below are never reported
    void saw(qint64 seq);
    QCoro::Task<> flush();
    void dispose();

    qint64 reported() const { return reported_; }
    qint64 pending() const { return pending_; }
    bool busy() const { return busy_; }
    bool scheduled() const { return timer_.isActive(); }

signals:
    // The back end counted my view of the posts in (from, to]: counters of
    // those asked before now lack it.
    void counted(qint64 from, qint64 to);

private:
    Report report_;
    qint64 reported_ = 0, pending_ = 0;
    bool busy_ = false;
    TimerHandle timer_;
};

// The comments of one post as loaded so far; pages of 50, newest first.
class CommentFeed {
public:
    static constexpr int kPageSize = 50;
    const QList<ChannelComment>& items() const { return items_; }
    qint64 cursor() const { return cursor_; }
    bool done() const { return done_; }

    void addPage(const QList<ChannelComment>& page);
    void addNew(const ChannelComment& comment);
    void remove(const QString& commentID);
    void setReactions(const QString& commentID, const Reactions& reactions);
    void reset();

private:
    QList<ChannelComment> items_{};
    qint64 cursor_ = 0;
    bool done_ = false;
};

struct ChainLayer {
    int number = 0;  // 1-based; 0 for the marker of hidden layers
    int hidden = 0;
    std::optional<QuotedFloor> floor{};
};
// Long chains show their first two and last two layers around a marker.
QList<ChainLayer> collapseChain(const QList<QuotedFloor>& floors, bool expanded);

}  // namespace fenk::channels
