#pragma once
// What the attach paths share: the attachment kinds of the tool row, and the
// sorting of dropped or pasted paths into pictures, videos and files.
#include <QString>
#include <QStringList>

#include <optional>

namespace fenk::ui::drop_files {

enum class AttachKind { media, file, camera, location, contact, article, favorite, once };
// The kind of a tool name; none for a name that is no kind.
std::optional<AttachKind> attachKindOf(const QString& tool);

enum class DropKind { image, video, file };
// By the end of the whole path, in any letter case; pictures tested first.
DropKind dropKind(const QString& path);
// The extension after the last "." is a video one (picked media).
bool hasVideoExtension(const QString& path);
// The last segment split at forward and backward slashes.
QString lastSegment(const QString& path);

constexpr int kMaxDropped = 20;

struct Dropped {
    bool hadFolders = false;
    QStringList paths{};  // not folders, in order, at most kMaxDropped
    bool tooMany = false;
};
Dropped droppedFiles(const QStringList& paths);

}  // namespace fenk::ui::drop_files
