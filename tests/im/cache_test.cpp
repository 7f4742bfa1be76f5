// The per-user cache file: replace by rename, limits, damaged files, closing,
// and Im's use of it at start-up.
#include "im/kinds/burn_rules.h"
#include "im_fixture.h"
#include "media/download_cache.h"

#include <QFile>
#include <QTemporaryDir>

namespace fenk::test {
namespace {

Json readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return Json();
    return Json::parse(f.readAll().toStdString(), nullptr, false);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

std::vector<Json> messages(int from, int count) {
    std::vector<Json> out;
    for (int i = from; i < from + count; ++i)
        out.push_back({{"clientMsgID", "m" + std::to_string(i)}});
    return out;
}

TEST(LocalCacheFile, NameKeepsOnlySafeCharacters) {
    EXPECT_EQ(Im::cacheFileName("a/b:c_d-E9"), "fenk-cache-a_b_c_d-E9.json");
    EXPECT_EQ(Im::cacheFileName("../x"), "fenk-cache-___x.json");
}

TEST(LocalCacheFile, MissingOrDamagedFilesReadAsEmptyAndAreReplaced) {
    QTemporaryDir dir;
    const QString path = dir.filePath("c.json");
    const std::vector<QByteArray> contents = {"", "{not json", "[1,2,3]", "\"text\""};
    for (const auto& bytes : contents) {
        QFile::remove(path);
        if (!bytes.isEmpty()) writeFile(path, bytes);
        LocalCache cache{FileBackend(path)};
        EXPECT_TRUE(await(cache.loadConversations()).empty()) << bytes.toStdString();
        EXPECT_TRUE(await(cache.loadMessages("x")).empty()) << bytes.toStdString();
        await(cache.saveConversations({{{"conversationID", "a"}}}));
        const Json saved = readFile(path);
        ASSERT_TRUE(saved.is_object()) << bytes.toStdString();
        EXPECT_EQ(saved["conversations"][0]["conversationID"], "a");
        EXPECT_FALSE(QFile::exists(path + ".tmp")) << "the temporary file was renamed over";
    }
}

TEST(LocalCacheFile, MessageAndChatLimitsAndUnknownKeysKept) {
    QTemporaryDir dir;
    const QString path = dir.filePath("c.json");
    writeFile(path, R"({"future":{"kept":true},"msgs":{},"chats":[]})");
    LocalCache cache{FileBackend(path)};
    await(cache.saveMessages("chat0", messages(0, 60)));
    auto kept = await(cache.loadMessages("chat0"));
    ASSERT_EQ(kept.size(), 50u);
    EXPECT_EQ(kept.front()["clientMsgID"], "m10") << "the last 50 are kept, oldest first";
    for (int i = 1; i < 31; ++i)
        await(cache.saveMessages(QString("chat%1").arg(i), messages(0, 1)));
    Json file = readFile(path);
    EXPECT_EQ(file["chats"].size(), 30u);
    EXPECT_EQ(file["chats"][0], "chat1") << "the least recently saved chat went";
    EXPECT_FALSE(file["msgs"].contains("chat0"));
    await(cache.saveMessages("chat1", messages(5, 1)));
    file = readFile(path);
    EXPECT_EQ(file["chats"].back(), "chat1") << "saving again moves the chat to the end";
    EXPECT_EQ(file["future"]["kept"], true);
}

TEST(LocalCacheFile, ClearedCacheDeletesTheFileAndStaysClosed) {
    QTemporaryDir dir;
    const QString path = dir.filePath("c.json");
    LocalCache cache{FileBackend(path)};
    await(cache.saveConversations({{{"conversationID", "a"}}}));
    ASSERT_TRUE(QFile::exists(path));
    await(cache.clear());
    EXPECT_FALSE(QFile::exists(path));
    await(cache.saveMessages("x", messages(0, 2)));
    await(cache.saveConversations({{{"conversationID", "b"}}}));
    EXPECT_FALSE(QFile::exists(path)) << "no write after clear";
}

TEST_F(ImTest, CachedConversationsShowAtBootAndWritesFollowTheList) {
    QDir().mkpath(Im::documentsDir());
    const QString path = QDir(Im::documentsDir()).filePath(Im::cacheFileName("alice"));
    writeFile(path, QByteArray::fromStdString(Json{
                        {"conversations",
                         {{{"conversationID", "old"}, {"latestMsgSendTime", 1}},
                          {{"conversationID", "new"}, {"latestMsgSendTime", 2}},
                          "skipped"}}}.dump()));
    Im& im = bootWith({account("alice")});
    ASSERT_TRUE(waitUntil([&] { return im.conversations.get().size() == 2; }));
    EXPECT_EQ(im.conversations.get()[0].conversationID(), "new");
    await(im.connect());
    settle();
    // Ready: the core's (empty) list replaced the cached one; it is written 1 s later.
    const Json burning = {{"clientMsgID", "b"},
                          {"ex", burn::exWithBurn({}, 10)},
                          {"textElem", {{"content", "hush"}}}};
    im.conversations.set(
        {imsdk::ImConversation(Json{{"conversationID", "live"}}),
         imsdk::ImConversation(Json{{"conversationID", "secret"}, {"latestMsg", burning.dump()}})});
    clock.clock.advance(999);
    EXPECT_EQ(readFile(path)["conversations"].size(), 3u) << "not yet written";
    clock.clock.advance(1);
    const Json file = readFile(path);
    ASSERT_EQ(file["conversations"].size(), 2u);
    EXPECT_EQ(file["conversations"][0]["conversationID"], "live");
    EXPECT_FALSE(file["conversations"][1].contains("latestMsg"))
        << "a burn message is not kept as the chat's last message either";
    EXPECT_EQ(file.dump().find("hush"), std::string::npos);
}

TEST_F(ImTest, CacheMessagesKeepsOnlySentOnesAndNeverBurnOrViewOnce) {
    Im& im = bootWith({account("alice")});
    ASSERT_TRUE(waitUntil([&] { return im.openCache() != nullptr; }));
    im.cacheMessages(
        "c", {imsdk::ImMessage(Json{{"clientMsgID", "s"}, {"status", 2}}),
              imsdk::ImMessage(Json{{"clientMsgID", "f"}, {"status", 3}}),
              imsdk::ImMessage(Json{{"clientMsgID", "p"}, {"status", 1}}),
              imsdk::ImMessage(
                  Json{{"clientMsgID", "burn"}, {"status", 2}, {"ex", burn::exWithBurn({}, 10)}}),
              imsdk::ImMessage(
                  Json{{"clientMsgID", "once"}, {"status", 2}, {"ex", burn::exWithOnce({})}})});
    const auto back = await(im.cachedMessages("c"));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].clientMsgID(), "s");
}

