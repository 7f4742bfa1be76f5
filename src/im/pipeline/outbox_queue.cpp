// The queue run, one send with its recovery of a repeated message, and the
// waits that an account change cuts short.
#include "im/pipeline/outbox.h"

#include "util/scope_exit.h"

#include <QPointer>

#include <coroutine>

namespace fenk {

using outbox::AccountChanged;

namespace {

// The outbox went away while a step of it was waiting.
std::runtime_error closed() {
    return std::runtime_error("outbox closed");
}

}  // namespace

QCoro::Task<> Outbox::flush() {
    auto state = flushing_;
    if (!state) {
        state = im_async::share<void>(run());
        // A run that ends without suspending, as with an empty queue, has already done its reset
        // of flushing_. Storing it now would leave a finished run there for later calls to join,
        // and nothing more would be sent.
        if (!state->done) flushing_ = state;
    }
    auto waiting = im_async::join<void>(state);
    co_await std::move(waiting);
}

QCoro::Task<> Outbox::run() {
    // The outbox can be destroyed while this coroutine waits, so self is tested after the wait
    // before a member is touched.
    QPointer<Outbox> self(this);
    ScopeExit clear{[self] {
        if (self) self->flushing_.reset();
    }};
    while (self && !queue_.empty()) {
        // The entry stays first in the queue while it is being sent.
        EntryPtr e = queue_.front();
        std::optional<ImMessage> result;
        std::exception_ptr error;
        if (active(*e)) {
            // While this is set accountChanged() leaves the entry alone, and the code after the
            // wait settles it.
            e->sending = true;
            try {
                auto sending = sendOnce(e, e->message);
                result = co_await std::move(sending);
            } catch (...) {
                error = std::current_exception();
            }
            if (!self) co_return;
            e->sending = false;
        }
        // A result is looked at before the account, so a message that did go out is reported as
        // sent even if the account changed meanwhile.
        if (result) {
            std::erase(queue_, e);
            if (e->upload) end(*e);
            emit sent(*result);
            continue;
        }
        if (!active(*e)) {
            giveUp(e, AccountChanged().reason());
            continue;
        }
        // Offline comes before the refusal test: the entry keeps its place.
        if (isOffline(error)) co_return;
        // Other failures cost only this entry; the loop goes on with the one behind it.
        giveUp(e, outbox::failReasonOf(error));
    }
}

QCoro::Task<Outbox::ImMessage> Outbox::sendOnce(EntryPtr e, ImMessage message) {
    QPointer<Outbox> self(this);
    const QString id = QString::fromStdString(message.clientMsgID());
    // Lets submit() recognise the same message while it is on its way; the scope guard takes the
    // id out again on success and on a throw.
    if (!id.isEmpty()) inFlight_.insert(id);
    ScopeExit release{[self, id] {
        if (self && !id.isEmpty()) self->inFlight_.remove(id);
    }};
    if (!active(*e)) throw AccountChanged();
    std::exception_ptr error;
    try {
        auto sending = deps_.send(message, e->userID, e->groupID);
        co_return co_await std::move(sending);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self || !outbox::isRepeated(error)) std::rethrow_exception(error);
    auto recovering = recover(e, std::move(message));
    co_return co_await std::move(recovering);
}

// A copy found as sent is the answer and nothing goes out again; one found as failed is sent again
// under its old id. One still sending is looked up again after a wait. Other outcomes, or still
// sending at the fourth look-up, lead to a forwarded copy under a new id.
QCoro::Task<Outbox::ImMessage> Outbox::recover(EntryPtr e, ImMessage message) {
    QPointer<Outbox> self(this);
    // Look-ups about 0, 1, 3 and 6 s after the repeated error.
    for (int i = 0;; ++i) {
        // The account may change during each wait, so it is tested again before the next send;
        // otherwise the message could leave as another user.
        if (!active(*e)) throw AccountChanged();
        std::optional<ImMessage> found;
        try {
            auto finding = deps_.find(message, e->userID, e->groupID);
            found = co_await std::move(finding);
        } catch (...) {
            found.reset();  // a failed look-up counts as not found
        }
        if (!self) throw closed();
        const int status = found ? found->status() : 0;
        if (status == imsdk::kMsgSent) co_return *found;
        if (status == imsdk::kMsgFailed) {
            if (!active(*e)) throw AccountChanged();
            auto sending = deps_.send(message, e->userID, e->groupID);
            co_return co_await std::move(sending);
        }
        if (status != imsdk::kMsgSending || i >= 3) break;
        auto napping = nap(recheckDelays[i], e);
        co_await std::move(napping);
        if (!self) throw closed();
    }
    if (!active(*e)) throw AccountChanged();
    auto forwarding = deps_.reforward(message, e->userID, e->groupID);
    ImMessage copy = co_await std::move(forwarding);
    if (!self) throw closed();
    copy.setStatus(imsdk::kMsgSending);
    const QString old = QString::fromStdString(message.clientMsgID());
    // Stored before the signal, so a listener that calls current() already gets the copy.
    replacements_.insert(old, copy);
    emit replaced(old, copy);
    if (!self) throw closed();
    if (!active(*e)) throw AccountChanged();
    // Sent directly and not through sendOnce(), so a second repeated error goes to the caller
    // instead of starting another recovery.
    auto sending = deps_.send(copy, e->userID, e->groupID);
    co_return co_await std::move(sending);
}

QCoro::Task<> Outbox::nap(qint64 ms, EntryPtr e) {
    auto n = std::make_shared<Nap>();
    n->entry = std::move(e);
    naps_.push_back(n);
    struct Sleep {
        Outbox* box;
        std::shared_ptr<Nap> n;
        qint64 ms;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) {
            n->handle = h;
            // The timer is held by the nap itself; a weak pointer in its callback avoids a cycle
            // that would keep both alive.
            std::weak_ptr<Nap> weak = n;
            Outbox* b = box;
            n->timer = Clock::I().singleShot(ms, box, [b, weak] {
                if (auto n = weak.lock()) b->wake(n);
            });
        }
        void await_resume() const noexcept {}
    };
    Sleep sleep{this, n, ms};
    co_await sleep;
}

void Outbox::wake(const std::shared_ptr<Nap>& n) {
    // The timer and an account change can both ask for the same nap, but a coroutine may be
    // resumed only once per suspension.
    if (n->woken || !n->handle) return;
    n->woken = true;
    n->timer.cancel();
    const auto keep = n;  // erasing drops the list's copy
    std::erase(naps_, keep);
    // Resuming comes last, since the continued coroutine may run far enough to destroy the outbox.
    keep->handle.resume();
}

}  // namespace fenk
