/*
 * Joins the circle, the lock and the tab layout into one UsSpace and answers from them whether the
 * space is shown, active or private. Changes in its sources all raise the one counter inputs, so a
 * watcher of that counter learns that something changed and reads the values anew.
 */
#include "ui/us/us_state.h"

#include "im/session/im.h"
#include "im/social/social_stores.h"
#include "services/preferences.h"
#include "services/tab_prefs.h"
#include "ui/home/home_services.h"

#include <QPointer>

namespace fenk::ui::us {
namespace {

// The QPointer turns null when the installed space is destroyed, and I() then falls back to its
// own instance, which is created on first need and kept.
QPointer<UsSpace>& installed() {
    static QPointer<UsSpace> space;
    return space;
}

constexpr int kUsTab = 5;

bool tabHidden() {
    return TabPrefs::layout().get().isHidden(kUsTab);
}

}  // namespace

UsSpace& UsSpace::I() {
    if (installed()) return *installed();
    static UsSpace* space = new UsSpace(Im::I(), social::SocialStores::I(), Preferences::I());
    return *space;
}

void UsSpace::setInstance(UsSpace* space) {
    installed() = space;
}

UsSpace::UsSpace(Im& im, social::SocialStores& stores, Preferences& prefs, QObject* parent)
    : UsSpace(im, stores, std::make_unique<fenk::us::UsLock>(fenk::us::UsLockApi::over(im), prefs), parent) {}

UsSpace::UsSpace(Im& im, social::SocialStores& stores, std::unique_ptr<fenk::us::UsLock> lock, QObject* parent)
    : QObject(parent), im_(im), stores_(stores), lock_(std::move(lock)) {
    follow();
}

UsSpace::~UsSpace() = default;

circle::CircleStore& UsSpace::circle() {
    return stores_.circle();
}

void UsSpace::follow() {
    auto bump = [this] { inputs.set(inputs.get() + 1); };
    im_.conversations.watch(this, [bump](const std::vector<imsdk::ImConversation>&) { bump(); });
    im_.totalUnread.watch(this, [bump](const qint64&) { bump(); });
    circle().groups.watch(this, [bump](const QList<circle::CircleGroup>&) { bump(); });
    connect(&stores_.pairs(), &pairs::Pairs::changed, this, bump);
    TabPrefs::layout().watch(this, [bump](const TabLayout&) { bump(); });
    lock_->state.watch(this, [bump](const fenk::us::UsLockState&) { bump(); });
    lock_->unlocked.watch(this, [bump](const bool&) { bump(); });
}

bool usShown(UsSpace& space) {
    return !tabHidden() && !space.lock().hidden();
}

// Wider than usShown: with the tab hidden and a PIN set, usShown is false but this is true.
bool usActive(UsSpace& space) {
    return !tabHidden() || space.lock().state.get().on;
}

circle::UsMembers usMembers(UsSpace& space) {
    return space.stores().usMembers();
}

bool usPrivateChat(UsSpace& space, const imsdk::ImConversation& conversation) {
    return space.lock().isPrivate() && usMembers(space).has(conversation);
}

bool usPrivateChatID(UsSpace& space, const QString& conversationID, const std::optional<QString>& peer) {
    return space.lock().isPrivate() && usMembers(space).hasChat(conversationID, peer);
}

// For 3 unread, a hidden space gives an empty badge, a locked one {true, 0} without the number,
// and an open one {false, 3}.
UsBadge usBadgeOf(qint64 unread, const fenk::us::UsLock& lock) {
    if (lock.hidden() || unread < 1) return {};
    if (lock.locked()) return {true, 0};
    return {false, unread};
}

// A counter makes every request a change, even a repeated one: from 4 it goes to 5, and 4 is
// returned.
int openUsTab() {
    auto& requests = HomeServices::I().usOpenRequests;
    const int before = requests.get();
    requests.set(before + 1);
    return before;
}

QCoro::Task<> loadCircle(UsSpace& space) {
    const QString user = space.im().userID.get().value_or(QString());
    auto circleLoad = space.circle().load(user);
    auto lockLoad = space.lock().load(user);
    // Both loads are started before either is awaited, so neither waits for the other to begin. If
    // the circle's load throws, the lock's is not awaited.
    co_await std::move(circleLoad);
    co_await std::move(lockLoad);
}

}  // namespace fenk::ui::us

#include "moc_us_state.cpp"
