#pragma once
// Impressions of the discover waterfall: a card at least half visible for
// 500 ms makes one "imp"; a card that leaves less than 1 s after its
// impression, neither opened nor dismissed, makes one "skip"; "open" and
// "nope" are the user's own acts. Between two resets a card makes at most
// one of each. Events go to FeedEvents with the page "discover".
#include "engine/clock.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <utility>

namespace fenk::feed {

class FeedEvents;

class ImpTracker : public QObject {
public:
    // Post id and its index in the loaded list, for the cards at least half
    // visible now, in list order.
    using Visible = QList<std::pair<QString, int>>;

    explicit ImpTracker(FeedEvents& events);
    ~ImpTracker() override { dispose(); }

    FeedEvents& events;
    const QString page = QStringLiteral("discover");
    std::function<Visible()> visible;
    // The current time in microseconds (default: the app clock).
    std::function<qint64()> now;

    void check();
    void pause();
    void resume();
    void reset();
    void open(const QString& id, int index);
    void nope(const QString& id, int index);
    void dispose() { timer_.cancel(); }
    bool paused() const { return paused_; }

private:
    void send(const char* t, const QString& id, int index);

    QSet<QString> imped_, acted_;
    QList<QString> sinceOrder_;  // _since in insertion order
    QHash<QString, qint64> since_, impAt_;
    QHash<QString, int> pos_;
    TimerHandle timer_;
    bool paused_ = false;
};

}  // namespace fenk::feed
