#pragma once
// The current composer toolbar layout of the process, loading it per account
// (the stored copy at once, then the back end's, which wins) and applying a
// change (shown at once, then saved through the saver the chat registered).
#include "ui/composer/toolbar_layout.h"
#include "util/observable.h"

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

namespace fenk::ui::desktop_toolbar {

// Follows the layout live; the default layout when the process starts.
Observable<ToolbarLayout>& desktopToolbar();

// Saves a layout (nothing: the default); true when saved everywhere.
using Saver = std::function<QCoro::Task<bool>(std::optional<ToolbarLayout>)>;
Saver& toolbarSaver();

using SaveLocal = std::function<QCoro::Task<void>(QString)>;
using FetchPrefs = std::function<QCoro::Task<Json>()>;
// Shows the stored layout when it decodes, then the back end's normalised
// copy, which is also saved locally. Never fails.
QCoro::Task<void> loadDesktopToolbar(SaveLocal saveLocal, QString stored, FetchPrefs fetch);

// The user the layout was last loaded for in this process (one id, so
// switching accounts back and forth loads again).
QString& loadedFor();

// Makes the layout current (nothing: the default) and saves it; toasts
// "composer.desk.saveFailed" over context when saving fails.
QCoro::Task<void> applyToolbar(const QWidget* context, std::optional<ToolbarLayout> layout);

// Whether the composer's screenshot hides the window while capturing
// (device preference "screenshot.hideWindow", false when absent).
Observable<bool>& screenshotHidesWindow();
// Reads the preference the first time it is called in the process.
void loadScreenshotHide();
// Sets the switch at once and stores it (a failed write is ignored).
void setScreenshotHide(bool hide);

}  // namespace fenk::ui::desktop_toolbar
