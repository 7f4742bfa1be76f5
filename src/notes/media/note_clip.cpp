#include "notes/media/note_clip.h"

#include "notes/media/note_picture.h"

#include <QFile>
#include <QFileInfo>

namespace fenk::notes::media {

std::vector<PictureBytes> readImageFiles(const QStringList& paths) {
    std::vector<PictureBytes> out;
    for (const QString& path : paths) {
        const auto mime = pictureMimeOfPath(path);
        if (!mime) continue;
        QFile file(path);
        if (file.size() > kMaxClipPicture || !file.open(QIODevice::ReadOnly)) continue;
        QByteArray bytes = file.read(kMaxClipPicture + 1);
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
