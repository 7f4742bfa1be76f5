/*
 * Keeps the shortcut bindings, the screenshot key and its registration state as process-wide
 * observables backed by preferences. start loads them, stores the UI hooks and connects the
 * runner's hot-key call to shot, which captures the screen and hands the image on. Changes to
 * bindings are applied and saved at once, whereas a new screenshot key is applied and saved only
 * after the runner has accepted it.
 */
#include "desktop/desktop_keys.h"

#include "im/kinds/screen_guard.h"

#include "desktop/desktop_bridge.h"
#include "desktop/screenshot.h"
#include "services/preferences.h"

namespace fenk {
namespace {

constexpr const char* kBindingsPref = "desktop.shortcuts";
constexpr const char* kScreenshotPref = "desktop.screenshotKey";

bool g_started = false;
DesktopKeys::Ui g_ui;

}  // namespace

Observable<shortcuts::Bindings>& DesktopKeys::bindings() {
    static Observable<shortcuts::Bindings> value(shortcuts::defaultBindings());
    return value;
}

Observable<QString>& DesktopKeys::screenshot() {
    static Observable<QString> value{QString(kDefaultScreenshot)};
    return value;
}

Observable<bool>& DesktopKeys::screenshotOk() {
    static Observable<bool> value(false);
    return value;
}

QCoro::Task<> DesktopKeys::start(Ui ui) {
    if (g_started) co_return;
    // Set before the first co_await, so a second call made while the registration is pending
    // returns at once.
    g_started = true;
    g_ui = std::move(ui);
    auto& prefs = Preferences::I();
    // Keeps "nothing stored" apart from a stored text, so bindingsFrom can treat the two
    // differently.
    const std::optional<QString> stored = prefs.contains(kBindingsPref)
                                              ? std::optional(prefs.getString(kBindingsPref))
                                              : std::nullopt;
    bindings().set(shortcuts::bindingsFrom(stored));
    if (prefs.contains(kScreenshotPref)) screenshot().set(prefs.getString(kScreenshotPref));
    // The action and the handler are in place before the key is registered, so a press right after
    // registration is not lost.
    DesktopBridge::onHotKey = [] { shot(); };
    DesktopBridge::listen();
    auto reg = DesktopBridge::setHotKey(screenshot().get());
    screenshotOk().set(co_await reg);
}

void DesktopKeys::setBinding(shortcuts::ShortcutAction action, const QString& combo) {
    shortcuts::Bindings next = bindings().get();
    // Replaces or adds this one action in a copy; the others keep their keys, and observers get
    // the finished map.
    next[action] = combo;
    bindings().set(next);
    Preferences::I().setString(kBindingsPref, shortcuts::bindingsJson(next));
}

void DesktopKeys::resetBindings() {
    bindings().set(shortcuts::defaultBindings());
    // The entry is removed, not overwritten with the defaults, so the next start passes nullopt to
    // bindingsFrom.
    Preferences::I().remove(kBindingsPref);
}

QCoro::Task<bool> DesktopKeys::setScreenshot(QString combo) {
    auto reg = DesktopBridge::setHotKey(combo);
    if (co_await reg) {
        screenshot().set(combo);
        screenshotOk().set(true);
        Preferences::I().setString(kScreenshotPref, combo);
        co_return true;
    }
    // screenshot() still holds the previous key here. With "Alt+Shift+A" active and a new combo
    // refused, "Alt+Shift+A" is registered again and the stored preference is untouched.
    auto restore = DesktopBridge::setHotKey(screenshot().get());
    co_await restore;
    co_return false;
}

QCoro::Task<> DesktopKeys::pauseScreenshot(bool paused) {
    // Only the registration changes; the observable and the preference keep the key, which is what
    // resuming registers again.
    auto reg = DesktopBridge::setHotKey(paused ? QString() : screenshot().get());
    co_await reg;
}

QCoro::Task<> DesktopKeys::shot() {
    // The view may be destroyed during the awaits below; QPointer then turns null and the later
    // checks skip it.
    QPointer<QObject> context = g_ui.contextOf ? g_ui.contextOf() : nullptr;
    auto capture = screenshot::captureScreen(false);
    const std::optional<QByteArray> png = co_await capture;
    auto activate = DesktopBridge::activate();
    co_await activate;
    if (png) {
        // The desktop cannot see system screenshots; its own capture counts.
        emit ScreenshotWatch::I().taken();
        if (!screenshot::screenshotTargets().empty()) {
            screenshot::screenshotTargets().deliverToLast(*png);
        } else if (context && g_ui.toast) {
            g_ui.toast(context, "app.desktop.desktopKeys.shotCopied");
        }
        co_return;
    }
    // No image came back: access is explained, but only while there is a live view to show it on.
    if (context) {
        auto explain = screenshot::explainScreenAccess(context);
        co_await explain;
    }
}

void DesktopKeys::resetForTests() {
    // Allows start to run again. Preferences are not cleared, so that start would load whatever is
    // stored.
    g_started = false;
    g_ui = {};
    bindings().set(shortcuts::defaultBindings());
    screenshot().set(kDefaultScreenshot);
    screenshotOk().set(false);
    DesktopBridge::onHotKey = nullptr;
}

}  // namespace fenk
