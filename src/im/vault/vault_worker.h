#pragma once
// Runs one piece of vault work on a short-lived worker and hands its result,
// or its exception as itself, back to the awaiting coroutine (QtConcurrent
// would turn a plain exception into QUnhandledException).
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace fenk::vault {

template <typename R>
struct WorkOutcome {
    std::optional<R> value;
    std::exception_ptr error;
};

// The work travels as a std::function: a coroutine frame holding a lambda's
// own type would have a member of a type without linkage.
template <typename R>
QCoro::Task<R> onWorkerAs(std::function<R()> work) {
    QFuture<WorkOutcome<R>> job = QtConcurrent::run([work = std::move(work)]() mutable {
        WorkOutcome<R> out;
        try {
            out.value.emplace(work());
        } catch (...) {
            out.error = std::current_exception();
        }
        return out;
    });
    WorkOutcome<R> done = co_await job;
    if (done.error) std::rethrow_exception(done.error);
    co_return std::move(*done.value);
}

template <typename F>
auto onWorker(F work) -> QCoro::Task<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    return onWorkerAs<R>(std::function<R()>(std::move(work)));
}

}  // namespace fenk::vault
