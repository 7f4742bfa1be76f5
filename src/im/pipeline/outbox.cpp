// Submitting, the direct send with its upload retries, and the account rule.
#include "im/pipeline/outbox.h"

#include "im/session/im_async.h"

#include "util/scope_exit.h"

#include <QPointer>

namespace fenk {

using outbox::AccountChanged;

Outbox::Outbox(OutboxDeps deps, QObject* parent) : QObject(parent), deps_(std::move(deps)) {
    if (deps_.online)
        onlineFeed_ = deps_.online->listen(this, [this](const bool& on) { onOnline(on); });
}

Outbox::~Outbox() {
    // Pending waits never resume: their timers are tied to this object.
    for (auto& n : naps_) n->timer.cancel();
}

bool Outbox::online() const {
    return !deps_.online || deps_.online->get();
}

bool Outbox::active(const Entry& e) const {
    const auto now = deps_.account ? deps_.account() : std::nullopt;
    return now && *now == e.account;
}

bool Outbox::has(const QString& clientMsgID) const {
    for (const auto& e : queue_)
        if (QString::fromStdString(e->message.clientMsgID()) == clientMsgID) return true;
    return false;
}

Outbox::ImMessage Outbox::current(const ImMessage& message) const {
    const auto it = replacements_.constFind(QString::fromStdString(message.clientMsgID()));
    return it != replacements_.constEnd() ? *it : message;
}

bool Outbox::isOffline(const std::exception_ptr& error) const {
    return outbox::isOfflineCode(error) || !online();
}

QCoro::Task<std::optional<Outbox::ImMessage>> Outbox::submit(ImMessage message, Id userID,
                                                             Id groupID) {
    message = current(message);
    const QString id = QString::fromStdString(message.clientMsgID());
    if (!id.isEmpty() && (has(id) || inFlight_.contains(id) || direct_.contains(id))) {
        if (online()) im_async::spawn(flush());
        co_return std::nullopt;
    }
    // A message belongs to the account that submits it; with nobody signed
    // in it would go out as whoever signs in next.
    const auto account = deps_.account ? deps_.account() : std::nullopt;
    if (!account) throw AccountChanged();
    if (deps_.tag) deps_.tag(message, userID, groupID);
    auto e = std::make_shared<Entry>();
    e->message = std::move(message);
    e->userID = std::move(userID);
    e->groupID = std::move(groupID);
    e->account = *account;
    e->upload = outbox::isUploadMessage(e->message);
    if (e->upload) start(*e);
    emit submitted(e->message, e->userID, e->groupID);
    if (!queue_.empty()) {
        queue_.push_back(e);
        if (online()) im_async::spawn(flush());
        co_return std::nullopt;
    }

    QPointer<Outbox> self(this);
    // Held for the whole direct send, retry waits included, so a second
    // submit of the same message between two attempts sends nothing.
    if (!id.isEmpty()) direct_.insert(id);
    ScopeExit release{[self, id] {
        if (self && !id.isEmpty()) self->direct_.remove(id);
    }};
    // Every screen hears the outcome, not only the one awaiting it.
    const auto giveUpNow = [&self, &e](const std::exception_ptr& error) {
        if (self) emit self->failedNow(self->current(e->message), outbox::failReasonOf(error));
        std::rethrow_exception(error);
    };
    for (int attempt = 0;; ++attempt) {
        std::exception_ptr error;
        try {
            auto sending = sendOnce(e, e->message);
            ImMessage answer = co_await std::move(sending);
            if (self && e->upload) end(*e);
            if (self) emit sentNow(answer);
            co_return answer;
        } catch (...) {
            error = std::current_exception();
        }
        if (!self) std::rethrow_exception(error);
        if (outbox::isRefusal(error)) {
            if (e->upload) end(*e);
            giveUpNow(error);
        }
        if (!active(*e)) {
            if (e->upload) end(*e);
            giveUpNow(std::make_exception_ptr(AccountChanged()));
        }
        if (e->upload && attempt < 3 && online()) {
            auto napping = nap(retryDelays[attempt], e);
            co_await std::move(napping);
            if (!self) throw AccountChanged();
            if (!active(*e)) {
                if (e->upload) end(*e);
                giveUpNow(std::make_exception_ptr(AccountChanged()));
            }
            continue;
        }
        if (isOffline(error)) {
            // The queue run sends it (and ends its upload) when the connection returns.
            queue_.push_back(e);
            co_return std::nullopt;
        }
        if (e->upload) end(*e);
        giveUpNow(error);
    }
}

void Outbox::accountChanged() {
    std::vector<EntryPtr> gone;
    for (const auto& e : queue_)
        if (!e->sending && !active(*e)) gone.push_back(e);
    // The one at the head of a running queue run is settled by that run.
    for (const auto& e : gone) giveUp(e, AccountChanged().reason());
    for (const auto& n : naps_) {
        if (active(*n->entry)) continue;
        // Woken from the event loop, not from inside the account change.
        std::weak_ptr<Nap> weak = n;
        QMetaObject::invokeMethod(
            this,
            [this, weak] {
                if (auto n = weak.lock()) wake(n);
            },
            Qt::QueuedConnection);
    }
}

void Outbox::giveUp(const EntryPtr& e, const std::optional<QString>& reason) {
    const auto before = queue_.size();
    std::erase(queue_, e);
    if (queue_.size() == before) return;  // settled already
    if (e->upload) end(*e);
    emit failed(current(e->message), reason);
}

void Outbox::start(const Entry& e) {
    if (deps_.onUploadStart) deps_.onUploadStart(e.message, e.userID, e.groupID, e.account);
    if (uploads_++ == 0 && deps_.onBusy) deps_.onBusy(true);
}

void Outbox::end(const Entry& e) {
    if (deps_.onUploadEnd) deps_.onUploadEnd(e.message, e.account);
    if (--uploads_ == 0 && deps_.onBusy) deps_.onBusy(false);
}

void Outbox::onOnline(bool on) {
    if (on) im_async::spawn(flush());
}

}  // namespace fenk

#include "moc_outbox.cpp"
