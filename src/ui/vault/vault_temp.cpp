#include "ui/vault/vault_temp.h"

#include "util/app_paths.h"

#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtConcurrent/QtConcurrentRun>

namespace fenk::ui::vault {

QString vaultTempDir() { return QDir(paths::tempDir()).filePath(QStringLiteral("vault-open")); }

QString ensureVaultTempDir() {
    const QString path = vaultTempDir();
    if (!QDir().mkpath(path)) return {};
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

void wipeVaultTemp() {
    QDir(vaultTempDir()).removeRecursively();
    // Folders moved aside by an earlier lock whose deletion did not finish.
    const QDir parent(paths::tempDir());
    for (const QString& name : parent.entryList({QStringLiteral("vault-open.gone-*")}, QDir::Dirs | QDir::Hidden))
        QDir(parent.filePath(name)).removeRecursively();
}

void wipeVaultTempSoon() {
    // Moved aside at once (a rename is instant), then deleted on a worker: a
    // file written right after the lock never lands in a folder being deleted.
    const QString path = vaultTempDir();
    if (!QFileInfo::exists(path)) return;
    const QString aside = path + QStringLiteral(".gone-") + QString::number(QDateTime::currentMSecsSinceEpoch()) +
                          QLatin1Char('-') + QString::number(QRandomGenerator::global()->generate());
    if (!QDir().rename(path, aside)) {
        wipeVaultTemp();
        return;
    }
    (void)QtConcurrent::run([aside] { QDir(aside).removeRecursively(); });
}

}  // namespace fenk::ui::vault
