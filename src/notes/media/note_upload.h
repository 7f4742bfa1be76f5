#pragma once
// Uploading a note's media through the IM core: a file as it is (videos, the
// toolbar's picture), or a queued picture job: its bytes (given, from a data
// URL, or downloaded and cut off past the picture limit), prepared on a
// worker thread, checked against the limit, written to a private temporary
// file and uploaded under "note-<ms>-<seq>.<ext>". Every URL returned lies on
// the back end's own host.
#include "notes/media/image_jobs.h"
#include "notes/media/note_picture.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <string>

namespace fenk::notes::media {

struct NoteUploadEnv {
    std::function<QCoro::Task<>()> untilReady{};
    // The IM core's file upload: operation id, path, name, content type -> its reply.
    std::function<QCoro::Task<std::string>(std::string id, std::string path, std::string name, std::string type)>
        uploadFile{};
    // Downloads a pasted picture's reference; empty until set means the shared HTTP client.
    std::function<QCoro::Task<QByteArray>(QString url, qint64 limit)> download{};
};

// The uploaded file's URL; throws with "app.settingsTab.uploadFailed" when the
// reply holds none on the back end's host.
QCoro::Task<QString> uploadNoteFile(NoteUploadEnv env, QString path, QString mime, QString name);
QCoro::Task<QString> uploadNoteImageJob(NoteUploadEnv env, NoteImageJob job, std::function<void(double)> progress);

// The body of an http(s) picture, abandoned as soon as it grows past limit
// (the announced length is checked first). Throws with the limit's text.
QCoro::Task<QByteArray> downloadPicture(QString url, qint64 limit);

// The worker-thread preparation (throws what prepareNoteImage throws).
QCoro::Task<PreparedPicture> preparePictureOffThread(QByteArray bytes);

}  // namespace fenk::notes::media
