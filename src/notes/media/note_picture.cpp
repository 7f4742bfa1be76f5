/*
 * Decides what a picture becomes before upload, and sorts pasted paths, text and HTML.
 * prepareNoteImage() names the format from the first bytes, checks the declared size, and then
 * either passes the bytes on untouched or decodes, shrinks and writes them anew as PNG or JPEG.
 * Pictures it cannot handle end in UnsupportedPicture, while the lookup functions answer with an
 * empty value. The path functions go by the extension alone and open no file.
 */
#include "notes/media/note_picture.h"

#include "media/upright.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace fenk::notes::media {

namespace {

bool startsWith(const QByteArray& b, qsizetype at, std::initializer_list<unsigned char> sig) {
    if (b.size() < at + qsizetype(sig.size())) return false;
    qsizetype i = at;
    // Bytes are compared as unsigned, since a plain char may be signed and 137 would then read as
    // -119.
    for (unsigned char c : sig)
        if (static_cast<unsigned char>(b[i++]) != c) return false;
    return true;
}

// The text ends at its first zero byte, so signatures containing zeros must use the list overload.
bool startsWith(const QByteArray& b, qsizetype at, const char* text) {
    const QByteArray sig(text);
    return b.size() >= at + sig.size() && b.mid(at, sig.size()) == sig;
}

PreparedPicture kept(const QByteArray& bytes, const char* ext, const char* mime) {
    return {bytes, QString::fromLatin1(ext), QString::fromLatin1(mime)};
}

QString extensionOf(const QString& path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    // A dot before the last separator belongs to a folder: "a.b/c" has no extension, while
    // "x/Photo.JPG" gives "jpg". Both kinds of slash count on every platform.
    if (dot < 0 || dot < slash) return {};
    return path.mid(dot + 1).toLower();
}

}  // namespace

QString imageKind(const QByteArray& b) {
    if (startsWith(b, 0, {137, 80, 78, 71})) return QStringLiteral("png");
    if (startsWith(b, 0, {255, 216, 255})) return QStringLiteral("jpeg");
    if (startsWith(b, 0, "GIF8")) return QStringLiteral("gif");
    if (startsWith(b, 0, "RIFF") && startsWith(b, 8, "WEBP")) return QStringLiteral("webp");
    if (startsWith(b, 0, "BM")) return QStringLiteral("bmp");
    if (startsWith(b, 0, {73, 73, 42, 0}) || startsWith(b, 0, {77, 77, 0, 42})) return QStringLiteral("tiff");
    // This signature stands at bytes 4 to 7, so at least 8 bytes are needed. Data that matches
    // nothing gets an empty kind, and prepareNoteImage() then leaves the detection to Qt.
    if (startsWith(b, 4, {102, 116, 121, 112})) return QStringLiteral("heic");
    return {};
}

// An alpha channel alone proves nothing, as many opaque pictures carry one, so pixels are read
// until one is not fully opaque. The conversion to ARGB32 makes it valid to read each line as
// QRgb.
bool seeThrough(const QImage& image) {
    if (!image.hasAlphaChannel()) return false;
    const QImage argb = image.format() == QImage::Format_ARGB32 ? image : image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) < 255) return true;
    }
    return false;
}

