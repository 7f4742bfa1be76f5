/*
 * Names temporary files after the app clock, moving on past names already taken.
 */
#include "media/temp_path.h"

#include <QDir>
#include <QFileInfo>

#include "engine/clock.h"
#include "util/app_paths.h"

namespace fenk::media {

QString tempPath(const QString& extension) {
    static qint64 lastMicros = 0;
    const QDir dir(paths::tempDir());
    // Two calls in one millisecond differ even before a file exists: 5'000'000, then 5'000'001.
    qint64 micros = std::max(Clock::I().nowMs() * 1000, lastMicros + 1);
    QString path;
    for (;; ++micros) {
        path = dir.filePath(QString::number(micros) + "." + extension);
        if (!QFileInfo::exists(path)) break;
    }
    lastMicros = micros;
    return path;
}

}  // namespace fenk::media
