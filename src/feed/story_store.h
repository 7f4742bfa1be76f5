#pragma once
// The stories feed every stories view reads (storyStore()), and the refresh
// driver that keeps it current while any stories view is on screen: every
// 120 s while the application is active, on the back end's notice of a new
// story (a "tavro.moments" notice of kind "story"), on each return to the screen, on
// each change of Im.ready, and at once (after a clear) when the signed-in
// user changes. A load that finishes after a later load or a clear is
// dropped (generation check), so the last started load wins.
//
//   StoriesUse use(widget);   // one per stories view; the driver runs while any lives
//   connect(&storyStore(), &StoryStore::changed, ...);
#include "feed/story_records.h"
#include "util/observable.h"

#include <QObject>
#include <QPointer>
#include "engine/clock.h"

#include <qcoro/qcorotask.h>

#include <functional>

namespace fenk::stories {

class StoryStore : public QObject {
    Q_OBJECT
public:
    using Loader = std::function<QCoro::Task<StoryFeed>()>;
    explicit StoryStore(Loader loader, QObject* parent = nullptr);

    const StoryFeed& feed() const { return feed_; }
    // Refreshes the feed; never throws (a failure keeps the last feed).
    QCoro::Task<> load();
    void clear();
    void markSeen(const QString& storyID);
    void addMine(const Story& story);
    void removeMine(const QString& storyID);

signals:
    void changed();

private:
    Loader loader_;
    StoryFeed feed_;
    quint64 generation_ = 0;
};

// The process's store, made on first use with the back end's loader
// (friends' feed plus followed square users).
StoryStore& storyStore();
// Whether the chats tab's stories row is open.
Observable<bool>& storiesExpanded();
// True when pulling the chat list should open the row instead of refreshing.
bool storyPullOpensRow();

// The shared refresh driver: runs from the first StoriesUse to the last.
class StoriesDriver : public QObject {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 120'000;
    // refresh: what a tick, resume or ready change runs.
    StoriesDriver(StoryStore& store, std::function<void()> refresh);
    void join();
    void leave();
    int users() const { return users_; }
    bool running() const { return timer_.isActive(); }
    // The periodic tick (public for the tests, which drive it without waiting).
    void tick();
    void switched();

private:
    void start();
    void stop();

    StoryStore& store_;
    std::function<void()> refresh_;
    int users_ = 0;
    TimerHandle timer_;
    QMetaObject::Connection lifecycle_, notice_;
    Subscription userSub_, readySub_;
};

// The driver of storyStore(); made on first use.
StoriesDriver& storiesDriver();

// One stories view's share of the driver; the moments tab passes its shown
// flag so that it refreshes each time it comes on screen.
class StoriesUse : public QObject {
    Q_OBJECT
public:
    explicit StoriesUse(QObject* owner, Observable<bool>* shown = nullptr);
    ~StoriesUse() override;

private:
    Subscription shownSub_;
};

// Loads the store when a user is signed in, then asks for the names and
// faces of the ring owners (not awaited).
QCoro::Task<> loadFromServer(StoryStore& store);

}  // namespace fenk::stories
