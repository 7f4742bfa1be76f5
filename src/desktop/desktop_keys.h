#pragma once
// Live state of the keyboard shortcuts and the global screenshot hot key.
// Process-wide; survives sign-out and account switches.
#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>

#include <functional>

#include "desktop/shortcuts.h"
#include "util/observable.h"

namespace fenk {

class DesktopKeys {
public:
    static constexpr const char* kDefaultScreenshot = "Alt+Shift+A";

    static Observable<shortcuts::Bindings>& bindings();
    static Observable<QString>& screenshot();
    static Observable<bool>& screenshotOk();

    // What the hot-key action needs from the screens layer.
    struct Ui {
        std::function<QObject*()> contextOf;  // the home window's live view, or null
        std::function<void(QObject* context, const QString& key)> toast;
    };

    // Loads the stored keys, registers the hot key and installs its action; once per process.
    static QCoro::Task<> start(Ui ui);
    static void setBinding(shortcuts::ShortcutAction action, const QString& combo);
    static void resetBindings();
    // Registers a new hot key; on refusal the previous one is registered again.
    static QCoro::Task<bool> setScreenshot(QString combo);
    static QCoro::Task<> pauseScreenshot(bool paused);

    // The hot-key action (runs when the runner sends "hotKey").
    static QCoro::Task<> shot();

    static void resetForTests();
};

}  // namespace fenk
