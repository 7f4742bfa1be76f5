/*
 * Runs an action as a coroutine and turns its exceptions into a toast and a false result, then
 * refreshes the store.
 */
#include "ui/location/live_call.h"

#include "im/kinds/live_shares.h"
#include "ui/kit/lifetime.h"
#include "ui/widgets/common.h"

#include <QPointer>
#include <QWidget>

namespace fenk::ui::location {

QCoro::Task<bool> liveCall(const QWidget* context, LiveShares& store, LiveAction action,
                           std::optional<QString> ok) {
    // The view or the store may be destroyed during a co_await, so both are checked again before
    // use.
    QPointer<const QWidget> view(context);
    QPointer<LiveShares> shares(&store);
    bool done = false;
    try {
        auto running = action();
        co_await std::move(running);
        done = true;
        if (ok && view && isOpen(view.data())) common::toast(view, *ok);
    } catch (...) {
        const QString err = common::errText(std::current_exception());
        if (view && isOpen(view.data())) common::toast(view, err);
    }
    // Outside the try, so an exception from the refresh reaches the caller.
    if (shares) {
        auto reloading = shares->refresh();
        co_await std::move(reloading);
    }
    co_return done;
}

}  // namespace fenk::ui::location
