#pragma once
// The send module: binds the outbox to the IM client, the burn rules and the
// signed-in account, keeps the per-user pending uploads, and offers the
// one-call send of a ready-made message to a conversation.
//
//   send::I();  // once, right after Im::boot, so the outbox sees every
//               // change of the connection from the first one on
//   bool ok = co_await send::sendToConversation(conversation, message);
//   co_await send::resumeUploads();  // once per sign-in, when Im is ready
#include "im/pipeline/outbox.h"
#include "im/pipeline/pending_uploads.h"

#include <QObject>

#include <memory>

namespace fenk {

class Im;

class SendSetup : public QObject {
    Q_OBJECT
public:
    using ImMessage = imsdk::ImMessage;
    using Id = std::optional<QString>;

    explicit SendSetup(Im& im, QObject* parent = nullptr);
    ~SendSetup() override;

    Outbox& outbox() { return *outbox_; }
    PendingUploads& pendingUploads() { return *pending_; }
    // The account messages are sent as now: none between the stop of one
    // account and the start of the next.
    std::optional<QString> activeAccount() const;

    // The conversation id of a group (when groupID is not empty) or a peer.
    QCoro::Task<QString> cidOf(Id groupID, Id userID);
    // Waits until Im is ready and submits; false on any error (a queued
    // message counts as sent).
    QCoro::Task<bool> sendToConversation(imsdk::ImConversation conversation, ImMessage message);
    // Picks up the signed-in user's uploads cut off by a restart: gone or
    // sent ones are forgotten, failed ones are submitted again.
    QCoro::Task<> resumeUploads();

private:
    QCoro::Task<ImMessage> sendNow(ImMessage message, Id userID, Id groupID);
    QCoro::Task<std::optional<ImMessage>> findStored(ImMessage message, Id userID, Id groupID);
    QCoro::Task<ImMessage> forwardCopy(ImMessage message, Id userID, Id groupID);
    QCoro::Task<std::optional<ImMessage>> lookUp(QString conversationID, std::string clientMsgID);

    Im& im_;
    bool stopped_ = false;
    std::unique_ptr<PendingUploads> pending_;
    std::unique_ptr<Outbox> outbox_;
};

namespace send {

// The process's module over Im::I(), made on first use.
SendSetup& I();
// Puts the module of another session in its place (a test's own session);
// nullptr brings back the process's module. The caller keeps setup alive
// until it is taken out again.
void setInstance(SendSetup* setup);
Outbox& outbox();
PendingUploads& pendingUploads();
QCoro::Task<bool> sendToConversation(imsdk::ImConversation conversation, imsdk::ImMessage message);
QCoro::Task<> resumeUploads();

}  // namespace send
}  // namespace fenk
