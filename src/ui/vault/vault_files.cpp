/*
 * Classifies files by extension or by content and shrinks pictures to JPEG thumbnails, with no
 * state beyond two constant lookup tables. Both vaultImageThumb overloads only open a device and
 * hand a reader to thumbFrom, which goes from header size to scaled decode to JPEG. A failure at
 * any of those steps ends early with whatever was learned so far, so callers must expect a size
 * without a thumbnail.
 */
#include "ui/vault/vault_files.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSet>

#include <cmath>

namespace fenk::ui::vault {

QString vaultMime(const QString& path) {
    static const QHash<QString, QString> kTypes = {
        {"png", "image/png"},       {"gif", "image/gif"},        {"webp", "image/webp"},
        {"heic", "image/heic"},     {"heif", "image/heif"},      {"bmp", "image/bmp"},
        {"mp4", "video/mp4"},       {"m4v", "video/mp4"},        {"mov", "video/quicktime"},
        {"webm", "video/webm"},     {"3gp", "video/3gpp"},       {"mkv", "video/x-matroska"},
        {"avi", "video/x-msvideo"},
    };
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : path.mid(dot + 1).toLower();
    return kTypes.value(ext, QStringLiteral("image/jpeg"));
}

bool vaultTakes(const QString& path) {
    // Videos, and pictures this build may have no decoder for, go by their
    // extension; any other file must read as a picture.
    static const QSet<QString> kByName = {"mp4", "m4v", "mov", "webm", "3gp", "mkv", "avi", "heic", "heif"};
    if (kByName.contains(QFileInfo(path).suffix().toLower())) return true;
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.canRead();
}

QString vaultExt(const std::optional<fenk::vault::VaultMeta>& meta) {
    const QString name = meta ? meta->name : QString();
    const QString fallback = meta && meta->video() ? QStringLiteral("mp4") : QStringLiteral("jpg");
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 does not count, so ".png" gets the fallback, while "a.jpeg" has 4
    // characters after the dot and passes. "a." passes here too, but leaves ext empty and falls
    // back below.
    if (dot < 1 || name.size() - dot - 1 > 5) return fallback;
    QString ext;
    for (const QChar c : name.mid(dot + 1))
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) ext += c;
    return ext.isEmpty() ? fallback : ext;
}

namespace {

constexpr qint64 kMaxPixels = 100'000'000;

VaultThumb thumbFrom(QImageReader& reader) {
    VaultThumb out;
    const QSize full = reader.size();
    if (!full.isValid() || full.isEmpty()) return out;
    out.width = full.width();
    out.height = full.height();
    // Widened to 64 bits because the product can overflow an int. The size is already set, so a
    // refused picture still reports it.
    if (qint64(full.width()) * full.height() > kMaxPixels) return out;
    // 4000 x 3000 gives scale 0.08 and a 320 x 240 target. A 5000 x 4 strip would round to height
    // 0, so each side is held at 1 or more.
    const double scale = std::min(1.0, double(kThumbSide) / std::max(full.width(), full.height()));
    const QSize target(std::max(1, int(std::lround(full.width() * scale))),
                       std::max(1, int(std::lround(full.height() * scale))));
    reader.setScaledSize(target);
    const QImage image = reader.read();
    if (image.isNull()) return out;
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", 75)) return out;
    out.jpeg = jpeg;
    return out;
}

}  // namespace

VaultThumb vaultImageThumb(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&file);
    // The stored orientation is kept, so the reported size and the thumbnail agree.
    reader.setAutoTransform(false);
    return thumbFrom(reader);
}

VaultThumb vaultImageThumb(const QByteArray& bytes) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    return thumbFrom(reader);
}

}  // namespace fenk::ui::vault