// A burned message's downloaded copies (here a voice clip fetched on arrival)
// leave the download cache with it, through Im's own burn manager.
TEST_F(ImTest, BurnedMessageTakesItsDownloadedMediaWithIt) {
    backend.server.replyJson("POST", "/biz/msgs/delete", Json::object());
    Im& im = bootWith({account("alice")});
    // The app's media hook, as start-up sets it.
    im.hooks.forgetDownloads = [](const QStringList& urls) { media::forgetDownloads(urls); };
    await(im.connect());
    settle();
    ASSERT_TRUE(waitUntil([&] { return im.burn().userID() == QString("alice"); }));
    const QString url = backend.base() + "/media/clip.m4a";
    const QString folder = media::urlFolder(media::downloadsRoot(), url);
    ASSERT_TRUE(QDir().mkpath(folder));
    writeFile(QDir(folder).filePath("clip.m4a"), "voice");
    const Json voice = {{"clientMsgID", "b1"},  {"status", 2},     {"sessionType", 1},
                        {"sendID", "bob"},      {"recvID", "alice"}, {"seq", 7},
                        {"ex", burn::exWithBurn({}, 5)},
                        {"soundElem", {{"sourceUrl", url.toStdString()}}}};
    ASSERT_TRUE(im.burn().start(voice));
    clock.clock.advance(4'000);
    EXPECT_TRUE(QDir(folder).exists()) << "not due yet";
    clock.clock.advance(1'500);
    EXPECT_TRUE(waitUntil([&] { return !im.burn().timers().contains("b1"); }));
    EXPECT_FALSE(QDir(folder).exists());
    EXPECT_EQ(backend.server.last().rawPath, "/biz/msgs/delete");
}

TEST_F(ImTest, SwitchFlushesThePendingConversationWrite) {
    Im& im = bootWith({account("alice"), account("bob")});
    await(im.connect());
    settle();
    im.conversations.set({imsdk::ImConversation(Json{{"conversationID", "x"}})});
    ASSERT_TRUE(await(im.switchAccount("bob")));
    const Json file = readFile(QDir(Im::documentsDir()).filePath(Im::cacheFileName("alice")));
    ASSERT_TRUE(file.is_object());
    EXPECT_EQ(file["conversations"][0]["conversationID"], "x");
}

}  // namespace
}  // namespace fenk::test
