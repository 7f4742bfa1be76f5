#pragma once
// The asset folder the build copies beside the program ("data/assets": the
// chime, and on Linux the interface font).
#include <QCoreApplication>
#include <QDir>
#include <QString>

namespace fenk::runner {

inline QString programAsset(const QString& relativePath) {
    return QDir(QCoreApplication::applicationDirPath() + "/data/assets").filePath(relativePath);
}

}  // namespace fenk::runner
