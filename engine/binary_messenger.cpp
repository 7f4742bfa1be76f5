/*
 * Carries messages by channel name between two linked messengers and brings back the reply. The
 * callback form of send wraps the callback in a BinaryReply and calls deliver on the peer, which
 * looks for a handler in its own table and then along the next links. A handler answers at once or
 * keeps the BinaryReply for later; the awaitable send builds on the callback form. Peer and next
 * are weak pointers, so a destroyed messenger reads as null.
 */
#include "engine/binary_messenger.h"

#include <QCoreApplication>

#include <coroutine>

namespace fenk {

struct BinaryReply::State {
    Callback onReply;
    bool done = false;
    // Runs when the last copy of the reply goes away; done tells an answered message from a
    // forgotten one, which gets an empty array.
    ~State() {
        if (!done && onReply) onReply(QByteArray());
    }
};

BinaryReply::BinaryReply(Callback onReply) : state_(std::make_shared<State>()) {
    state_->onReply = std::move(onReply);
}

void BinaryReply::operator()(QByteArray reply) const {
    if (!state_ || state_->done) return;
    // Set before the callback runs, so a second call made from inside it is ignored.
    state_->done = true;
    if (state_->onReply) {
        // Moved out so that what the callback captured is released after this call, even if copies
        // of the reply live on.
        Callback cb = std::move(state_->onReply);
        cb(std::move(reply));
    }
}

bool BinaryReply::answered() const {
    return state_ && state_->done;
}

namespace {
struct DefaultPair {
    BinaryMessenger app;
    BinaryMessenger platform;
    DefaultPair() { BinaryMessenger::link(app, platform); }
};
DefaultPair& defaults() {
    static DefaultPair* pair = new DefaultPair;  // lives for the process, never torn down mid-exit
    return *pair;
}
// A weak pointer: when the installed messenger is destroyed, I() falls back to the built-in one.
QPointer<BinaryMessenger> g_default;

// Hand-offs through next() stop here, so a loop of next links cannot recurse forever.
constexpr int kMaxHops = 16;
}  // namespace

BinaryMessenger::BinaryMessenger(QObject* parent) : QObject(parent) {}

BinaryMessenger::~BinaryMessenger() = default;

BinaryMessenger& BinaryMessenger::I() {
    if (g_default) return *g_default;
    return defaults().app;
}

BinaryMessenger& BinaryMessenger::platform() {
    return defaults().platform;
}

void BinaryMessenger::setDefault(BinaryMessenger* messenger) {
    g_default = messenger;
}

void BinaryMessenger::link(BinaryMessenger& a, BinaryMessenger& b) {
    a.peer_ = &b;
    b.peer_ = &a;
}

void BinaryMessenger::setHandler(const QString& channel, Handler handler) {
    if (handler)
        handlers_.insert(channel, std::make_shared<const Handler>(std::move(handler)));
    else
        handlers_.remove(channel);
}

bool BinaryMessenger::hasHandler(const QString& channel) const {
    return handlers_.contains(channel);
}

void BinaryMessenger::send(const QString& channel, const QByteArray& message,
                           BinaryReply::Callback onReply) {
    BinaryReply reply(std::move(onReply));
    if (peer_)
        peer_->deliver(channel, message, std::move(reply));
    else
        reply(QByteArray());
}

namespace {
// Resumes the awaiting coroutine with the reply; when the handler answered
// synchronously the coroutine never suspends.
struct SendAwaiter {
    BinaryMessenger* messenger;
    QString channel;
    QByteArray message;
    struct Shared {
        QByteArray reply;
        bool done = false;
        std::coroutine_handle<> waiting;
    };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();

    bool await_ready() noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> h) {
        auto s = shared;
        messenger->send(channel, message, [s](QByteArray reply) {
            s->reply = std::move(reply);
            s->done = true;
            if (s->waiting) std::exchange(s->waiting, nullptr).resume();
        });
        // An answer that came during send found waiting empty and only stored the reply; returning
        // false lets the coroutine continue at once. Otherwise the handle is stored and the later
        // callback resumes it.
        if (s->done) return false;
        s->waiting = h;
        return true;
    }
    QByteArray await_resume() { return std::move(shared->reply); }
};
}  // namespace

QCoro::Task<QByteArray> BinaryMessenger::send(QString channel, QByteArray message) {
    // A named awaiter: GCC 12 may destroy a temporary one twice.
    SendAwaiter awaiter{this, std::move(channel), std::move(message)};
    co_return co_await awaiter;
}

void BinaryMessenger::deliver(const QString& channel, const QByteArray& message,
                              BinaryReply reply) {
    BinaryMessenger* at = this;
    // Tries at most 16 messengers, this one included; a longer chain or a missing link ends in the
    // empty reply below.
    for (int hop = 0; at && hop < kMaxHops; ++hop) {
        auto it = at->handlers_.constFind(channel);
        if (it != at->handlers_.constEnd()) {
            auto handler = it.value();  // keeps it alive if it replaces itself while running
            (*handler)(message, std::move(reply));
            return;
        }
        at = at->next_;
    }
    reply(QByteArray());
}

}  // namespace fenk
