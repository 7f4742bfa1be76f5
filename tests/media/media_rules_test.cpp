/*
 * Checks the rules for media links, upload sizes and labels, mostly as tables of input and
 * expected output. Links are judged against the current back-end origin, which each link test sets
 * for its own duration. Upload limits are shared by the whole process and can be changed by a
 * configuration load or a direct call, so their test resets them at its start and end. The label
 * tests need no set-up: they turn plain values into names and texts.
 */
#include <gtest/gtest.h>

#include "api/app_config.h"
#include "api/origin.h"
#include "media/media_rules.h"
#include "services/i18n.h"
#include "support/await.h"
#include "support/backend_fixture.h"

namespace fenk::media {
namespace {

// Sets the process-wide origin and resets it when the test ends, also when an assertion leaves the
// test early.
struct OriginScope {
    explicit OriginScope(const QString& origin) { api::Origin::set(QUrl(origin)); }
    ~OriginScope() { api::Origin::reset(); }
};

TEST(SafeMediaUrl, OnlyTheBackEndsHostLoads) {
    OriginScope origin("https://api.zolva.app");
    struct Case {
        QString link;
        std::optional<QString> expected;
    };
    // With an https origin, an http link to the same host is raised to https and loses its port,
    // so ":8080" disappears. An https link must use the default port: a written ":443" passes
    // unchanged, ":8443" does not. The host is compared whole and without regard to case, so a
    // longer name that merely starts with it is refused, as are other schemes and local paths.
    const std::vector<Case> cases = {
        {"https://api.zolva.app/f/a.png", "https://api.zolva.app/f/a.png"},
        {"http://api.zolva.app/f/a.png?x=1", "https://api.zolva.app/f/a.png?x=1"},
        {"http://api.zolva.app:8080/f/a.png", "https://api.zolva.app/f/a.png"},
        {"https://API.zolva.app/f", "https://API.zolva.app/f"},
        {"https://api.zolva.app:443/f", "https://api.zolva.app:443/f"},
        {"https://api.zolva.app:8443/f", std::nullopt},
        {"https://evil.example/f.png", std::nullopt},
        {"https://api.zolva.app.evil.example/f", std::nullopt},
        {"ftp://api.zolva.app/f", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"/local/path.png", std::nullopt},
        {"not a url", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(safeMediaUrl(c.link), c.expected) << c.link.toStdString();
}

// With a plain http origin the port has to match exactly. A link without one means port 80 and is
// refused, and so is https on the right port.
TEST(SafeMediaUrl, PlainHttpBackEndKeepsItsPort) {
    OriginScope origin("http://127.0.0.1:40123");
    EXPECT_EQ(safeMediaUrl("http://127.0.0.1:40123/a"), QString("http://127.0.0.1:40123/a"));
    EXPECT_EQ(safeMediaUrl("http://127.0.0.1:40124/a"), std::nullopt);
    EXPECT_EQ(safeMediaUrl("http://127.0.0.1/a"), std::nullopt);
    EXPECT_EQ(safeMediaUrl("https://127.0.0.1:40123/a"), std::nullopt);
}

// A message keeps the address its sender saw; the back end's own files move
// with it to today's port, nothing else is rewritten.
TEST(OwnMediaOnOrigin, TheBackEndsOwnFilesFollowItsPort) {
    OriginScope origin("http://127.0.0.1:40123");
    // Only links under the back end's own media paths move, from 39001 to 40123, with query and
    // "%20" kept as written. "localhost" counts as the same machine as 127.0.0.1. A path with ".."
    // in it, plain or as "%2E%2E", is left alone, since it could lead out of those folders.
    const std::vector<std::pair<QString, QString>> cases = {
        {"http://127.0.0.1:39001/im-api/third/files/t.jpg", "http://127.0.0.1:40123/im-api/third/files/t.jpg"},
        {"http://127.0.0.1:39001/media/story/s1.jpg?v=2", "http://127.0.0.1:40123/media/story/s1.jpg?v=2"},
        {"http://localhost:39001/media/demo/a%20b.png", "http://127.0.0.1:40123/media/demo/a%20b.png"},
        {"http://127.0.0.1:40123/media/story/s1.jpg", "http://127.0.0.1:40123/media/story/s1.jpg"},
        {"http://127.0.0.1:39001/media/story/../../biz/me", "http://127.0.0.1:39001/media/story/../../biz/me"},
        {"http://127.0.0.1:39001/media/story/%2E%2E/x", "http://127.0.0.1:39001/media/story/%2E%2E/x"},
        {"http://127.0.0.1:39001/other/t.jpg", "http://127.0.0.1:39001/other/t.jpg"},
        {"https://cdn.example/pic.png", "https://cdn.example/pic.png"},
        {"file:///im-api/third/files/t.jpg", "file:///im-api/third/files/t.jpg"},
        {"/im-api/third/files/t.jpg", "/im-api/third/files/t.jpg"},
        {"", ""},
    };
    for (const auto& [link, expected] : cases) EXPECT_EQ(ownMediaOnOrigin(link), expected) << link.toStdString();
    // What stays elsewhere is still refused by the loader.
    EXPECT_EQ(safeMediaUrl(ownMediaOnOrigin("http://127.0.0.1:39001/other/t.jpg")), std::nullopt);
}

TEST(UploadLimits, BoundaryAndServerLimits) {
    resetUploadLimits();
    // The limit itself is allowed and one byte more is not: 20 * 1024 * 1024 = 20,971,520. In the
    // same way voice has 10 MiB (10,485,760), and video and files have 200 MiB (209,715,200).
    EXPECT_EQ(checkSize("image", 20'971'520), std::nullopt);
    EXPECT_EQ(checkSize("image", 20'971'521), i18n::t("media.limits.imageTooBig", {{"n", 20}}));
    EXPECT_TRUE(checkSize("image", 20'971'521)->contains("20"));
    EXPECT_EQ(checkSize("voice", 10'485'761), i18n::t("media.limits.voiceTooBig", {{"n", 10}}));
    EXPECT_EQ(checkSize("video", 209'715'200), std::nullopt);
    EXPECT_EQ(checkSize("file", 209'715'201), i18n::t("media.limits.fileTooBig", {{"n", 200}}));
    // An unknown kind throws instead of passing without a limit.
    EXPECT_THROW(checkSize("sticker", 1), std::out_of_range);

    // A configuration load reaches the limits (image 5 MiB, the others kept).
    {
        test::LocalBackend backend;
        // Only the image limit is in the reply; limits that are absent keep their value, as the
        // checks on file and video below show.
        backend.server.replyJson("GET", "/biz/config", {{"upload", {{"imageMB", 5}}}});
        auto load = api::AppConfig::I().load(true);
        test::await(std::move(load), 5000);
    }
    EXPECT_EQ(checkSize("image", 5'242'880), std::nullopt);
    EXPECT_EQ(checkSize("image", 5'242'881), i18n::t("media.limits.imageTooBig", {{"n", 5}}));
    EXPECT_EQ(checkSize("file", 209'715'200), std::nullopt);
    EXPECT_EQ(checkSize("video", 209'715'200), std::nullopt);
    // All three are set to 1 MiB (1,048,576 bytes), so a video one byte larger is refused. Voice
    // has no argument here and keeps its 10 MiB.
    applyUploadLimits(1, 1, 1);
    EXPECT_EQ(checkSize("voice", 10'485'760), std::nullopt) << "voice never changes";
    EXPECT_NE(checkSize("video", 1'048'577), std::nullopt);
    // Puts the defaults back for the tests that follow in this process.
    resetUploadLimits();
}

TEST(MediaLabels, VoiceNamesSizesAndDurations) {
    // The ending is taken from the last part of the path, without the query, and keeps its case.
    // The dot in "v.dir" belongs to a folder and doesn't count. With no ending, or one as long as
    // "abcdefg", the name falls back to "voice.m4a".
    const std::vector<std::pair<QString, QString>> voice = {
        {"https://h/v/b.amr", "voice.amr"}, {"https://h/v/b.amr?sig=1.mp3", "voice.amr"},
        {"https://h/v/b", "voice.m4a"},     {"https://h/v/b.abcdefg", "voice.m4a"},
        {"https://h/v.dir/b", "voice.m4a"}, {"https://h/v/b.OPUS", "voice.OPUS"},
    };
    for (const auto& [url, name] : voice) EXPECT_EQ(voiceFileName(url), name) << url.toStdString();

    // The unit is chosen before rounding: 1,048,575 bytes is still below 1 MB, so it is shown in
    // KB, and 1023.999 rounds to "1024.0". Bytes have no decimals, KB and MB one, GB two.
    const std::vector<std::pair<qint64, QString>> sizes = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1536, "1.5 KB"},
        {1'048'575, "1024.0 KB"},
        {1'048'576, "1.0 MB"},
        {1'073'741'824, "1.00 GB"},
    };
    for (const auto& [n, label] : sizes) EXPECT_EQ(sizeLabel(n), label) << n;

    // Minutes don't roll over into hours: 4503 = 75 * 60 + 3 gives "75:03". A negative length is
    // shown as zero.
    const std::vector<std::pair<qint64, QString>> durations = {
        {-5, "0:00"}, {0, "0:00"}, {9, "0:09"}, {65, "1:05"}, {4503, "75:03"}};
    for (const auto& [s, label] : durations) EXPECT_EQ(durationLabel(s), label) << s;

    // A path comes back only when the flag is true and the path is neither empty nor absent.
    EXPECT_EQ(ownLocalPath(QString("/v.m4a"), true), QString("/v.m4a"));
    EXPECT_EQ(ownLocalPath(QString("/v.m4a"), false), std::nullopt);
    EXPECT_EQ(ownLocalPath(QString(""), true), std::nullopt);
    EXPECT_EQ(ownLocalPath(std::nullopt, true), std::nullopt);
}

}  // namespace
}  // namespace fenk::media
