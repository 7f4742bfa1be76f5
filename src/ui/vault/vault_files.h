#pragma once
// What the vault derives from a file: its type from the extension, the
// extension a decrypted copy gets, and a picture's small JPEG thumbnail.
#include "im/vault/vault_meta.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace fenk::ui::vault {

// The MIME type from the text after the path's last ".", in lower case;
// "image/jpeg" for anything unknown.
QString vaultMime(const QString& path);

// Whether the vault takes the file: a video (or HEIC picture) by its
// extension, anything else only when its content reads as a picture. A text
// or a document would be stored as a photo that never opens.
bool vaultTakes(const QString& path);

// The extension for a decrypted copy: the name's own when it has one after the
// first character, at most 5 long, with only letters and digits kept; else
// "mp4" for a video and "jpg" otherwise.
QString vaultExt(const std::optional<fenk::vault::VaultMeta>& meta);

struct VaultThumb {
    std::optional<QByteArray> jpeg{};  // at most 320 x 320, quality 75
    int width = 0;                     // of the full picture
    int height = 0;
};
constexpr int kThumbSide = 320;

// The picture's size from its header, then its first frame decoded straight
// at the thumbnail's size (never enlarged). A picture whose header says more
// than 100 megapixels is not decoded (a decompression bomb).
VaultThumb vaultImageThumb(const QString& path);
VaultThumb vaultImageThumb(const QByteArray& bytes);

}  // namespace fenk::ui::vault
