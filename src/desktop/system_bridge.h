#pragma once
// Small operating-system operations used by the updater and a few screens.
#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>

namespace fenk {

class SystemBridge {
public:
    // Sends the text as an application-error report; failures are swallowed.
    static void reportError(const QString& text);
    static QCoro::Task<> setBadge(qint64 count);
    static QStringList supportedAbis() { return {}; }
    static bool canInstallApps() { return true; }
    static void openInstallSettings() {}
    static bool shareText(const QString&) { return false; }  // no system share sheet
    // Runnable files are never started: their folder is opened instead.
    // Answers "ok", "revealed" or "no_app".
    static QString openFile(const QString& path);
};

}  // namespace fenk
