#pragma once
// Saving a media file where the user chooses: the path is asked first, then
// the file is copied in chunks on a worker, so a large video is never held in
// memory.
#include <qcoro/qcorotask.h>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace fenk::ui::media_pages {

// Asks where to save a file offered under name; nothing when cancelled.
using SavePathChooser =
    std::function<QCoro::Task<std::optional<QString>>(const QWidget* context, QString name)>;
// The chooser in use (default: the platform's save dialog).
SavePathChooser& savePathChooser();

constexpr qint64 kSaveChunkBytes = 1 << 20;

// Copies from into to through a temporary file that replaces to only when
// complete. Returns the error text, empty on success.
QString copyInChunks(const QString& from, const QString& to);

// Where the save dialog starts for a file offered under name: pictures and
// videos in the user's pictures folder, anything else in the downloads folder
// (the home folder when the system names neither).
QString defaultSavePath(const QString& name);
// Where the save dialog starts for a proposed name: a bare name in the user's
// folder for it, a missing folder replaced by home.
QString saveDialogStart(QString name);

// Asks for a path (proposing defaultSavePath(name)), copies file there and
// toasts "common.saved" while context is shown. Cancelling does nothing; a
// failure throws for the caller.
QCoro::Task<> saveMediaFile(const QWidget* context, QString file, QString name);

// Opens the folder that holds file in the system's file manager; false when
// nothing could show it.
bool showInFolder(const QString& file);

}  // namespace fenk::ui::media_pages
