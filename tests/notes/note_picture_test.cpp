// Preparing pictures for a note: what passes byte for byte, what is scaled,
// turned upright or re-encoded, what is refused (before any pixel is decoded
// for oversized headers), and the small readers of pasted content.
#include "notes/media/note_picture.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>

using namespace fenk::notes::media;

namespace {

// The buffer writes straight into out, so the finished bytes are there when save returns. The
// quality argument has no effect for PNG.
QByteArray encode(const QImage& image, const char* format, int quality = 90) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // PNGs at full compression: at a high "quality" Qt stores them nearly raw.
    image.save(&buffer, format, QByteArray(format) == "PNG" ? 0 : quality);
    return out;
}

// One flat colour compresses to very little, which keeps even a 2560 x 2560 PNG of it under
// kPassPngBytes.
QImage plain(int w, int h, QImage::Format format = QImage::Format_RGB32) {
    QImage image(w, h, format);
    image.fill(QColor(40, 120, 200));
    return image;
}

// Noise does not compress: a 1000 x 1000 PNG of it is about 3 MB.
QImage noise(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    // A fixed seed gives the same pixels on every run, so the encoded size does not vary between
    // runs.
    QRandomGenerator rng(7);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // The top byte is alpha. Forcing it to 0xFF makes each pixel opaque although the format
        // has an alpha channel, so whether the picture is see-through depends on its pixels and
        // not on its format.
        for (int x = 0; x < w; ++x) line[x] = rng.generate() | 0xFF000000u;
    }
    return image;
}

// Bit by bit CRC-32 as PNG chunks use it. When the low bit is set, 0u - 1u is all ones and the
// polynomial is mixed in; otherwise the mask is zero and only the shift happens.
quint32 crc32(const QByteArray& bytes) {
    quint32 c = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        // Where char is signed, a byte of 0x80 or more would widen to a negative number and flip
        // the upper 24 bits too; the cast prevents that.
        c ^= quint8(ch);
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// Bytes that do not decode leave the image null with size 0 x 0, which matches no size expected in
// the tests.
QSize sizeOf(const QByteArray& bytes) {
    QImage image;
    image.loadFromData(bytes);
    return image.size();
}

// A JPEG stored sideways (EXIF orientation 6): upright it is h wide and w high.
QByteArray sidewaysJpeg(int w, int h) {
    const QByteArray jpeg = encode(plain(w, h), "JPEG");
    // The length is passed explicitly because the data holds zero bytes; without it the array
    // would end at the first one.
    const QByteArray tiff("MM\x00\x2a\x00\x00\x00\x08"
                          "\x00\x01"
                          "\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00"
                          "\x00\x00\x00\x00",
                          8 + 2 + 12 + 4);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray app1("\xFF\xE1", 2);
    // A JPEG segment's length is stored high byte first and counts its own two bytes but not the
    // marker: the payload is 6 + 26 = 32 bytes, so 34 is written.
    app1.append(char((payload.size() + 2) >> 8)).append(char((payload.size() + 2) & 0xff));
    // The new segment goes directly behind the two-byte start marker, ahead of the segments the
    // encoder wrote.
    return jpeg.left(2) + app1 + payload + jpeg.mid(2);
}

}  // namespace

