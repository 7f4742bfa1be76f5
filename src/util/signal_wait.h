#pragma once
// Waits in a coroutine for the next emission of a signal:
//     co_await fenk::nextSignal(player, &Player::changed);
// QCoro's own signal awaiter (0.8) resumes from a queued call that captures
// the awaiter itself. Qt still delivers a queued call after its connection
// was cut, so a signal emitted twice before the first call runs resumes the
// coroutine a second time from an awaiter that is gone (a crash once the
// coroutine has finished). Here every call shares one small state with the
// awaiter: only the first resumes, later ones find it spent and do nothing.
// The sender is the connection's context: if it is destroyed first, the
// coroutine is never resumed (as with QCoro).
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <memory>
#include <utility>

namespace fenk {

template <typename Sender, typename Signal>
class SignalWait {
public:
    SignalWait(Sender* sender, Signal signal) : sender_(sender), signal_(signal) {}
    // Moved only before it is awaited (the compiler may move the operand).
    SignalWait(SignalWait&&) noexcept = default;
    SignalWait& operator=(SignalWait&&) = delete;
    ~SignalWait() {
        if (state_) state_->waiting = {};
        if (connection_) QObject::disconnect(connection_);
    }

    bool await_ready() const noexcept { return sender_.isNull(); }
    void await_suspend(std::coroutine_handle<> waiting) {
        state_->waiting = waiting;
        connection_ = QObject::connect(
            sender_.data(), signal_, sender_.data(),
            [state = state_] {
                if (!state->waiting) return;  // spent, or the awaiter is gone
                std::exchange(state->waiting, {}).resume();
            },
            Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}

private:
    struct State {
        std::coroutine_handle<> waiting{};
    };
    QPointer<Sender> sender_;
    Signal signal_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    QMetaObject::Connection connection_{};
};

template <typename Sender, typename Signal>
SignalWait<Sender, Signal> nextSignal(Sender* sender, Signal signal) {
    return SignalWait<Sender, Signal>(sender, signal);
}

}  // namespace fenk
