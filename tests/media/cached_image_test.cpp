#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include "media/cached_image.h"
#include "media/download_cache.h"
#include "support/await.h"
#include "support/backend_fixture.h"

namespace fenk::media {
namespace {

QByteArray png(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A PNG header that claims a huge picture: refused before any pixel is decoded.
QByteArray hugePngHeader() {
    QByteArray bytes = png(1, 1);
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = char((v >> (24 - 8 * i)) & 0xff);
    };
    put32(16, 30000);  // IHDR width
    put32(20, 30000);  // IHDR height
    return bytes;
}

TEST(CachedImage, DecodesUnderThePixelLimit) {
    EXPECT_EQ(decodeLimited(png(40, 30)).size(), QSize(40, 30));
    EXPECT_TRUE(decodeLimited(hugePngHeader()).isNull());
    EXPECT_TRUE(decodeLimited("not a picture").isNull());
}

TEST(CachedImage, EmptyDownloadsAreDeletedSoTheNextTryFetchesAgain) {
    test::LocalBackend backend;
    backend.server.reply("GET", "/img/empty", backend::HttpReply::text("", 200, "image/png"));
    backend.server.reply("GET", "/img/ok", backend::HttpReply::text(png(8, 8), 200, "image/png"));
    const QString empty = backend.base() + "/img/empty";
    const QString ok = backend.base() + "/img/ok";
    for (const QString& url : {empty, ok})
        QDir(urlFolder(downloadsRoot(), url)).removeRecursively();

    EXPECT_THROW(test::await(cachedUrlImage(empty)), api::Error);
    EXPECT_FALSE(QFileInfo::exists(QDir(urlFolder(downloadsRoot(), empty)).filePath("image")));
    EXPECT_THROW(test::await(cachedUrlImage(empty)), api::Error);
    EXPECT_EQ(backend.server.requestCount(), 2);

    EXPECT_EQ(test::await(cachedUrlImage(ok)).size(), QSize(8, 8));
    EXPECT_EQ(test::await(cachedUrlImage(ok)).size(), QSize(8, 8));
    EXPECT_EQ(backend.server.requestCount(), 3) << "decoded pictures are shared by URL";
}

// A large JPEG stored sideways: left half red, right half blue, with an EXIF
// orientation of 6 (turn a quarter clockwise to show), so upright the red half
// is on top.
QByteArray sidewaysLargeJpeg(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(0, 0, 220));
    QPainter(&image).fillRect(0, 0, w / 2, h, QColor(220, 0, 0));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    // APP1 "Exif", big-endian TIFF with one IFD entry: Orientation (0x0112) SHORT 6.
    const QByteArray tiff("MM\x00\x2a\x00\x00\x00\x08"
                          "\x00\x01"
                          "\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00"
                          "\x00\x00\x00\x00",
                          8 + 2 + 12 + 4);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray app1("\xFF\xE1", 2);
    app1.append(char((payload.size() + 2) >> 8)).append(char((payload.size() + 2) & 0xff));
    return jpeg.left(2) + app1 + payload + jpeg.mid(2);
}

bool reddish(QRgb c) {
    return qRed(c) > 150 && qBlue(c) < 90;
}
bool bluish(QRgb c) {
    return qBlue(c) > 150 && qRed(c) < 90;
}

TEST(CachedImage, LinkedPicturesDecodeUprightAtTheShownWidth) {
    test::LocalBackend backend;
    backend.server.reply("GET", "/img/large",
                         backend::HttpReply::text(sidewaysLargeJpeg(3200, 2400), 200, "image/jpeg"));
    const QString url = backend.base() + "/img/large";
    QDir(urlFolder(downloadsRoot(), url)).removeRecursively();

    // Shown upright the photo is 2400 x 3200; at 720 wide it is 720 x 960.
    const QImage shown = test::await(cachedUrlImageAt(url, 720));
    ASSERT_EQ(shown.size(), QSize(720, 960));
    EXPECT_TRUE(reddish(shown.pixel(360, 120))) << "the stored left side is the top";
    EXPECT_TRUE(bluish(shown.pixel(360, 840)));

    // The downloaded file is kept: another width decodes again without a request.
    EXPECT_EQ(test::await(cachedUrlImageAt(url, 300)).size(), QSize(300, 400));
    EXPECT_EQ(test::await(cachedUrlImageAt(url, 720)).size(), QSize(720, 960));
    EXPECT_EQ(backend.server.requestCount(), 1);

    // Narrower than the box: never enlarged.
    const QString path = QDir(urlFolder(downloadsRoot(), url)).filePath("image");
    EXPECT_EQ(decodeFileAt(path, 5000).size(), QSize(2400, 3200));
}

}  // namespace
}  // namespace fenk::media
