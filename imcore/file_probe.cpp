/*
 * Gathers name, size and picture facts of a local path in steps, returning early with defaults for
 * whatever could not be read.
 */
#include "imcore/file_probe.h"

#include <QFileInfo>
#include <QImageReader>

namespace fenk::imcore {

FileFacts probeFile(const std::string& path) {
    FileFacts out;
    if (path.empty()) return out;
    const QString p = QString::fromStdString(path);
    const QFileInfo info(p);
    out.name = info.fileName().toStdString();
    // A missing file or a directory keeps its name and size 0.
    if (!info.isFile()) return out;
    out.size = info.size();
    QImageReader reader(p);
    // Goes by the content, so a misleading file extension does not matter.
    reader.setDecideFormatFromContent(true);
    if (reader.canRead()) {
        const QSize size = reader.size();
        out.width = size.width() > 0 ? size.width() : 0;
        out.height = size.height() > 0 ? size.height() : 0;
        out.format = reader.format().toStdString();
    }
    return out;
}

}  // namespace fenk::imcore
