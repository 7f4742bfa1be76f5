/*
 * Classifies attachments by tool name or file extension, and strips folders and surplus entries
 * from dropped paths.
 */
#include "ui/composer/attach/drop_files.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace fenk::ui::drop_files {

std::optional<AttachKind> attachKindOf(const QString& tool) {
    // The position in this list becomes the enum value, so both must keep the same order: "camera"
    // is at 2, as is AttachKind::camera.
    static const QStringList names = {"media", "file", "camera", "location",
                                      "contact", "article", "favorite", "once"};
    const qsizetype at = names.indexOf(tool);
    if (at < 0) return std::nullopt;
    return AttachKind(at);
}

DropKind dropKind(const QString& path) {
    static const QRegularExpression image(QStringLiteral("\\.(jpe?g|png|gif|webp|bmp)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression video(QStringLiteral("\\.(mp4|mov|3gp|mkv|webm|avi|m4v)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    // The patterns are anchored at the end, so "a.png.txt" is a plain file.
    if (image.match(path).hasMatch()) return DropKind::image;
    if (video.match(path).hasMatch()) return DropKind::video;
    return DropKind::file;
}

bool hasVideoExtension(const QString& path) {
    static const QStringList videos = {"mp4", "mov", "3gp", "mkv", "webm", "avi", "m4v"};
    const qsizetype dot = path.lastIndexOf('.');
    return dot >= 0 && videos.contains(path.mid(dot + 1).toLower());
}

QString lastSegment(const QString& path) {
    // Without a slash both searches give -1, and mid(0) returns the whole path.
    const qsizetype cut = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    return path.mid(cut + 1);
}

Dropped droppedFiles(const QStringList& paths) {
    Dropped out;
    QStringList kept;
    for (const QString& p : paths)
        if (!QFileInfo(p).isDir()) kept << p;
    // Folders are taken out before counting: 20 files and 3 folders set hadFolders but not
    // tooMany.
    out.hadFolders = kept.size() < paths.size();
    out.tooMany = kept.size() > kMaxDropped;
    out.paths = kept.mid(0, kMaxDropped);
    return out;
}

}  // namespace fenk::ui::drop_files
