#pragma once
// A result that one side completes and the other awaits: the bridge between
// a page or dialog closing and the coroutine that opened it. The awaiting
// coroutine resumes from the event loop, never inside complete(), so the
// closing code finishes before the opener runs on.
#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <memory>
#include <optional>

namespace fenk::ui {

template <typename T>
class Completer {
public:
    Completer() : state_(std::make_shared<State>()) {}

    bool isCompleted() const { return state_->done; }

    // The first completion wins; later ones are ignored.
    void complete(T value) {
        if (state_->done) return;
        state_->value = std::move(value);
        state_->done = true;
        if (auto h = std::exchange(state_->waiter, nullptr)) {
            auto state = state_;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [h, state] { h.resume(); }, Qt::QueuedConnection);
        }
    }

    // co_await completer.future(): the value once complete() ran.
    QCoro::Task<T> future() const {
        auto state = state_;
        Awaiter awaiter{state};  // named: see pushFor on GCC 12 temporaries
        co_await awaiter;
        co_return std::move(*state->value);
    }

private:
    struct State {
        bool done = false;
        std::optional<T> value;
        std::coroutine_handle<> waiter;
    };
    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> h) noexcept { state->waiter = h; }
        void await_resume() const noexcept {}
    };
    std::shared_ptr<State> state_;
};

}  // namespace fenk::ui
