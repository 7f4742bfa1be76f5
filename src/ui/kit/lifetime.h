#pragma once
// Lifetime of work a view starts. After an await, a view that was closed (or
// destroyed) must not be touched: guard() throws ViewClosed at that point,
// and launch() ends such a coroutine quietly. A failure of any other kind is
// the user's action failing: launch() shows it as the standard error toast.
#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <utility>

#include "engine/clock.h"

namespace fenk::ui {

struct ViewClosed : std::exception {
    const char* what() const noexcept override { return "view closed"; }
};

// Marks a view as closed before it is actually deleted (pages and dialogs
// are deleted later, from the event loop).
void markClosed(QWidget* view);
// False once the view, or a widget it sits in, was closed or destroyed.
bool isOpen(const QObject* view);

// Holds a view weakly: if (!alive) co_return; after an await.
class Alive {
public:
    explicit Alive(const QObject* view) : view_(view) {}
    explicit operator bool() const { return isOpen(view_); }
    const QObject* get() const { return view_; }

private:
    QPointer<const QObject> view_;
};

// co_await guard(this, task): the task's result, or ViewClosed when the view
// closed during the wait.
template <typename T>
QCoro::Task<T> guard(const QObject* view, QCoro::Task<T> task) {
    Alive alive(view);
    if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        if (!alive) throw ViewClosed{};
    } else {
        T value = co_await std::move(task);
        if (!alive) throw ViewClosed{};
        co_return value;
    }
}

// co_await after(this, ms): waits on the app clock, then the same check.
QCoro::Task<> after(const QObject* view, qint64 ms);

// Runs a coroutine that the view started, detached. ViewClosed ends it
// quietly; any other error becomes a toast of its errText on the view.
void launch(QWidget* view, QCoro::Task<> task);

// Runs fn once the current event has been handled and the view repainted
// (the next frame), unless the view is gone by then.
void afterFrame(QObject* view, std::function<void()> fn);

}  // namespace fenk::ui
