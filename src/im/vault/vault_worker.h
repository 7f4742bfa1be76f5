#pragma once
// Runs one piece of vault work on a short-lived worker and hands its result,
// or its exception as itself, back to the awaiting coroutine (QtConcurrent
// would turn a plain exception into QUnhandledException).
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace fenk::vault {

template <typename R>
struct WorkOutcome {
    std::optional<R> value;
    std::exception_ptr error;
};

template <typename F>
auto onWorker(F work) -> QCoro::Task<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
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

}  // namespace fenk::vault
