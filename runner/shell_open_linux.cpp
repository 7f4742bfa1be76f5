#include "runner/shell_open.h"

#include <QDesktopServices>
#include <QUrl>

namespace fenk::runner {

void openWithShell(const std::string& target) {
    if (target.empty()) return;
    // A plain path becomes a file URL; anything with a scheme is kept as is.
    QDesktopServices::openUrl(
        QUrl::fromUserInput(QString::fromStdString(target), {}, QUrl::AssumeLocalFile));
}

}  // namespace fenk::runner