TEST(NotePicture, PreparationKeepsScalesOrReencodes) {
    const QByteArray smallJpeg = encode(plain(800, 600), "JPEG");
    const QByteArray squarePng = encode(plain(2560, 2560), "PNG");
    const QImage opaqueNoise = noise(1000, 1000);
    QImage seeThroughNoise = opaqueNoise;
    // Writing a pixel detaches this copy, so opaqueNoise keeps its full opacity for its own case.
    seeThroughNoise.setPixel(10, 10, qRgba(1, 2, 3, 128));
    // A GIF header announcing 5000 x 5000: never decoded, so the rest may be anything.
    const QByteArray bigGif = QByteArray("GIF89a\x88\x13\x88\x13", 10) + QByteArray(32, '\0');
    struct Case {
        const char* name;
        QByteArray in;
        const char* ext;
        QSize size;  // of the result; invalid: not decoded
        bool sameBytes;
    };
    // Scaling brings the longer side to 2560 and keeps the proportions: 3000 x 100 gives 100 *
    // 2560 / 3000 = 85.3, hence 85.
    const Case cases[] = {
        {"4000x3000 scaled", encode(plain(4000, 3000), "JPEG"), "jpg", QSize(2560, 1920), false},
        {"3000x100 scaled, rounded", encode(plain(3000, 100), "PNG"), "jpg", QSize(2560, 85), false},
        {"2560 square is not scaled", squarePng, "png", QSize(2560, 2560), true},
        {"small upright JPEG passes", smallJpeg, "jpg", QSize(800, 600), true},
        {"sideways JPEG turned upright", sidewaysJpeg(300, 200), "jpg", QSize(200, 300), false},
        {"opaque 3 MB PNG becomes JPEG", encode(opaqueNoise, "PNG"), "jpg", QSize(1000, 1000), false},
        {"one see-through pixel keeps PNG", encode(seeThroughNoise, "PNG"), "png", QSize(1000, 1000), false},
        {"BMP becomes JPEG", encode(plain(100, 100), "BMP"), "jpg", QSize(100, 100), false},
        {"5000 px GIF passes untouched", bigGif, "gif", QSize(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PreparedPicture out = prepareNoteImage(c.in);
        EXPECT_EQ(out.extension, c.ext);
        EXPECT_EQ(out.mime, QString(c.ext) == "jpg" ? "image/jpeg" : "image/" + QString(c.ext));
        // Checked both ways: a case marked false must come back with different bytes. For the
        // see-through PNG, whose type and size stay the same, this alone shows that it was encoded
        // again.
        EXPECT_EQ(out.bytes == c.in, c.sameBytes);
        if (c.size.isValid()) {
            EXPECT_EQ(sizeOf(out.bytes), c.size);
        }
    }
    // These two guard the table's inputs: the noise has to exceed the pass limit and the flat
    // square stay below it, or their cases would no longer exercise the intended branches.
    EXPECT_GT(encode(opaqueNoise, "PNG").size(), kPassPngBytes);
    EXPECT_LT(squarePng.size(), kPassPngBytes);
}

TEST(NotePicture, UnusablePicturesAreRefusedBeforeDecoding) {
    // A valid PNG header announcing 60000 x 60000 pixels and nothing behind it.
    QByteArray bomb = encode(plain(1, 1), "PNG");
    // Writes big-endian, as PNG stores numbers: 60000 becomes 00 00 EA 60.
    const auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i) bomb[at + i] = char((v >> (24 - 8 * i)) & 0xff);
    };
    // Width sits at 16 and height at 20, behind the 8-byte signature and the chunk's 4-byte length
    // and 4-byte type.
    put32(16, 60000);
    put32(20, 60000);
    // Has to follow both size writes, since it covers them: 4 type bytes and 13 data bytes from
    // offset 12, ending at 29 where the sum is stored. With a stale sum the header could be
    // refused as corrupt instead of for its size.
    put32(29, crc32(bomb.mid(12, 17)));  // IHDR's check over its type and data
    const QByteArray heic = QByteArray("\0\0\0\x18" "ftypheic", 12) + QByteArray(40, '\0');
    struct Case {
        const char* name;
        QByteArray in;
    };
    const Case cases[] = {
        {"HEIC", heic},
        {"not a picture", QByteArray("hello, this is text")},
        {"truncated JPEG", QByteArray("\xFF\xD8\xFF\xE0", 4)},
        {"decompression bomb", bomb},
        {"empty", QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Another exception type fails the case as well, so decoder errors and empty input must
        // also surface as UnsupportedPicture.
        EXPECT_THROW(prepareNoteImage(c.in), UnsupportedPicture);
    }
}

TEST(NotePicture, KindsFromLeadingBytes) {
    struct Case {
        QByteArray bytes;
        const char* kind;
    };
    // A prefix that is too short or only half matches yields an empty kind: two JPEG bytes are not
    // enough, and RIFF counts only with WEBP at offset 8. AVIF is reported as heic.
    const Case cases[] = {
        {QByteArray("\x89PNG\r\n", 6), "png"},
        {QByteArray("\xFF\xD8\xFF", 3), "jpeg"},
        {QByteArray("\xFF\xD8", 2), ""},
        {QByteArray("GIF87a"), "gif"},
        {QByteArray("RIFF\0\0\0\0WEBP", 12), "webp"},
        {QByteArray("RIFF\0\0\0\0WAVE", 12), ""},
        {QByteArray("BM"), "bmp"},
        {QByteArray("II*\0", 4), "tiff"},
        {QByteArray("MM\0*", 4), "tiff"},
        {QByteArray("\0\0\0\x20" "ftypavif", 12), "heic"},
        {QByteArray(), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(imageKind(c.bytes), c.kind) << c.bytes.toHex().toStdString();
}

TEST(NotePicture, PastedTextReaders) {
    const QByteArray png = encode(plain(2, 2), "PNG");
    const QString b64 = QString::fromLatin1(png.toBase64());
    // Line breaks and a space inside the base64 must be skipped, and the upper-case type must come
    // back in lower case.
    const auto wrapped = "data:IMAGE/PNG;base64," + b64.left(10) + "\n" + b64.mid(10, 10) + "\r\n " + b64.mid(20);
    const auto read = dataUrlImage(wrapped);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->bytes, png);
    EXPECT_EQ(read->mime, "image/png");
    // The declared type decides here: the payload is a real PNG, yet text/plain is refused.
    EXPECT_FALSE(dataUrlImage("data:text/plain;base64," + b64));
    EXPECT_FALSE(dataUrlImage("data:image/png;base64,@@@"));
    EXPECT_FALSE(dataUrlImage("https://example.com/a.png"));

    struct Words {
        std::optional<QString> in;
        QString out;
    };
    // Missing or blank text and a lone link give nothing. Other text returns unchanged, including
    // its outer spaces and any link within it.
    const Words words[] = {
        {std::nullopt, ""},         {QString("  \n "), ""},
        {QString(" https://x.y/a.png "), ""}, {QString("file:///tmp/a.png"), ""},
        {QString("see https://x.y"), "see https://x.y"}, {QString(" a sentence "), " a sentence "},
    };
    for (const Words& w : words) EXPECT_EQ(pastedWords(w.in), w.out) << w.in.value_or("(none)").toStdString();

    struct Html {
        const char* html;
        bool words;
    };
    // Title, script and style contents do not count as words, nor do non-breaking spaces, whether
    // named or numeric.
    const Html htmls[] = {
        {"<html><head><title>t</title></head><body><img src=x></body></html>", false},
        {"<p>&nbsp;<img src=x>&#160;</p><script>var a = 1;</script><STYLE>p{}</STYLE>", false},
        {"<p>Hi <img src=x></p>", true},
    };
    for (const Html& h : htmls) EXPECT_EQ(htmlHasWords(h.html), h.words) << h.html;

    EXPECT_EQ(videoMimeOfPath("/a/b/Clip.MOV"), "video/quicktime");
    // Only the last path component's extension counts, so a folder called b.mp4 does not make its
    // content a video.
    EXPECT_EQ(videoMimeOfPath("/a/b.mp4/clip"), std::nullopt);
    EXPECT_EQ(videoMimeOfPath("clip.m4v"), "video/mp4");
    EXPECT_EQ(pictureMimeOfPath("x.JPEG"), "image/jpeg");
}
