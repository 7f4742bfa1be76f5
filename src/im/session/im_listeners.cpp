// The IM client's listeners, registered once per process at the first login;
// they act on whatever account is active.
#include "im/session/im.h"

#include <QPointer>

namespace fenk {
namespace {

// Turns the raw receipt list into typed receipts. A list that is not an array gives no receipts,
// and entries that are not objects are skipped. An object without msgIDList still gives a receipt,
// with no message IDs: of the list [5, {"userID":"u"}] one receipt for "u" is left.
std::vector<ReadReceipt> receiptsOf(const Json& list) {
    std::vector<ReadReceipt> out;
    if (!list.is_array()) return out;
    for (const auto& r : list) {
        if (!r.is_object()) continue;
        ReadReceipt receipt{kinds::idText(r, "userID"), kinds::idText(r, "groupID"), {}};
        if (const Json* ids = kinds::arrAt(r, "msgIDList"))
            for (const auto& id : *ids)
                if (id.is_string())
                    receipt.msgIDList << QString::fromStdString(id.get<std::string>());
        // Added even when no message ID was found, so the receiver has to cope with an empty list.
        out.push_back(std::move(receipt));
    }
    return out;
}

}  // namespace

// Called by ensureInit once initSDK has succeeded; inited_ then keeps a later login from
// registering a second set. The callbacks hold a QPointer and test it first, as the client may
// call them after this object is gone.
void Im::installListeners() {
    QPointer<Im> self(this);
    // The tick is a counter and says nothing of what changed. Adding one gives a value that
    // differs from the last, even when two events are alike.
    const auto bumpContacts = [self](const Json&) {
        if (self) self->contactsTick.set(self->contactsTick.get() + 1);
    };
    // Events about friend applications also fetch the request list again, since the tick alone
    // would leave it stale.
    const auto contactsAndRequests = [self](const Json&) {
        if (!self) return;
        self->contactsTick.set(self->contactsTick.get() + 1);
        im_async::spawn(self->refreshFriendRequests());
    };
    // Being added to, leaving or changing a group alters the contact lists as well as the group,
    // so both are signalled. Member events below signal the group alone.
    const auto groupEvent = [self](const imsdk::ImGroup& g) {
        if (!self) return;
        self->contactsTick.set(self->contactsTick.get() + 1);
        emit self->groupChanged(QString::fromStdString(g.groupID()));
    };
    const auto memberEvent = [self](const imsdk::ImGroupMember& m) {
        if (self) emit self->groupChanged(QString::fromStdString(m.groupID()));
    };
    // New and changed conversations take the same path, so mergeConversations has to accept both
    // known and unknown ones.
    const auto merge = [self](const std::vector<ImConversation>& list) {
        if (self) self->mergeConversations(list);
    };

    im_async::spawn(client_->conversationManager().setConversationListener({
        .onSyncServerStart =
            [self](bool) {
                if (self) self->conn.set(ConnState::syncing);
            },
        .onSyncServerFinish =
            [self](bool) {
                if (!self) return;
                self->conn.set(ConnState::connected);
                // The pointer is a parameter and not a capture: parameters are copied into the
                // coroutine's frame, while captures die with the temporary lambda at the end of
                // this statement.
                im_async::spawn([](QPointer<Im> im) -> QCoro::Task<> {
                    auto refreshing = im->refreshConversations();
                    co_await std::move(refreshing);
                    // The object may have been deleted during the refresh. Prefetch comes after
                    // the refresh because runPrefetch picks its chats from the conversation list.
                    if (!im) co_return;
                    im->prefetchSoon();
                    im->checkUnreadSoon();
                }(self));
            },
        .onSyncServerFailed =
            [self](bool) {
                // A failed sync ends the syncing state as connected; a failed connection has its
                // own callback in ensureInit, which sets failed.
                if (self) self->conn.set(ConnState::connected);
            },
        .onNewConversation = merge,
        .onConversationChanged = merge,
        .onTotalUnreadMessageCountChanged =
            [self](int64_t n) {
                if (!self) return;
                // The new total is stored before the check is asked for.
                self->totalUnread.set(n);
                self->checkUnreadSoon();
            },
    }));
    im_async::spawn(client_->messageManager().setAdvancedMsgListener({
        .onRecvNewMessage =
            [self](const ImMessage& m) {
                if (self) self->received(m);
            },
        .onRecvC2CReadReceipt =
            [self](const Json& list) {
                if (!self) return;
                // Listeners of the signal get the raw JSON, and the burn store gets the typed form
                // of the same list.
                emit self->readReceipts(list);
                im_async::spawn(self->burn().onReceipts(receiptsOf(list)));
            },
        .onNewRecvMessageRevoked =
            [self](const Json& r) {
                if (self) emit self->revoked(r);
            },
        .onRecvOfflineNewMessage =
            [self](const ImMessage& m) {
                // Messages that arrived while offline go through the same handler as live ones.
                if (self) self->received(m);
            },
        .onRecvOnlineOnlyMessage =
            [self](const ImMessage& m) {
                if (self) self->onlineOnly(m);
            },
    }));
    im_async::spawn(client_->messageManager().setCustomBusinessListener(
        {.onRecvCustomBusinessMessage = [self](const std::string& t) {
            if (self) self->dispatchNotice(t);
        }}));
    // Unlike the registrations around it, this call is not passed to spawn.
    client_->messageManager().setMsgSendProgressListener(
        {.onProgress = [self](const std::string& id, int64_t p) {
            if (self) emit self->sendProgress(QString::fromStdString(id), p);
        }});
    im_async::spawn(client_->friendshipManager().setFriendListener({
        .onFriendApplicationAdded = contactsAndRequests,
        .onFriendApplicationDeleted = contactsAndRequests,
        .onFriendApplicationAccepted = contactsAndRequests,
        .onFriendApplicationRejected = contactsAndRequests,
        .onFriendAdded = bumpContacts,
        .onFriendDeleted = bumpContacts,
        .onFriendInfoChanged = bumpContacts,
        .onBlackAdded = bumpContacts,
        .onBlackDeleted = bumpContacts,
    }));
    im_async::spawn(client_->groupManager().setGroupListener({
        .onJoinedGroupAdded = groupEvent,
        .onJoinedGroupDeleted = groupEvent,
        .onGroupMemberAdded = memberEvent,
        .onGroupMemberDeleted = memberEvent,
        .onGroupInfoChanged = groupEvent,
        .onGroupDismissed = groupEvent,
        .onGroupMemberInfoChanged = memberEvent,
    }));
    // Writes the same property that runLogin fills, so a profile changed later replaces the one
    // read at login.
    im_async::spawn(
        client_->userManager().setUserListener({.onSelfInfoUpdated = [self](const ImUser& u) {
            if (self) self->selfInfo.set(u);
        }}));
}

}  // namespace fenk
