// Picked pictures re-encoded for sending: JPEG within 2560 px on a worker,
// GIFs and undecodable files passed through unchanged.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include "media/picture_encode.h"
#include "support/await.h"

namespace fenk::media {
namespace {

TEST(PictureEncode, LargePicturesShrinkAndOthersPassThrough) {
    QTemporaryDir dir;
    QImage wide(3000, 1000, QImage::Format_ARGB32);
    wide.fill(QColor(0, 0, 0, 0));  // transparent: flattened onto white
    const QString png = dir.filePath("wide.png");
    ASSERT_TRUE(wide.save(png));
    const QString out = test::await(encodePicked(png));
    // A different path means a new file was written; getting the same path back means the picture
    // was passed through.
    ASSERT_NE(out, png);
    QImageReader reader(out);
    EXPECT_EQ(reader.format(), "jpeg");
    // The longer side is brought to 2560 and the other follows: 1000 * 2560 / 3000 = 853.3, so
    // 853.
    EXPECT_EQ(reader.size(), QSize(2560, 853));
    // The source pixels are black under full transparency, so dropping the alpha alone would give
    // black. The bound is 240 and not 255 because JPEG doesn't keep colours exactly.
    EXPECT_GT(QImage(out).pixelColor(10, 10).lightness(), 240);

    QImage small(40, 30, QImage::Format_RGB32);
    small.fill(Qt::red);
    const QString gif = dir.filePath("anim.gif");
    // Qt may have no GIF writer, in which case there is no file to test and this part is skipped.
    if (small.save(gif, "GIF")) {
        EXPECT_EQ(encodePickedNow(gif, dir.filePath("x.jpg")), gif) << "a GIF keeps its animation";
    }
    // The name says JPEG but the content can't be decoded, so the given path comes back.
    const QString junk = dir.filePath("junk.jpg");
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    EXPECT_EQ(encodePickedNow(junk, dir.filePath("y.jpg")), junk);
}

}  // namespace
}  // namespace fenk::media
