/*
 * Keeps the process-wide story feed and square state, and refreshes the feed while some screen
 * uses it. A StoriesUse joins the driver, whose timer, lifecycle, account and notice events call
 * loadFromServer; that runs StoryStore::load, which swaps in the new feed, marks vanished stories
 * gone and emits changed. A generation counter lets the newest load win, and clear() raises it
 * too, so a reply for the previous account cannot land after a switch. The square half holds the
 * caller's standing, unknown until a first fetch succeeds, and a few saved choices.
 */
#include "feed/story_store.h"

#include "feed/square_state.h"
#include "services/preferences.h"

#include "feed/story_requests.h"
#include "im/moments/moments_store.h"
#include "im/session/im.h"
#include "util/detach.h"

#include "engine/app_lifecycle.h"

namespace fenk::stories {

StoryStore::StoryStore(Loader loader, QObject* parent) : QObject(parent), loader_(std::move(loader)) {}

QCoro::Task<> StoryStore::load() {
    // Loads may overlap: if load 1 is still waiting when load 2 starts, generation_ is 2, and load
    // 1 gives up on return because its own number is 1.
    const quint64 mine = ++generation_;
    QPointer<StoryStore> self(this);
    StoryFeed next;
    try {
        auto job = loader_();
        next = co_await job;
    } catch (...) {
        co_return;  // the last feed stays; the next refresh tries again
    }
    // The store may be destroyed during the wait, so self must be tested before generation_, a
    // member, is read.
    if (!self || generation_ != mine) co_return;
    // A story the last feed had and this one lacks was deleted, expired or
    // closed to us: replies and shares of it in chats read expired.
    QSet<QString> now;
    // Ids from both halves go into one set before any comparison. If the old feed held a and b and
    // the new one holds b and c, a alone is marked gone. This has to happen before feed_ is
    // overwritten below.
    for (const auto& s : next.mine) now.insert(s.id);
    for (const auto& g : next.groups)
        for (const auto& s : g.stories) now.insert(s.id);
    for (const auto& s : feed_.mine)
        if (!now.contains(s.id)) markStoryGone(s.id);
    for (const auto& g : feed_.groups) {
        if (g.latestOnly) continue;  // an older story of theirs may still be live
        for (const auto& s : g.stories)
            if (!now.contains(s.id)) markStoryGone(s.id);
    }
    feed_ = std::move(next);
    emit changed();
}

void StoryStore::clear() {
    // Makes a load still under way drop its result. With feed_ emptied as well, the next load has
    // nothing to compare with and marks no story of the old account gone.
    ++generation_;
    feed_ = {};
    emit changed();
}

// Rebuilds the group list with the story's flag set and leaves untouched groups as they are. An
// unknown or already seen id changes nothing and emits nothing, so repeated calls are cheap for
// listeners.
void StoryStore::markSeen(const QString& storyID) {
    bool any = false;
    QList<StoryGroup> groups;
    for (const StoryGroup& g : feed_.groups) {
        const bool hit = std::any_of(g.stories.begin(), g.stories.end(),
                                     [&](const Story& s) { return s.id == storyID && !s.seen; });
        if (!hit) {
            groups << g;
            continue;
        }
        any = true;
        QList<Story> list = g.stories;
        for (Story& s : list)
            if (s.id == storyID) s.seen = true;
        StoryGroup changed = g.copyWith(std::move(list));
        // Seeing a story must not alter the group's time, so the old value is put back over
        // whatever copyWith set.
        changed.latest = g.latest;
        groups << changed;
    }
    if (!any) return;
    feed_.groups = std::move(groups);
    emit changed();
}

void StoryStore::addMine(const Story& story) {
    // Shown at once without waiting for the back end; the next successful load replaces the whole
    // list.
    feed_.mine << story;
    emit changed();
}

void StoryStore::removeMine(const QString& storyID) {
    // Deleted by its owner: the replies to it in chats read expired at once.
    if (feed_.mine.removeIf([&](const Story& s) { return s.id == storyID; }) > 0) markStoryGone(storyID);
    emit changed();
}

namespace {

QCoro::Task<StoryFeed> loadFeed() {
    auto& biz = Im::I().biz();
    // Followed square users are optional: their failure is an empty list.
    auto square = [](api::BizApi& b) -> QCoro::Task<QList<SquareItem>> {
        try {
            auto job = requests::squareStoriesBy(b, 60, true);
            co_return co_await job;
        } catch (...) {
            co_return QList<SquareItem>{};
        }
    };
    // Both requests are started before either is awaited, so they run side by side. A failure of
    // the friends' feed passes through to load(), which then keeps the last feed.
    auto following = square(biz);
    auto friends = requests::stories(biz);
    const StoryFeed feed = co_await friends;
    const QList<SquareItem> items = co_await following;
    co_return withFollowing(feed, items);
}

}  // namespace

StoryStore& storyStore() {
    static auto* store = new StoryStore([] { return loadFeed(); });
    return *store;
}

Observable<bool>& storiesExpanded() {
    static Observable<bool> expanded{false};
    return expanded;
}

bool storyPullOpensRow() {
    // Own stories alone do not count: the row must be collapsed and at least one group present.
    return !storiesExpanded().get() && !storyStore().feed().groups.isEmpty();
}

StoriesDriver::StoriesDriver(StoryStore& store, std::function<void()> refresh)
    : store_(store), refresh_(std::move(refresh)) {}

// Counts users: the first join starts the refreshing and the last leave stops it. With two
// screens, joins take the count to 2, and the timer runs until both have left.
void StoriesDriver::join() {
    if (users_++ == 0) start();
}

void StoriesDriver::leave() {
    // A surplus leave is ignored; a negative count would keep a later join from starting the
    // driver.
    if (users_ <= 0) return;
    if (--users_ == 0) stop();
}

void StoriesDriver::tick() {
    // On screen, or not yet known (no window watched).
    const auto state = AppLifecycle::I().state();
    // Ticks in the background are skipped; the Resumed handler in start() catches up on return.
    if (AppLifecycle::I().isOnScreen() || state == AppLifecycleState::Detached) refresh_();
}

void StoriesDriver::switched() {
    // Clearing comes first, so the old account's stories disappear before the new request is even
    // sent.
    store_.clear();
    storiesExpanded().set(false);
    refresh_();
}

void StoriesDriver::start() {
    refresh_();
    timer_ = Clock::I().periodic(kPeriodMs, this, [this] { tick(); });
    lifecycle_ = connect(&AppLifecycle::I(), &AppLifecycle::stateChanged, this, [this](AppLifecycleState s) {
        if (s == AppLifecycleState::Resumed) refresh_();
    });
    userSub_ = Im::I().userID.listen(this, [this](const std::optional<QString>&) { switched(); });
    readySub_ = Im::I().ready.listen(this, [this](bool) { refresh_(); });
    // The back end announces a story a friend or followed user just posted.
    notice_ = connect(&Im::I(), &Im::momentsNotices, this, [this](const QString& kind) {
        if (kind == QLatin1String("story")) refresh_();
    });
}

// Undoes each subscription start() made. One left behind would be doubled by the next start and
// refresh twice per event.
void StoriesDriver::stop() {
    timer_.cancel();
    disconnect(lifecycle_);
    disconnect(notice_);
    userSub_.cancel();
    readySub_.cancel();
}

QCoro::Task<> loadFromServer(StoryStore& store) {
    if (!Im::I().session()) co_return;
    QPointer<StoryStore> guard(&store);
    co_await store.load();
    // After a failed load this still goes on, with the people of the feed that was kept.
    if (!guard) co_return;
    QStringList ids;
    for (const StoryGroup& g : store.feed().groups) ids << g.userID;
    if (!ids.isEmpty()) moments::Moments::I().ensurePeople(ids);
}

StoriesDriver& storiesDriver() {
    static auto* driver =
        new StoriesDriver(storyStore(), [] { detach(loadFromServer(storyStore()), "stories refresh"); });
    return *driver;
}

// Ties one join to this object's lifetime; the destructor gives it back. A null shown means no
// extra refresh when the screen comes into view.
StoriesUse::StoriesUse(QObject* owner, Observable<bool>* shown) : QObject(owner) {
    storiesDriver().join();
    if (shown)
        shownSub_ = shown->listen(this, [](bool on) {
            if (on) detach(loadFromServer(storyStore()), "stories refresh");
        });
}

StoriesUse::~StoriesUse() {
    storiesDriver().leave();
}

}  // namespace fenk::stories

