#pragma once
// Which chats belong to the Us space and what the rest of the app asks about
// it: is the tab shown, are Us chats taken out of the chat list, is a chat
// private, the tab's badge, and requests to open the tab. The space's two
// instances (the PIN lock and the circle) live in one UsSpace that follows
// the signed-in user through loadCircle.
#include "im/circle/circle.h"
#include "im/us_lock/us_lock.h"
#include "imsdk/im_types.h"
#include "util/observable.h"

#include <qcoro/qcorotask.h>
#include <QObject>

#include <memory>

namespace fenk {
class Im;
class Preferences;
}  // namespace fenk

namespace fenk::social {
class SocialStores;
}

namespace fenk::ui::us {

class UsSpace : public QObject {
    Q_OBJECT
public:
    // Over Im::I() and SocialStores::I(), made on first use.
    static UsSpace& I();
    // Tests hand in their own (nullptr: back to the process's).
    static void setInstance(UsSpace* space);
    UsSpace(Im& im, social::SocialStores& stores, Preferences& prefs, QObject* parent = nullptr);
    UsSpace(Im& im, social::SocialStores& stores, std::unique_ptr<fenk::us::UsLock> lock,
            QObject* parent = nullptr);
    ~UsSpace() override;

    Im& im() { return im_; }
    social::SocialStores& stores() { return stores_; }
    fenk::us::UsLock& lock() { return *lock_; }
    circle::CircleStore& circle();

    // Bumped whenever an input of the answers below changes: conversations,
    // unread counts, circle groups, pairs, the tab layout, the lock.
    Observable<int> inputs{0};

private:
    void follow();

    Im& im_;
    social::SocialStores& stores_;
    std::unique_ptr<fenk::us::UsLock> lock_;
};

// The Us tab is available: not hidden in the tab bar and not in hidden mode.
bool usShown(UsSpace& space);
// Us chats are kept out of the chat list: the tab is not hidden, or the lock is on.
bool usActive(UsSpace& space);
circle::UsMembers usMembers(UsSpace& space);
bool usPrivateChat(UsSpace& space, const imsdk::ImConversation& conversation);
bool usPrivateChatID(UsSpace& space, const QString& conversationID, const std::optional<QString>& peer);

struct UsBadge {
    bool dot = false;
    qint64 count = 0;
    bool operator==(const UsBadge&) const = default;
};
UsBadge usBadgeOf(qint64 unread, const fenk::us::UsLock& lock);

// Asks the home window for the Us tab; answers the previous request count.
int openUsTab();
// The circle and the lock of the signed-in user, both at once.
QCoro::Task<> loadCircle(UsSpace& space);

}  // namespace fenk::ui::us
