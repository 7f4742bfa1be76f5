// Copying media to the clipboard: what a message offers, PNG passthrough and
// conversion, the download of received media and the runner's answer.
#include "chat_fixture.h"

#include "desktop/fake_runner.h"
#include "media/sent_paths.h"
#include "ui/chat/clipboard_media.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

namespace fenk::test {
namespace {

namespace cm = ui::chat::clipboard_media;

// Follows a chat message from its JSON to what lands on the clipboard. Two helpers make a small
// picture in memory in a given format, and the fixture wraps element data into messages and points
// URLs at the test back end. copySource decides what a message has to give, copyMedia downloads it
// or takes the local file and hands it to the runner, and the fake runner records the calls that
// the tests then check. The runner's answer is set before each copy.
QByteArray encoded(const QImage& img, const char* format) {
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    img.save(&out, format);
    return bytes;
}

QImage sample() {
    QImage img(8, 6, QImage::Format_RGB32);
    img.fill(QColor(20, 140, 220));
    img.setPixelColor(2, 3, Qt::red);
    return img;
}

class CopyMediaTest : public ChatTest {
protected:
    // Sent paths live outside the fixture and would otherwise carry over into the next test.
    void TearDown() override {
        media::forgetSentPaths();
        ChatTest::TearDown();
    }
    // Turns a text message into another type: the text element is removed and elem takes its place
    // under elemKey, so the message carries one element. With the default sender it counts as
    // received by alice.
    ImMessage message(int type, const char* elemKey, Json elem, const std::string& from = "bob") {
        Json m = textFrom(from, 9);
        m.erase("textElem");
        m["contentType"] = type;
        m[elemKey] = std::move(elem);
        return ImMessage(m);
    }
    QString url(const char* path) { return backend.server.origin().toString() + path; }
    FakeRunner runner;
};

TEST_F(CopyMediaTest, PngOfPassesPngThroughAndConvertsOthers) {
    const QByteArray png = encoded(sample(), "PNG");
    EXPECT_TRUE(cm::isPng(png));
    EXPECT_EQ(await(cm::pngOf(png)), png) << "byte for byte";
    const QByteArray converted = await(cm::pngOf(encoded(sample(), "JPEG")));
    EXPECT_TRUE(cm::isPng(converted));
    // JPEG loses detail, so the picture's size is compared and not its pixels.
    EXPECT_EQ(QImage::fromData(converted).size(), QSize(8, 6));
    // Seven bytes that begin like a PNG are no PNG: decoding them fails.
    const QByteArray fake = png.left(7);
    // A PNG signature is eight bytes long, so seven fall one short.
    EXPECT_FALSE(cm::isPng(fake));
    EXPECT_THROW(await(cm::pngOf(fake)), cm::CopyError);
}

TEST_F(CopyMediaTest, SourcesTakeTheFullPictureAndNameFiles) {
    start();
    struct Case {
        const char* what;
        ImMessage m;
        // No value means that the message offers nothing to copy.
        std::optional<cm::CopySource> source;
    };
    const QString big = url("/media/big.jpg");
    const std::vector<Case> cases = {
        {"picture: source before big",
         message(102, "pictureElem", {{"sourcePicture", {{"url", url("/media/src.jpg").toStdString()}}},
                                      {"bigPicture", {{"url", big.toStdString()}}}}),
         cm::CopySource{true, std::nullopt, "image", url("/media/src.jpg")}},
        {"picture: an empty source falls through to big",
         message(102, "pictureElem", {{"sourcePicture", {{"url", ""}}}, {"bigPicture", {{"url", big.toStdString()}}}}),
         cm::CopySource{true, std::nullopt, "image", big}},
        {"picture: only a thumbnail",
         message(102, "pictureElem", {{"snapshotPicture", {{"url", big.toStdString()}}}}), std::nullopt},
        {"file without a name", message(105, "fileElem", {{"sourceUrl", url("/media/f").toStdString()}}),
         cm::CopySource{false, std::nullopt, "file", url("/media/f")}},
        {"file off the back end's host", message(105, "fileElem", {{"sourceUrl", "https://evil.example/f"}}),
         std::nullopt},
        {"a text", ImMessage(textFrom("bob", 3)), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cm::copySource(c.m, "alice"), c.source);
    }
}

TEST_F(CopyMediaTest, ReceivedPictureIsDownloadedAndPutOnTheClipboardAsPng) {
    start();
    const QByteArray jpeg = encoded(sample(), "JPEG");
    backend.server.onRaw("GET", "/media/pic-copy.jpg", backend::raw::ranged(jpeg, "image/jpeg"));
    const auto source = cm::copySource(
        message(102, "pictureElem", {{"sourcePicture", {{"url", url("/media/pic-copy.jpg").toStdString()}}}}), "alice");
    ASSERT_TRUE(source);
    runner.answer("setClipboardImage", {MethodResult::success(Value(true))});
    await(cm::copyMedia(*source));
    ASSERT_EQ(runner.methods(), std::vector<std::string>{"setClipboardImage"});
    const auto& bytes = runner.calls.back().arguments.asBytes();
    const QByteArray put(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    EXPECT_TRUE(cm::isPng(put));
    EXPECT_EQ(QImage::fromData(put).size(), QSize(8, 6));
}

TEST_F(CopyMediaTest, MyOwnVideoIsCopiedFromItsFileAndARefusalFails) {
    start();
    // Deletes the directory at the end of the scope, so it has to outlive the copy.
    QTemporaryDir dir;
    const QString path = dir.filePath("clip.mp4");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("video");
    f.close();
    // The element has both a local path and a URL, so the test shows which of them wins.
    Json elem{{"videoPath", path.toStdString()}, {"videoUrl", url("/media/never.mp4").toStdString()}};
    const ImMessage mine = message(104, "videoElem", elem, "alice");
    // The path is noted under the message's client ID, as for a video sent from this device.
    media::noteSentPath(QString::fromStdString(mine.clientMsgID()), path);
    const auto source = cm::copySource(mine, "alice");
    ASSERT_TRUE(source);
    EXPECT_EQ(cm::copySourceOf(mine, true), source);
    EXPECT_FALSE(cm::copySourceOf(mine, false)->localPath) << "someone else's path is never read";
    EXPECT_EQ(source->localPath, path);
    // The name is the last part of the URL, not clip.mp4 from the local path.
    EXPECT_EQ(source->name, "never.mp4");

    // The call itself succeeds and its value is false: that is the refusal, not a failed call.
    runner.answer("setClipboardFiles", {MethodResult::success(Value(false))});
    try {
        await(cm::copyMedia(*source));
        // Reached only if nothing was thrown; without it a copy that ends quietly would go
        // unnoticed here.
        ADD_FAILURE() << "a refusal must fail";
    } catch (const cm::CopyError& e) {
        EXPECT_STREQ(e.what(), "clipboard");
    }
    EXPECT_EQ(requestsTo("/media/never.mp4"), 0) << "no download of a file on this device";
    ASSERT_EQ(runner.methods(), std::vector<std::string>{"setClipboardFiles"});
}

}  // namespace
}  // namespace fenk::test