std::optional<DataUrlPicture> dataUrlImage(const QString& text) {
    // The base64 marker must follow the type directly: a URL with another parameter between them
    // does not match and gives nothing. The dot also matches line breaks, so a wrapped payload is
    // captured whole.
    static const QRegularExpression pattern(QStringLiteral("^data:(image/[a-z0-9.+-]+);base64,(.*)$"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::DotMatchesEverythingOption);
    const auto m = pattern.match(text);
    if (!m.hasMatch()) return std::nullopt;
    QString payload = m.captured(2);
    // Whitespace goes first, because the strict decoding below rejects the whole payload at the
    // first invalid character.
    payload.remove(QRegularExpression(QStringLiteral("\\s")));
    const auto decoded = QByteArray::fromBase64Encoding(payload.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return DataUrlPicture{*decoded, m.captured(1).toLower()};
}

PreparedPicture prepareNoteImage(const QByteArray& bytes) {
    const QString kind = imageKind(bytes);
    // GIFs pass at any size, before the limits are checked: the path below reads a single frame
    // and would lose an animation.
    if (kind == QLatin1String("gif")) return kept(bytes, "gif", "image/gif");
    if (kind == QLatin1String("heic")) throw UnsupportedPicture();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    // The header's size decides before any pixel is decoded.
    const QSize declared = reader.size();
    // An invalid size means the reader could not tell it from the data. The product is taken in 64
    // bits, so it cannot overflow.
    if (!declared.isValid() || declared.width() > kMaxDecodeSide || declared.height() > kMaxDecodeSide ||
        qint64(declared.width()) * declared.height() > kMaxPixels)
        throw UnsupportedPicture();
    // The declared size is the one before rotation, but the longer side is the same either way.
    const bool big = std::max(declared.width(), declared.height()) > kMaxSide;
    // A JPEG with another orientation is written anew even when small, so that its pixels
    // themselves stand upright; setAutoTransform turns them during read().
    const bool turned = kind == QLatin1String("jpeg") && upright::jpegOrientation(bytes) != 1;
    if (!big && !turned && kind == QLatin1String("jpeg")) return kept(bytes, "jpg", "image/jpeg");
    if (!big && kind == QLatin1String("webp")) return kept(bytes, "webp", "image/webp");
    // A PNG above the byte limit is decoded although its sides fit, and comes out as a JPEG if no
    // pixel is see-through.
    if (!big && kind == QLatin1String("png") && bytes.size() <= kPassPngBytes) return kept(bytes, "png", "image/png");
    if (big) {
        // Decoded straight at the target size: a JPEG's decoder then skips
        // most of the pixels, so a 50-megapixel photo never sits in memory whole.
        const double f = double(kMaxSide) / std::max(declared.width(), declared.height());
        // Scaling happens before the rotation, so the unrotated sides are the right ones here. The
        // lower bound of 1 keeps a very narrow picture from rounding to an empty size.
        reader.setScaledSize(QSize(std::max(1, int(std::lround(declared.width() * f))),
                                   std::max(1, int(std::lround(declared.height() * f)))));
    }
    QImage image = reader.read();
    if (image.isNull()) throw UnsupportedPicture();
    const bool png = seeThrough(image);
    QByteArray out;
    QBuffer sink(&out);
    sink.open(QIODevice::WriteOnly);
    QImageWriter writer(&sink, png ? "png" : "jpg");
    if (!png) {
        writer.setQuality(kJpegQuality);
        // JPEG has no alpha; every pixel is known to be opaque here, so dropping the channel loses
        // nothing.
        if (image.hasAlphaChannel()) image = image.convertToFormat(QImage::Format_RGB32);
    }
    if (!writer.write(image)) throw UnsupportedPicture();
    return png ? PreparedPicture{out, QStringLiteral("png"), QStringLiteral("image/png")}
               : PreparedPicture{out, QStringLiteral("jpg"), QStringLiteral("image/jpeg")};
}

std::optional<QString> videoMimeOfPath(const QString& path) {
    const QString ext = extensionOf(path);
    if (ext == QLatin1String("mp4") || ext == QLatin1String("m4v")) return QStringLiteral("video/mp4");
    if (ext == QLatin1String("mov")) return QStringLiteral("video/quicktime");
    if (ext == QLatin1String("webm")) return QStringLiteral("video/webm");
    if (ext == QLatin1String("3gp")) return QStringLiteral("video/3gpp");
    if (ext == QLatin1String("mkv")) return QStringLiteral("video/x-matroska");
    return std::nullopt;
}

// Formats such as TIFF and HEIC, which imageKind() can name, have no entry here, so
// noteClipFromFiles() counts such files as skipped.
std::optional<QString> pictureMimeOfPath(const QString& path) {
    const QString ext = extensionOf(path);
    if (ext == QLatin1String("png")) return QStringLiteral("image/png");
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) return QStringLiteral("image/jpeg");
    if (ext == QLatin1String("gif")) return QStringLiteral("image/gif");
    if (ext == QLatin1String("webp")) return QStringLiteral("image/webp");
    if (ext == QLatin1String("bmp")) return QStringLiteral("image/bmp");
    return std::nullopt;
}

// Text that is just one address gives nothing: "file:a.png" comes back empty, while "see
// file:a.png" is returned whole, with its outer spaces untrimmed.
QString pastedWords(const std::optional<QString>& text) {
    if (!text) return {};
    static const QRegularExpression lone(QStringLiteral("^(https?|file|content):\\S+$"));
    const QString t = text->trimmed();
    if (t.isEmpty() || lone.match(t).hasMatch()) return {};
    return *text;
}

bool htmlHasWords(const QString& html) {
    static const QRegularExpression hidden(QStringLiteral("<(script|style|head)[^>]*>[\\s\\S]*?</\\1>"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QString s = html;
    // Script, style and head blocks must go with their content before the tags do; once the tags
    // are gone, their text would pass for words. The back-reference makes each block end at its
    // own closing tag.
    s.remove(hidden);
    s.remove(tag);
    // No-break space entities become plain spaces, so a paragraph holding nothing else counts as
    // having no words.
    s.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    s.replace(QLatin1String("&#160;"), QLatin1String(" "));
    return !s.trimmed().isEmpty();
}

}  // namespace fenk::notes::media
