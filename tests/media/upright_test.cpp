/*
 * Checks how a JPEG's EXIF orientation is read and how a sideways picture is rewritten upright.
 * Small builders put together TIFF blocks and JPEG segments byte by byte, so that a single field
 * can be made wrong at a time. The reader answers 1, meaning upright, for input it can't use. The
 * rewriting tests work on files in a temporary folder: they expect a new path when the picture was
 * turned and the given path when nothing was needed or the work failed.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include "media/upright.h"
#include "support/await.h"

namespace fenk::upright {
namespace {

// Little builders for hand-made JPEG/EXIF fixtures.
QByteArray bytesOf(std::initializer_list<int> values) {
    // Values up to 255 are given as int and narrowed here, which spares each caller a cast.
    QByteArray b;
    for (int v : values) b.append(char(v));
    return b;
}
QByteArray be16(int v) {
    return bytesOf({v >> 8, v & 0xff});
}
QByteArray le16(int v) {
    return bytesOf({v & 0xff, v >> 8});
}
QByteArray be32(quint32 v) {
    return be16(v >> 16) + be16(v & 0xffff);
}
QByteArray le32(quint32 v) {
    return le16(v & 0xffff) + le16(v >> 16);
}

// One IFD entry. The number of values is not stored, because tiff() always writes 1.
struct Entry {
    int tag, type;
    quint32 value;
};

// Builds a TIFF block with one IFD. The offset and the count are written as given but the entries
// always follow at byte 8, so a caller can make either of them disagree with the real data. A
// count of -1 means the true number of entries.
QByteArray tiff(bool little, const std::vector<Entry>& entries, quint32 ifdOffset = 8,
                int declaredCount = -1) {
    // The byte order is chosen once here, and the rest of the function is the same for both.
    auto u16 = little ? le16 : be16;
    auto u32 = little ? le32 : be32;
    QByteArray t = little ? QByteArray("II") : QByteArray("MM");
    // Two bytes of byte order, two for the fixed TIFF number 42 and four for the offset make 8,
    // which is why 8 is the right default offset.
    t += u16(42) + u32(ifdOffset);
    t += u16(declaredCount >= 0 ? declaredCount : int(entries.size()));
    for (const Entry& e : entries) {
        t += u16(e.tag) + u16(e.type) + u32(1);
        // A SHORT sits in the first two bytes of the value field.
        t += e.type == 3 ? u16(int(e.value)) + QByteArray(2, '\0') : u32(e.value);
    }
    // A zero offset says that no further IFD follows.
    t += u32(0);
    return t;
}

// The length field counts its own two bytes but not the marker, so a payload of 4 bytes is written
// with length 6.
QByteArray segment(int marker, const QByteArray& payload) {
    return bytesOf({0xFF, marker}) + be16(int(payload.size()) + 2) + payload;
}

QByteArray exifSegment(const QByteArray& tiffBlock) {
    // The size is given because the text ends in two zero bytes, which a plain string conversion
    // would cut off.
    return segment(0xE1, QByteArray("Exif\0\0", 6) + tiffBlock);
}

const QByteArray SOI("\xFF\xD8", 2);
// A scan header with length 2, so with no content. It is enough to mark where the metadata ends.
const QByteArray SOS("\xFF\xDA\x00\x02", 4);

TEST(Upright, OrientationFromHandMadeFixtures) {
    struct Case {
        const char* name;
        QByteArray bytes;
        int expected;
    };
    const QByteArray mm6 = exifSegment(tiff(false, {{0x0112, 3, 6}}));
    // Another entry comes before the orientation, so the reader has to step over it instead of
    // taking the first.
    const QByteArray ii6 = exifSegment(tiff(true, {{0x0100, 4, 640}, {0x0112, 3, 6}}));
    // Only values 1 to 8 held as type 3 or 4 count. A bad value doesn't end the search, so a later
    // good segment still gives 6. A broken segment length, a byte that is no marker or the start
    // of the scan does end it, even with a good segment behind.
    const std::vector<Case> cases = {
        {"empty", QByteArray(), 1},
        {"three bytes", QByteArray("\xFF\xD8\xFF", 3), 1},
        {"png", QByteArray("\x89PNG\r\n\x1a\n0000", 12), 1},
        {"big-endian short 6", SOI + mm6 + SOS, 6},
        {"little-endian short 6", SOI + ii6 + SOS, 6},
        {"long 3", SOI + exifSegment(tiff(true, {{0x0112, 4, 3}})) + SOS, 3},
        {"type 5 ignored", SOI + exifSegment(tiff(true, {{0x0112, 5, 3}})) + SOS, 1},
        {"value 0", SOI + exifSegment(tiff(false, {{0x0112, 3, 0}})) + SOS, 1},
        {"value 9", SOI + exifSegment(tiff(false, {{0x0112, 3, 9}})) + SOS, 1},
        {"bad value then later segment",
         SOI + exifSegment(tiff(false, {{0x0112, 3, 9}})) + mm6 + SOS, 6},
        {"ifd offset below 8", SOI + exifSegment(tiff(false, {{0x0112, 3, 6}}, 4)) + SOS, 1},
        {"entry count past segment end",
         SOI + exifSegment(tiff(false, {{0x0100, 3, 1}}, 8, 40)) + SOS, 1},
        {"segment length below 2", SOI + QByteArray("\xFF\xE0\x00\x01", 4) + mm6, 1},
        {"segment past buffer end", SOI + mm6.left(mm6.size() - 3), 1},
        {"fill bytes and standalone markers",
         SOI + QByteArray("\xFF\xFF\xFF\xD0\xFF\x01", 6) + segment(0xE0, "JFIF") + mm6, 6},
        {"scan before exif", SOI + SOS + mm6, 1},
        {"not a marker", SOI + QByteArray("\x00\x11", 2) + mm6, 1},
        {"bad byte order", SOI + exifSegment(QByteArray("XX") + be16(42) + be32(8) + be16(0)), 1},
    };
    for (const Case& c : cases) EXPECT_EQ(jpegOrientation(c.bytes), c.expected) << c.name;
}

TEST(Upright, ExifSegmentCutAtTheReadLimitGivesOne) {
    // Segment lengths are 16-bit: fill the head with several comment segments.
    QByteArray bytes = SOI;
    while (bytes.size() < 262'144 - 60'000) bytes += segment(0xFE, QByteArray(60'000, 'x'));
    // After four comments of 60,004 bytes and the two start bytes, 240,018 bytes are in place.
    // This one adds 22,086, header included, and ends at 262,104, exactly 40 bytes before the
    // limit.
    bytes += segment(0xFE, QByteArray(262'144 - 40 - bytes.size() - 4, 'x'));
    // Up to the end of its TIFF block the segment takes 36 bytes, so the tag lies before the
    // limit. The 200 zeros push the segment's end past it.
    bytes += exifSegment(tiff(false, {{0x0112, 3, 6}}) + QByteArray(200, '\0'));
    // Shows first that the full bytes are well formed, so the 1 below comes from the cut alone.
    ASSERT_EQ(jpegOrientation(bytes), 6);
    EXPECT_EQ(jpegOrientation(bytes.left(262'144)), 1);
}

// A 40x20 picture, left half red and right half blue, tagged with orientation 8.
QByteArray sidewaysJpeg() {
    QImage img(40, 20, QImage::Format_RGB32);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) img.setPixel(x, y, x < 20 ? qRgb(220, 0, 0) : qRgb(0, 0, 220));
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    QImageWriter(&buf, "jpeg").write(img);
    // The EXIF segment goes right behind the two start bytes, ahead of what the encoder wrote. Its
    // first entry is there so that the EXIF data holds something besides the orientation.
    return jpeg.left(2) + exifSegment(tiff(false, {{0x010F, 2, 0}, {0x0112, 3, 8}})) + jpeg.mid(2);
}

TEST(Upright, OrientationEightIsReencodedUprightWithoutTheTag) {
    QTemporaryDir dir;
    const QString source = dir.filePath("in.jpg");
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray original = sidewaysJpeg();
    f.write(original);
    f.close();

    // The function asks for a path by extension, given without a dot. The counter makes each
    // answer a new name, such as "t1.jpg".
    int n = 0;
    const QString out = test::await(uprightImage(
        source, [&](const QString& ext) { return dir.filePath(QString("t%1.").arg(++n) + ext); }));
    ASSERT_NE(out, source);
    EXPECT_TRUE(out.endsWith(".jpg"));

    QFile result(out);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    const QByteArray bytes = result.readAll();
    // The pixels are turned now, so a tag still saying 8 would make viewers turn them a second
    // time.
    EXPECT_EQ(jpegOrientation(bytes), 1);
    EXPECT_TRUE(bytes.contains(QByteArray("Exif\0\0", 6))) << "other EXIF data is kept";
    const QImage upright = QImage::fromData(bytes);
    // A quarter turn swaps the sides, 40 x 20 to 20 x 40. The colour checks below stay well away
    // from the border at row 20 and ask for 150 instead of 220, because JPEG blurs edges and
    // shifts colours.
    ASSERT_EQ(upright.size(), QSize(20, 40));
    // A quarter turn counter-clockwise: the red left half ends at the bottom.
    EXPECT_GT(qRed(upright.pixel(10, 35)), 150);
    EXPECT_GT(qBlue(upright.pixel(10, 5)), 150);

    QFile again(source);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), original) << "the given file is never changed";
}

TEST(Upright, FilesThatNeedNothingOrFailKeepTheirPath) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The last case has orientation 6 but no picture data: the turn is tried, decoding fails, and
    // the given path is the answer.
    const std::vector<Case> cases = {
        {"empty", QByteArray()},
        {"png", QByteArray("\x89PNG\r\n\x1a\n", 8)},
        {"upright jpeg", SOI + exifSegment(tiff(true, {{0x0112, 3, 1}})) + SOS},
        {"undecodable sideways jpeg", SOI + exifSegment(tiff(true, {{0x0112, 3, 6}})) + SOS},
    };
    for (const Case& c : cases) {
        // The ending is ".bin" for each case, so the decision has to come from the content and not
        // from the name.
        const QString path = dir.filePath(QString(c.name) + ".bin");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        EXPECT_EQ(
            test::await(uprightImage(path, [&](const QString&) { return dir.filePath("x.jpg"); })),
            path)
            << c.name;
    }
    // A file that doesn't exist gives its own path back too, without an exception.
    EXPECT_EQ(test::await(uprightImage(dir.filePath("missing.jpg"))), dir.filePath("missing.jpg"));
}

}  // namespace
}  // namespace fenk::upright
