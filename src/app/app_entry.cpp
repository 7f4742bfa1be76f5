#include "app/app_entry.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "app/root_view.h"

namespace fenk::app {

QString programFolder() {
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    return QFileInfo(exe.canonicalFilePath()).absolutePath();
}

QWidget* start() { return new RootView(); }

}  // namespace fenk::app