// The square state shares this file with the stories store: both are the
// process-wide stores the story screens read.
namespace fenk::square {

Observable<std::optional<fenk::stories::SquareMe>>& squareMe() {
    static Observable<std::optional<fenk::stories::SquareMe>> value{std::nullopt};
    return value;
}

// fetch is taken by value, so the callable lives in the coroutine while its task is awaited. An
// empty fetch asks nothing and returns the current value.
QCoro::Task<std::optional<fenk::stories::SquareMe>> refreshSquareMe(
    std::function<QCoro::Task<fenk::stories::SquareMe>()> fetch) {
    try {
        if (fetch) {
            auto asking = fetch();
            const fenk::stories::SquareMe me = co_await std::move(asking);
            squareMe().set(me);
        }
    } catch (...) {
        // The previous value stands; the next refresh tries again.
    }
    co_return squareMe().get();
}

bool squareOffered() {
    const auto& me = squareMe().get();
    // Unknown counts as offered, so the square is not hidden before the first answer. A banned
    // user with enabled true still sees it, while mayPostToSquare() returns false.
    return !me || me->enabled;
}

bool mayPostToSquare() {
    const auto& me = squareMe().get();
    return !me || me->mayPost();
}

void rememberSquare(const QString& target, bool square) {
    // One saved flag per target; a target never saved reads as false in lastWasSquare().
    Preferences::I().setBool(QStringLiteral("square.last.") + target, square);
}

bool lastWasSquare(const QString& target) {
    return Preferences::I().getBool(QStringLiteral("square.last.") + target, false);
}

void squareWarned() {
    Preferences::I().setBool(QStringLiteral("square.warned"), true);
}

bool squareNeedsWarning() {
    // The saved flag means "already warned", so a missing one asks for the warning.
    return !Preferences::I().getBool(QStringLiteral("square.warned"), false);
}

}  // namespace fenk::square
