#pragma once
// Region screenshots: the runner's capture window, or the system's snipping
// tool with the picture taken from the clipboard when the runner cannot.
#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

namespace fenk::screenshot {

using Target = std::function<void(const QByteArray& png)>;

// Screens that take hot-key screenshots; the last entry is the chat screen opened
// most recently that is still open.
struct Targets {
    quint64 add(Target fn);
    void remove(quint64 id);
    bool empty() const { return entries.empty(); }
    // Hands the picture to the most recently registered target.
    void deliverToLast(const QByteArray& png) const;
    std::vector<std::pair<quint64, Target>> entries;
    quint64 nextId = 1;
};
Targets& screenshotTargets();

// PNG bytes, or nullopt when cancelled, busy or nothing arrived. Errors of the
// snipping-tool fallback reach the caller after the window is restored.
QCoro::Task<std::optional<QByteArray>> captureScreen(bool hideWindow = false);

// The dialog that explains the missing screen-capture permission; answers true
// when the user chose to open the settings. Set by the screens layer.
using PermissionDialog = std::function<QCoro::Task<bool>(QObject* context)>;
void setPermissionDialog(PermissionDialog dialog);

// Shows the permission dialog when capture is not allowed and the context lives.
QCoro::Task<> explainScreenAccess(QPointer<QObject> context);

}  // namespace fenk::screenshot
