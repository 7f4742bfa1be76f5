#pragma once
// Small asynchronous tools of the IM session: a bounded wait on the injectable
// clock, a result that several callers can wait for, and a starter for work
// nobody waits for.
#include "engine/clock.h"
#include "util/detach.h"

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace fenk::im_async {

// A call that did not answer in time.
class TimeoutError : public std::runtime_error {
public:
    explicit TimeoutError(const std::string& what) : std::runtime_error(what + ": timed out") {}
};

// The outcome of a task, for any number of waiters (void tasks keep a bool).
template <typename T>
struct Outcome {
    using Value = std::conditional_t<std::is_void_v<T>, bool, T>;
    bool done = false;
    std::optional<Value> value;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    void finish() {
        done = true;
        auto list = std::move(waiters);
        waiters.clear();
        for (auto h : list) h.resume();
    }
};

template <typename T>
struct OutcomeAwaiter {
    std::shared_ptr<Outcome<T>> state;
    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
    void await_resume() const noexcept {}
};

namespace detail {
template <typename T>
QCoro::Task<> feed(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> state) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            if (!state->done) state->value = true;
        } else {
            auto v = co_await std::move(task);
            if (!state->done) state->value.emplace(std::move(v));
        }
    } catch (...) {
        if (!state->done) state->error = std::current_exception();
    }
    if (!state->done) state->finish();
}
}  // namespace detail

// Starts the task at once; the outcome can be awaited by many.
template <typename T>
std::shared_ptr<Outcome<T>> share(QCoro::Task<T> task) {
    auto state = std::make_shared<Outcome<T>>();
    detail::feed<T>(std::move(task), state);
    return state;
}

// Waits for a shared outcome.
template <typename T>
QCoro::Task<typename Outcome<T>::Value> join(std::shared_ptr<Outcome<T>> state) {
    if (!state->done) {
        // Named: GCC 12 destroys a temporary awaiter twice when it sits in the co_await.
        OutcomeAwaiter<T> awaiter{state};
        co_await awaiter;
    }
    if (state->error) std::rethrow_exception(state->error);
    co_return *state->value;
}

// The task's result, or TimeoutError when ms pass first on Clock::I(). The
// task keeps running after a time-out; its late result is dropped.
template <typename T>
QCoro::Task<T> within(qint64 ms, QCoro::Task<T> task, std::string what) {
    auto state = share<T>(std::move(task));
    TimerHandle timer;
    if (!state->done) {
        std::weak_ptr<Outcome<T>> weak = state;
        timer = Clock::I().singleShot(ms, nullptr, [weak, what] {
            auto s = weak.lock();
            if (!s || s->done) return;
            s->error = std::make_exception_ptr(TimeoutError(what));
            s->finish();
        });
    }
    if constexpr (std::is_void_v<T>) {
        auto waiting = join<T>(state);
        co_await std::move(waiting);
        timer.cancel();
    } else {
        auto waiting = join<T>(state);
        auto v = co_await std::move(waiting);
        timer.cancel();
        co_return v;
    }
}

// Hands an error that nobody awaited to the uncaught-error reporter.
void reportUnawaited(std::exception_ptr error);

// Starts work that nobody waits for: fenk::detach (util/detach.h), under the
// name the IM code has always used.
inline void spawn(QCoro::Task<> task) {
    fenk::detach(std::move(task));
}

}  // namespace fenk::im_async
