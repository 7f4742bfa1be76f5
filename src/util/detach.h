#pragma once
// The one way to start a task that nobody awaits. A QCoro::Task dropped
// without an await keeps running, but an exception escaping it is stored in
// a promise nobody reads and vanishes; detach() awaits it and hands such an
// exception to the uncaught-error reporter (printed, the first few of a run
// sent as reports). The app goes on either way.
#include <qcoro/qcorotask.h>

#include <exception>
#include <utility>

namespace fenk {

// Reports an exception that escaped a detached task; never throws.
void reportDetached(std::exception_ptr error, const char* where) noexcept;

template <typename T>
void detach(QCoro::Task<T> task, const char* where = "(background task)") {
    [](QCoro::Task<T> t, const char* at) -> QCoro::Task<> {
        std::exception_ptr escaped;
        try {
            co_await std::move(t);
        } catch (...) {
            escaped = std::current_exception();
        }
        if (escaped) reportDetached(escaped, at);
    }(std::move(task), where);
}

}  // namespace fenk
