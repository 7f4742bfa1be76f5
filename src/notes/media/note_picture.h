#pragma once
// Pictures that enter a note from outside are normalised before upload:
// recognised by their leading bytes, turned upright, scaled to at most 2560
// pixels on the longer side and re-encoded as PNG (when something shows
// through) or JPEG; pictures that need none of that pass byte for byte.
// Pure functions: the preparation runs on a worker thread.
#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

class QImage;

namespace fenk::notes::media {

constexpr int kMaxSide = 2560;
constexpr qint64 kPassPngBytes = 2'097'152;
constexpr int kJpegQuality = 86;
// Pictures whose header announces more than this are refused before any
// pixel is decoded (a few KB of PNG can claim gigabytes of pixels).
constexpr qint64 kMaxPixels = 120'000'000;
constexpr int kMaxDecodeSide = 30'000;

struct PreparedPicture {
    QByteArray bytes{};
    QString extension{};  // "gif", "jpg", "webp", "png"
    QString mime{};
};

// The refusal of a picture that cannot be used.
struct UnsupportedPicture : std::runtime_error {
    UnsupportedPicture() : std::runtime_error("unsupported image") {}
};

// "png", "jpeg", "gif", "webp", "bmp", "tiff", "heic" or "".
QString imageKind(const QByteArray& bytes);
// Whether any pixel is not fully opaque.
bool seeThrough(const QImage& image);
// The bytes and lower-case MIME type of a base64 "data:image/..." URL.
struct DataUrlPicture {
    QByteArray bytes{};
    QString mime{};
};
std::optional<DataUrlPicture> dataUrlImage(const QString& text);
// Throws UnsupportedPicture.
PreparedPicture prepareNoteImage(const QByteArray& bytes);

// Video and picture types by a path's extension (case ignored).
std::optional<QString> videoMimeOfPath(const QString& path);
std::optional<QString> pictureMimeOfPath(const QString& path);
// The words pasted beside a clipboard picture: "" for blank text or a lone link.
QString pastedWords(const std::optional<QString>& text);
// Whether HTML shows any text (scripts, styles and the head do not count).
bool htmlHasWords(const QString& html);

}  // namespace fenk::notes::media
