/*
 * Thin entry points for the runner, which pass theme set-up and start-up on to the parts that do
 * them.
 */
#include "app/app_entry.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "app/root_view.h"
#include "app/startup.h"
#include "ui/theme/theme_controller.h"

namespace fenk::app {

QString programFolder() {
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    // The canonical path follows symbolic links, so starting through a link still gives the real
    // program's folder.
    return QFileInfo(exe.canonicalFilePath()).absolutePath();
}

void installTheme() {
    ui::themes().install();
}

QWidget* start(QWidget* host, const std::function<void()>& beforeFirstScreen) {
    return startServices(host, beforeFirstScreen);
}

}  // namespace fenk::app
