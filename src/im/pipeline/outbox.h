#pragma once
// The one path by which chat messages leave through the IM client. A message
// the client already created goes out at once when nothing waits before it;
// uploads are retried a few times; while the connection is down messages wait
// in order and go when it returns; a message the core reports as repeated is
// looked up again and, if need be, replaced by a forwarded copy. Listeners
// hear of queued results through sent, failed and replaced, and of every
// message from any screen through submitted, sentNow and failedNow (an open
// chat shows what was sent into it from elsewhere).
//
// Every message belongs to the account that was active when it was submitted:
// once that account stops, its waiting messages fail and its retries end, so
// nothing is ever sent as the next account. The IM operations are handed in
// (OutboxDeps); the send set-up wires them to the IM session.
#include "engine/clock.h"
#include "im/pipeline/outbox_rules.h"
#include "im/session/im_async.h"
#include "util/observable.h"

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QObject>
#include <QSet>

#include <array>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace fenk {

struct OutboxDeps {
    using ImMessage = imsdk::ImMessage;
    using Id = std::optional<QString>;

    // The real send; answers the sent message.
    std::function<QCoro::Task<ImMessage>(ImMessage, Id userID, Id groupID)> send;
    // The message in the core's local store by its clientMsgID, or none.
    std::function<QCoro::Task<std::optional<ImMessage>>(ImMessage, Id userID, Id groupID)> find;
    // A fresh copy under a new clientMsgID (the old one dropped locally).
    std::function<QCoro::Task<ImMessage>(ImMessage, Id userID, Id groupID)> reforward;
    // Per-message options before sending (burn tagging).
    std::function<void(ImMessage&, const Id& userID, const Id& groupID)> tag;
    // True while the IM connection is connected or syncing.
    Observable<bool>* online = nullptr;
    // The active account's user id; none between accounts.
    std::function<std::optional<QString>()> account;
    // Upload book-keeping, filed under the account that submitted the message.
    std::function<void(const ImMessage&, const Id& userID, const Id& groupID,
                       const QString& account)>
        onUploadStart;
    std::function<void(const ImMessage&, const QString& account)> onUploadEnd;
    // True when the first upload starts, false when the last one ends.
    std::function<void(bool)> onBusy;
};

class Outbox : public QObject {
    Q_OBJECT
public:
    using ImMessage = imsdk::ImMessage;
    using Id = std::optional<QString>;

    // Waits before the 2nd, 3rd and 4th attempt of a direct upload send.
    const std::array<qint64, 3> retryDelays{3'000, 10'000, 30'000};
    // Waits between the look-ups of a repeated message.
    const std::array<qint64, 3> recheckDelays{1'000, 2'000, 3'000};

    explicit Outbox(OutboxDeps deps, QObject* parent = nullptr);
    ~Outbox() override;

    // Sends or queues one message. Answers the sent message when it went
    // directly; none when it was queued (or already queued or in flight).
    // Throws the send error when it failed for good (AccountChanged when its
    // account stopped first, or when nobody is signed in).
    QCoro::Task<std::optional<ImMessage>> submit(ImMessage message, Id userID, Id groupID = {});
    // Starts the queue run unless one is running; answers when it ends.
    QCoro::Task<> flush();
    bool has(const QString& clientMsgID) const;
    // The copy that replaced the message, else the message itself.
    ImMessage current(const ImMessage& message) const;
    bool isOffline(const std::exception_ptr& error) const;

    // The active account changed (stopped or entered): waiting messages of
    // any other account fail with the account reason and their waits end.
    void accountChanged();

    int queued() const { return int(queue_.size()); }
    int uploads() const { return uploads_; }
    bool flushing() const { return flushing_ != nullptr; }

signals:
    // A queued message that the queue run sent, as the core returned it.
    void sent(const fenk::imsdk::ImMessage& message);
    // A queued message given up: the current replacement or the message,
    // and the reason to show (none for most failures).
    void failed(const fenk::imsdk::ImMessage& message, const std::optional<QString>& reason);
    // A repeated message replaced by a forwarded copy, before the copy is sent.
    void replaced(const QString& oldClientMsgID, const fenk::imsdk::ImMessage& copy);
    // A message accepted for sending (not a repeat of one already on its
    // way), before it goes out or waits in the queue.
    void submitted(const fenk::imsdk::ImMessage& message, const std::optional<QString>& userID,
                   const std::optional<QString>& groupID);
    // A direct send's outcome: the message as the core returned it, or the
    // current replacement or the message with the reason to show.
    void sentNow(const fenk::imsdk::ImMessage& message);
    void failedNow(const fenk::imsdk::ImMessage& message, const std::optional<QString>& reason);

private:
    struct Entry {
        ImMessage message;
        Id userID, groupID;
        QString account;
        bool upload = false;
        bool sending = false;  // the queue run has it at the head
    };
    using EntryPtr = std::shared_ptr<Entry>;
    // A wait that the entry's account change cuts short.
    struct Nap {
        EntryPtr entry;
        TimerHandle timer;
        std::coroutine_handle<> handle;
        bool woken = false;
    };

    bool online() const;
    bool active(const Entry& e) const;
    QCoro::Task<> run();
    QCoro::Task<ImMessage> sendOnce(EntryPtr e, ImMessage message);
    QCoro::Task<ImMessage> recover(EntryPtr e, ImMessage message);
    // Sleeps ms on the clock; ends early when the entry's account stops.
    QCoro::Task<> nap(qint64 ms, EntryPtr e);
    void wake(const std::shared_ptr<Nap>& n);
    void giveUp(const EntryPtr& e, const std::optional<QString>& reason);
    void start(const Entry& e);
    void end(const Entry& e);
    void onOnline(bool on);

    OutboxDeps deps_;
    int uploads_ = 0;
    std::deque<EntryPtr> queue_;
    std::shared_ptr<im_async::Outcome<void>> flushing_;  // the queue run in progress
    QHash<QString, ImMessage> replacements_;
    QSet<QString> inFlight_;
    // Direct submits between acceptance and their end, retry waits included.
    QSet<QString> direct_;
    std::vector<std::shared_ptr<Nap>> naps_;
    Subscription onlineFeed_;
};

}  // namespace fenk
