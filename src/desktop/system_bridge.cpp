/*
 * Forwards small system requests to the desktop bridge, the crash reporter and the file opener.
 */
#include "desktop/system_bridge.h"

#include "desktop/crash_report.h"
#include "desktop/desktop_bridge.h"
#include "desktop/open_outside.h"

namespace fenk {
namespace {
// Takes the text by value so that the coroutine owns a copy: reportError does not wait for it, and
// the caller's string may be gone before sending ends.
QCoro::Task<> reportQuietly(QString text) {
    try {
        auto send = crash_report::sendDesktopReport(crash_report::kAppErrorKind, text);
        co_await send;
    } catch (...) {
    }
}
}  // namespace

void SystemBridge::reportError(const QString& text) {
    reportQuietly(text);
}

QCoro::Task<> SystemBridge::setBadge(qint64 count) {
    auto task = DesktopBridge::setBadge(count);
    co_await task;
}

QString SystemBridge::openFile(const QString& path) {
    return outside::openLocalFile(path);
}

}  // namespace fenk
