#pragma once
// The one way every live-share action runs: the action, a toast of its
// outcome while the view is shown, then the share store reloaded either way
// so cards, banners and maps show the server's state.
#include <qcoro/qcorotask.h>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace fenk {
class LiveShares;
}

namespace fenk::ui::location {

using LiveAction = std::function<QCoro::Task<>()>;

// True when the action succeeded; a failure shows its error text as a toast.
QCoro::Task<bool> liveCall(const QWidget* context, LiveShares& store, LiveAction action,
                           std::optional<QString> ok = std::nullopt);

}  // namespace fenk::ui::location
