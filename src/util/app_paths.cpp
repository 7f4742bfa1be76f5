/*
 * Works out the app's folders and creates them on demand. A non-empty FENK_PROFILE_DIR, read anew
 * at each call, puts data and temporary files under that root; otherwise the platform's standard
 * locations serve.
 */
#include "util/app_paths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace fenk::paths {
namespace {

// Merely asking for a folder creates it with any missing parents; with ownerOnly its permissions
// are set again even if it already existed.
QString ensureDir(const QString& path, bool ownerOnly) {
    QDir().mkpath(path);
    if (ownerOnly)
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QString profileRoot() { return qEnvironmentVariable("FENK_PROFILE_DIR"); }

}  // namespace

QString appDataDir() {
    const QString root = profileRoot();
    if (!root.isEmpty()) return ensureDir(QDir(root).filePath("data"), true);
    return ensureDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation), true);
}

QString tempDir() {
    const QString root = profileRoot();
    if (!root.isEmpty()) return ensureDir(QDir(root).filePath("tmp"), true);
    // The cache location is per user (~/.cache/...), unlike the shared /tmp.
    return ensureDir(
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)).filePath("zolva"),
        true);
}

QString settingsFile() { return QDir(appDataDir()).filePath("preferences.json"); }

}  // namespace fenk::paths
