// What the vault derives from a picked file: its type from the extension
// (letter case ignored), the extension of a decrypted copy, and thumbnails
// decoded at their size (never enlarged; no picture when nothing decodes).
#include "ui/vault/vault_files.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QImage>
#include <QImageReader>

namespace fenk {
namespace {

using fenk::vault::VaultMeta;
using ui::vault::vaultExt;
using ui::vault::vaultImageThumb;
using ui::vault::vaultMime;

// Tables of inputs and expected answers cover the steps from a picked path to a thumbnail.
// vaultMime goes by the name alone, vaultTakes also looks at content, and vaultExt falls back on
// the stored type when the name gives no usable extension. An unknown or absent extension counts
// as image/jpeg, and a dot in a folder's name does not count, so "dir.mp4/photo" is no video. The
// helpers further down build real pictures and a bare PNG header for vaultImageThumb.
TEST(VaultFiles, TypeComesFromTheExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"a.png", "image/png"},         {"A.PNG", "image/png"},          {"clip.MOV", "video/quicktime"},
        {"x.m4v", "video/mp4"},         {"x.webm", "video/webm"},        {"x.3gp", "video/3gpp"},
        {"x.mkv", "video/x-matroska"},  {"x.avi", "video/x-msvideo"},    {"x.heic", "image/heic"},
        {"photo", "image/jpeg"},        {"a.b/c.tiff", "image/jpeg"},    {"dir.mp4/photo", "image/jpeg"},
    };
    for (const auto& [path, type] : cases) EXPECT_EQ(vaultMime(path), type) << path;
}

// Only pictures and videos are taken: a video or HEIC picture by its name,
// anything else by content that reads as a picture.
TEST(VaultFiles, OnlyPicturesAndVideosAreTaken) {
    QTemporaryDir dir;
    const auto file = [&](const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        return f.fileName();
    };
    QByteArray png;
    {
        // The buffer writes straight into png; the block ends it before the bytes are used.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage(4, 4, QImage::Format_RGB32).save(&buffer, "PNG");
    }
    const std::pair<QString, bool> cases[] = {
        {file("notes.txt", "plain words"), false}, {file("fake.jpg", "not a jpeg"), false},
        {file("photo", png), true},                {file("a.PNG", png), true},
        {file("clip.mp4", "opaque"), true},        {file("x.heic", "opaque"), true},
        {file("empty.png", ""), false},
    };
    for (const auto& [path, taken] : cases) EXPECT_EQ(ui::vault::vaultTakes(path), taken) << path.toStdString();
}

TEST(VaultFiles, ExtensionOfADecryptedCopy) {
    // Only name and type are set. The optional stands for an item whose metadata could not be had,
    // the last case in the table.
    const auto meta = [](const char* name, const char* type) { return std::optional<VaultMeta>(VaultMeta{name, type}); };
    const struct {
        std::optional<VaultMeta> meta;
        const char* ext;
    } cases[] = {
        {meta("photo", "image/jpeg"), "jpg"},       {meta("a.jpeg", "image/jpeg"), "jpeg"},
        {meta("a.MOV", "video/quicktime"), "MOV"},  {meta("clip.webmxx", "video/webm"), "mp4"},
        {meta(".hidden", "image/png"), "jpg"},      {meta("a.p-n_g", "image/png"), "png"},
        {meta("a.", "video/mp4"), "mp4"},           {std::nullopt, "jpg"},
    };
    // Letter case is kept (MOV) and stray signs are dropped, so "p-n_g" gives png. Where the name
    // yields nothing usable the type decides between mp4 and jpg only, which is why ".hidden" with
    // image/png gives jpg.
    for (const auto& c : cases) EXPECT_EQ(vaultExt(c.meta), c.ext) << (c.meta ? c.meta->name.toStdString() : "none");
}

QByteArray encoded(int w, int h, const char* format) {
    QImage image(w, h, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so it needs a fill; the colour itself does not
    // matter.
    image.fill(Qt::darkCyan);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return out;
}

// Only a PNG header (signature and IHDR) claiming w x h pixels.
QByteArray pngHeader(quint32 w, quint32 h) {
    // The checksum of a PNG chunk covers its type and data but not its length, so these are
    // gathered first.
    QByteArray ihdr("IHDR");
    for (quint32 v : {w, h})
        for (int shift = 24; shift >= 0; shift -= 8) ihdr.append(char((v >> shift) & 0xff));
    // The length is given because the literal holds zero bytes, which would end it early.
    ihdr.append("\x08\x02\x00\x00\x00", 5);
    quint32 crc = 0xffffffffu;
    for (const char c : ihdr) {
        crc ^= quint8(c);
        // The mask is all ones when the low bit is set and zero otherwise, so the polynomial is
        // applied without a branch. With a wrong checksum the header could be refused for that
        // instead of for its size.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xffffffffu;
    // Eight bytes of signature and four of length. The length is 13: two 4-byte sides and the five
    // bytes above, without the type.
    QByteArray out("\x89PNG\r\n\x1a\n\x00\x00\x00\x0d", 12);
    out += ihdr;
    for (int shift = 24; shift >= 0; shift -= 8) out.append(char((crc >> shift) & 0xff));
    return out;
}

QSize sizeOf(const QByteArray& jpeg) {
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    // Naming the format makes anything but a JPEG yield an invalid size.
    QImageReader reader(&buffer, "JPEG");
    return reader.size();
}

TEST(VaultFiles, ThumbnailsAreDecodedAtTheirSize) {
    const struct {
        int w, h;
        QSize thumb;
    } cases[] = {{4000, 3000, {320, 240}}, {200, 100, {200, 100}}, {90, 2000, {14, 320}}};
    // The longer side is brought down to 320: 90 x 2000 scales by 0.16 to 14.4 x 320, kept as 14 x
    // 320. A 200 x 100 picture already fits and stays.
    for (const auto& c : cases) {
        const auto made = vaultImageThumb(encoded(c.w, c.h, "JPEG"));
        ASSERT_TRUE(made.jpeg) << c.w << "x" << c.h;
        EXPECT_EQ(sizeOf(*made.jpeg), c.thumb);
        // Width and height report the source picture, not the thumbnail.
        EXPECT_EQ(made.width, c.w);
        EXPECT_EQ(made.height, c.h);
    }
    const auto unreadable = vaultImageThumb(QByteArray("not a picture"));
    EXPECT_FALSE(unreadable.jpeg);
    EXPECT_EQ(unreadable.width, 0);
    // A header claiming far more pixels than anyone takes is never decoded.
    EXPECT_FALSE(vaultImageThumb(pngHeader(20000, 6000)).jpeg);
}

}  // namespace
}  // namespace fenk
