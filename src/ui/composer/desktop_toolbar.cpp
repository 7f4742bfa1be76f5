/*
 * Keeps the toolbar layout and the screenshot switch in function-local statics, so callers share
 * one instance of each. A load publishes up to two layouts, the stored one and then the fetched
 * one; a change is published first and saved afterwards, and a failed save does not take it back.
 */
#include "ui/composer/desktop_toolbar.h"

#include "services/i18n.h"
#include "services/preferences.h"
#include "ui/kit/lifetime.h"
#include "ui/widgets/common.h"

#include <QPointer>

namespace fenk::ui::desktop_toolbar {

Observable<ToolbarLayout>& desktopToolbar() {
    static Observable<ToolbarLayout> current{ToolbarLayout::defaults()};
    return current;
}

QString& loadedFor() {
    static QString user;
    return user;
}

Saver& toolbarSaver() {
    static Saver saver;
    return saver;
}

QCoro::Task<void> loadDesktopToolbar(SaveLocal saveLocal, QString stored, FetchPrefs fetch) {
    if (auto layout = decodeToolbar(stored)) desktopToolbar().set(*layout);
    try {
        auto fetching = fetch();
        const Json prefs = co_await std::move(fetching);
        if (!prefs.is_object()) co_return;
        auto it = prefs.find("desktopToolbar");
        // A missing or null key means the default layout, which then replaces the stored one too.
        const ToolbarLayout server =
            it == prefs.end() || it->is_null() ? ToolbarLayout::defaults() : ToolbarLayout::normalize(*it);
        // Published before the local save, so an exception there leaves the fetched layout in
        // place.
        desktopToolbar().set(server);
        if (saveLocal) {
            auto saving = saveLocal(server.toJsonText());
            co_await std::move(saving);
        }
    } catch (...) {
        // Unreachable or refused: the stored or current layout stays.
    }
}

QCoro::Task<void> applyToolbar(const QWidget* context, std::optional<ToolbarLayout> layout) {
    QPointer<const QWidget> view(context);
    desktopToolbar().set(layout.value_or(ToolbarLayout::defaults()));
    // A copy, so replacing the registered saver during the wait does not touch the one running.
    Saver saver = toolbarSaver();
    if (!saver) co_return;
    bool saved = false;
    try {
        // Passes the optional itself, so a reset reaches the saver as nothing rather than as the
        // defaults.
        auto saving = saver(layout);
        saved = co_await std::move(saving);
    } catch (...) {
        saved = false;
    }
    if (!saved && view && isOpen(view.data()))
        common::toast(view.data(), i18n::t("composer.desk.saveFailed"));
}

Observable<bool>& screenshotHidesWindow() {
    static Observable<bool> hides{false};
    return hides;
}

namespace {
constexpr const char* kScreenshotHideKey = "screenshot.hideWindow";
bool screenshotHideLoaded = false;
}  // namespace

void loadScreenshotHide() {
    if (screenshotHideLoaded) return;
    screenshotHideLoaded = true;
    screenshotHidesWindow().set(Preferences::I().getBool(kScreenshotHideKey, false));
}

void setScreenshotHide(bool hide) {
    screenshotHidesWindow().set(hide);
    Preferences::I().setBool(kScreenshotHideKey, hide);
}

}  // namespace fenk::ui::desktop_toolbar
