// The one-call send to a conversation, resuming cut-off uploads, and the
// process's send module.
#include "im/pipeline/send_setup.h"

#include "im/session/im.h"

#include <QPointer>

namespace fenk {
namespace {

// Submits without anyone waiting; the outbox reports the outcome itself.
QCoro::Task<> submitQuietly(Outbox* box, imsdk::ImMessage message, std::optional<QString> userID,
                            std::optional<QString> groupID) {
    // The arguments are taken by value because this coroutine can outlive the loop pass that
    // started it.
    auto submitting = box->submit(std::move(message), std::move(userID), std::move(groupID));
    co_await std::move(submitting);
}

}  // namespace

QCoro::Task<bool> SendSetup::sendToConversation(imsdk::ImConversation conversation,
                                                ImMessage message) {
    try {
        auto waiting = im_.untilReady();
        co_await std::move(waiting);
        Id userID, groupID;
        // Just one of the two ids is set, which tells the outbox whether the target is a group or
        // a peer.
        if (conversation.conversationType() == imsdk::kSessionGroup)
            groupID = QString::fromStdString(conversation.groupID());
        else
            userID = QString::fromStdString(conversation.userID());
        auto submitting = outbox_->submit(std::move(message), userID, groupID);
        co_await std::move(submitting);
        co_return true;
    } catch (...) {
        // Errors from the wait and from the submit both end here, so the caller learns that it
        // failed but not why.
        co_return false;
    }
}

QCoro::Task<> SendSetup::resumeUploads() {
    // The object can be destroyed while a call is awaited, so self is tested before members are
    // touched again.
    QPointer<SendSetup> self(this);
    const auto user = activeAccount();
    if (!user) co_return;
    // list returns its own vector, so removing entries from the store inside the loop does not
    // disturb the iteration.
    for (const PendingUpload& p : pending_->list(*user)) {
        // Another account took over: its uploads are not this one's to send.
        if (!self || activeAccount() != user) co_return;
        try {
            const bool group = p.g.has_value();
            auto naming = im_.client().conversationManager().getConversationIDBySessionType(
                group ? p.g->toStdString() : p.u.value_or(QString()).toStdString(),
                group ? imsdk::kSessionGroup : imsdk::kSessionSingle);
            const std::string cid = co_await std::move(naming);
            if (!self) co_return;
            auto finding = lookUp(QString::fromStdString(cid), p.id.toStdString());
            const auto found = co_await std::move(finding);
            // The account is compared again because it may have changed during the two waits;
            // otherwise the message could be submitted under the new account.
            if (!self || activeAccount() != user) co_return;
            // A lookup that finds nothing counts as gone. A lookup that throws skips this branch,
            // so the entry stays stored and can be tried at a later sign-in.
            if (!found || found->status() == imsdk::kMsgSent) {
                auto removing = pending_->remove(*user, p.id);
                co_await std::move(removing);
            } else if (found->status() == imsdk::kMsgFailed) {
                // Not awaited, so a long upload does not hold up the remaining entries.
                im_async::spawn(submitQuietly(outbox_.get(), *found, p.u, p.g));
            }
            // Still sending: left to expire after a day.
        } catch (...) {
        }
    }
}

namespace send {
namespace {
// Returns a reference to the static pointer, so setInstance can assign through it.
SendSetup*& installedSetup() {
    static SendSetup* installed = nullptr;
    return installed;
}
}  // namespace

void setInstance(SendSetup* setup) {
    installedSetup() = setup;
}

SendSetup& I() {
    // An installed module wins, and while one is in place the process's module is not even made.
    // References taken earlier still point to the module they came from.
    if (SendSetup* installed = installedSetup()) return *installed;
    static SendSetup* instance = new SendSetup(Im::I());  // lives for the process
    return *instance;
}

Outbox& outbox() {
    return I().outbox();
}

PendingUploads& pendingUploads() {
    return I().pendingUploads();
}

QCoro::Task<bool> sendToConversation(imsdk::ImConversation conversation,
                                     imsdk::ImMessage message) {
    return I().sendToConversation(std::move(conversation), std::move(message));
}

QCoro::Task<> resumeUploads() {
    return I().resumeUploads();
}

}  // namespace send
}  // namespace fenk
