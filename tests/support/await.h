#pragma once
// Running coroutines to completion inside tests, with a deadline so a hung
// await fails the test instead of hanging the run. The deadline is a guard,
// not a wait: tests drive time with FakeClock.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QtGlobal>
#include <QEventLoop>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include "support/printers.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace fenk::test {

constexpr int kDefaultDeadlineMs = 10'000;

// Deadlines only end a test that would otherwise hang; on a slow or loaded
// machine FENK_TEST_TIME_SCALE (1 to 20) stretches every one of them, so a
// test fails for what it checks, not for the machine's speed.
inline qint64 scaledDeadline(qint64 ms) {
    static const double scale = [] {
        bool ok = false;
        const double s = qEnvironmentVariable("FENK_TEST_TIME_SCALE").toDouble(&ok);
        return ok ? std::clamp(s, 1.0, 20.0) : 1.0;
    }();
    return qint64(double(ms) * scale);
}

namespace detail {
// The loop behind waitUntil; the predicate comes as a plain function and
// its object, so the thousand call sites' lambdas each add one small thunk
// rather than a std::function's manager and invoker.
inline bool waitUntilFor(bool (*ask)(const void*), const void* pred, int deadlineMs) {
    const qint64 limit = scaledDeadline(deadlineMs);
    QElapsedTimer t;
    t.start();
    // Sleeps until an event comes (Qt's timed processEvents never sleeps: it
    // spins, taking a core from the back end or worker the test waits for),
    // then hands out what is ready for up to 5 ms before asking pred again:
    // a costly pred asked after every single event would starve the loop.
    // The tick wakes it for conditions that change with no event here.
    QTimer tick;
    tick.start(5);
    while (!ask(pred)) {
        if (t.elapsed() > limit) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}
}  // namespace detail

// Pumps events until pred() holds; false when the (scaled) deadline passed first.
template <typename Pred>
bool waitUntil(Pred&& pred, int deadlineMs = kDefaultDeadlineMs) {
    using P = std::remove_reference_t<Pred>;
    return detail::waitUntilFor(
        [](const void* p) -> bool { return bool((*static_cast<P*>(const_cast<void*>(p)))()); },
        std::addressof(pred), deadlineMs);
}

// Lets queued events and zero timers run once.
inline void processEvents() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

namespace detail {
template <typename T>
struct AwaitState {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};
template <>
struct AwaitState<void> {
    bool done = false;
    std::exception_ptr error;
};

template <typename T>
QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<AwaitState<T>> state) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            state->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
}
}  // namespace detail

// Awaits the task; rethrows what it threw; throws when the deadline passes.
template <typename T>
T await(QCoro::Task<T>&& task, int deadlineMs = kDefaultDeadlineMs) {
    auto state = std::make_shared<detail::AwaitState<T>>();
    auto driver = detail::drive<T>(std::move(task), state);
    if (!waitUntil([&] { return state->done; }, deadlineMs))
        throw std::runtime_error("await: deadline passed before the task finished");
    if (state->error) std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>) return std::move(*state->value);
}

}  // namespace fenk::test
