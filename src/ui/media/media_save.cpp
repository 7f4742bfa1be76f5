/*
 * Lets the user pick a target path and copies a file there without blocking the interface.
 * saveMediaFile() drives it: defaultSavePath() proposes a folder, the replaceable chooser asks,
 * and copyInChunks() runs on a pool thread while the coroutine is suspended. Errors leave the
 * worker as text and become an exception only back in the coroutine. showInFolder() stands apart
 * from that path.
 */
#include "ui/media/media_save.h"

#include <qcoro/qcorofuture.h>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>

#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/widgets/common.h"

namespace fenk::ui::media_pages {
namespace {

QCoro::Task<std::optional<QString>> askSavePathWithDialog(const QWidget* context, QString name) {
    QWidget* parent = context ? const_cast<QWidget*>(context)->window() : nullptr;
    // From saveMediaFile() the name is already a full path, so here saveDialogStart() only has to
    // swap a missing folder for home.
    const QString path = QFileDialog::getSaveFileName(parent, QString(), saveDialogStart(name));
    if (path.isEmpty()) co_return std::nullopt;
    co_return path;
}

}  // namespace

// Returned by reference, so assigning to it replaces the dialog for later saves in the whole
// process.
SavePathChooser& savePathChooser() {
    static SavePathChooser chooser = askSavePathWithDialog;
    return chooser;
}

QString saveDialogStart(QString name) {
    // A bare name starts in the user's folder for it, never the process's working directory.
    if (QFileInfo(name).isRelative()) name = defaultSavePath(name);
    // The dialog opens a folder that is missing (no Downloads folder yet) in
    // the working directory: the home folder then.
    if (!QFileInfo(QFileInfo(name).absolutePath()).isDir()) name = QDir::home().filePath(QFileInfo(name).fileName());
    return name;
}

QString copyInChunks(const QString& from, const QString& to) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) return in.errorString();
    // A QSaveFile destroyed without commit() drops its temporary file, so the error returns below
    // leave an existing target as it was.
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly)) return out.errorString();
    QByteArray chunk(kSaveChunkBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(chunk.data(), chunk.size());
        if (n < 0) return in.errorString();
        if (n == 0) break;
        if (out.write(chunk.constData(), n) != n) return out.errorString();
    }
    if (!out.commit()) return out.errorString();
    return {};
}

QString defaultSavePath(const QString& name) {
    static const QStringList kPictures = {"jpg", "jpeg", "png", "gif", "webp", "bmp", "heic",
                                          "mp4", "mov", "m4v", "webm", "avi", "mkv"};
    // The last suffix decides, in any letter case: "IMG.JPG" goes to pictures, while "set.tar.gz"
    // counts as "gz" and goes to downloads.
    const bool picture = kPictures.contains(QFileInfo(name).suffix().toLower());
    QString folder = QStandardPaths::writableLocation(
        picture ? QStandardPaths::PicturesLocation : QStandardPaths::DownloadLocation);
    if (folder.isEmpty()) folder = QDir::homePath();
    // Only the name's last part: a name from a message never picks the folder.
    return QDir(folder).filePath(QFileInfo(name).fileName());
}

bool showInFolder(const QString& file) {
    const QFileInfo info(file);
    if (!info.exists()) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absolutePath()));
}

QCoro::Task<> saveMediaFile(const QWidget* context, QString file, QString name) {
    Alive alive(context);
    auto choosing = savePathChooser()(context, defaultSavePath(name));
    const std::optional<QString> target = co_await std::move(choosing);
    if (!target) co_return;
    QFuture<QString> copying = QtConcurrent::run([file, to = *target] { return copyInChunks(file, to); });
    const QString error = co_await copying;
    if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
    // The widget may have gone while the dialog or the copy ran; the file is saved all the same
    // and only the toast is dropped.
    if (alive) common::toast(context, i18n::t("common.saved"));
}

}  // namespace fenk::ui::media_pages
