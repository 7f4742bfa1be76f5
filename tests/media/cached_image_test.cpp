#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>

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

}  // namespace
}  // namespace fenk::media
