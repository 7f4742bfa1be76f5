#include "notes/media/note_clip.h"

#include "notes/media/note_picture.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace fenk::notes::media {

namespace {

// At most limit + 1 bytes of the file, the array growing with what it holds:
// QIODevice::read(n) makes an n-byte buffer up front and the array keeps that
// capacity, so a tiny picture would carry (and free on the UI thread) the
// whole limit.
QByteArray readAtMost(QFile& file, qint64 limit) {
    QByteArray out;
    if (!file.isSequential()) out.reserve(qsizetype(std::min(file.size(), limit) + 1));
    char chunk[16 * 1024];
    while (out.size() <= limit) {
        const qint64 n = file.read(chunk, std::min<qint64>(sizeof chunk, limit + 1 - out.size()));
        if (n <= 0) break;
        out.append(chunk, qsizetype(n));
    }
    return out;
}

}  // namespace

std::vector<PictureBytes> readImageFiles(const QStringList& paths) {
    std::vector<PictureBytes> out;
    for (const QString& path : paths) {
        const auto mime = pictureMimeOfPath(path);
        if (!mime) continue;
        QFile file(path);
        if (file.size() > kMaxClipPicture || !file.open(QIODevice::ReadOnly)) continue;
        QByteArray bytes = readAtMost(file, kMaxClipPicture);
        if (bytes.size() > kMaxClipPicture) continue;
        out.push_back({std::move(bytes), *mime});
    }
    return out;
}

NoteClip noteClipFromFiles(const QStringList& paths) {
    NoteClip clip;
    clip.images = readImageFiles(paths);
    for (const QString& path : paths) {
        if (pictureMimeOfPath(path)) continue;
        const auto mime = videoMimeOfPath(path);
        const QFileInfo info(path);
        if (!mime || !info.isFile()) {
            ++clip.skipped;
            continue;
        }
        QString name = path;
        name = name.mid(std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
        clip.videos.push_back({path, name, *mime, info.size()});
    }
    return clip;
}

}  // namespace fenk::notes::media
