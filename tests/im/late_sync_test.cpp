// Late sync after connections and the prefetch rules.
#include "engine/app_lifecycle.h"
#include "im/session/prefetch.h"
#include "media/media_rules.h"
#include "im_fixture.h"
#include "media/download_cache.h"

#include <QFile>

namespace fenk::test {
namespace {

using prefetch::MediaItem;
using prefetch::MediaKind;

// The first wait would end at 11,000 ms; the one restarted at 5,000 ms ends at 16,000. The clock
// stops at 15,999 with no run, which shows that the first wait was dropped and not merely followed
// by a second, and the next millisecond brings the single run.
TEST(LateSyncTimer, ARestartedWaitFiresOnceAfterTheLastConnection) {
    ScopedFakeClock clock;
    int runs = 0;
    LateSync late(
        [&]() -> QCoro::Task<> {
            ++runs;
            co_return;
        },
        [] { return qint64(11'000); });
    late.connected();
    clock.clock.advance(5'000);
    late.connected();  // a reconnect restarts the wait
    clock.clock.advance(10'999);
    EXPECT_EQ(runs, 0);
    clock.clock.advance(1);
    EXPECT_EQ(runs, 1);
    late.connected();
    late.cancel();
    clock.clock.advance(20'000);
    EXPECT_EQ(runs, 1);
    // The default delay may differ from call to call, so its range is checked over 50 calls.
    // LateSyncAsksTheCoreAgainOnlyOnScreen leans on the upper bound.
    for (int i = 0; i < 50; ++i) {
        const qint64 d = LateSync::defaultDelay();
        EXPECT_GE(d, 10'000);
        EXPECT_LE(d, 12'999);
    }
}

std::optional<QString> ownHost(const QString& url) {
    if (!url.startsWith("https://api.test/")) return std::nullopt;
    return url;
}

TEST(PrefetchMedia, VoiceUpToThreeMebibytesAndPicturesByTheBestUrl) {
    using imsdk::ImMessage;
    // 3,145,728 bytes is exactly 3 * 1,024 * 1,024 and is taken; one byte more is not. Of several
    // picture links the snapshot wins over the big picture, and the big picture over the source. A
    // link the host check turns down is dropped, and what is left keeps the order of the list.
    const std::vector<ImMessage> list = {
        ImMessage(
            Json{{"soundElem", {{"sourceUrl", "https://api.test/v1"}, {"dataSize", 3'145'728}}}}),
        ImMessage(
            Json{{"soundElem", {{"sourceUrl", "https://api.test/v2"}, {"dataSize", 3'145'729}}}}),
        ImMessage(Json{{"soundElem", {{"sourceUrl", "https://evil.test/v3"}}}}),
        ImMessage(Json{{"pictureElem",
                        {{"bigPicture", {{"url", "https://api.test/big"}}},
                         {"sourcePicture", {{"url", "https://api.test/src"}}}}}}),
        ImMessage(Json{{"pictureElem",
                        {{"snapshotPicture", {{"url", "https://api.test/snap"}}},
                         {"bigPicture", {{"url", "https://api.test/big2"}}}}}}),
        ImMessage(Json{{"pictureElem", {{"snapshotPicture", {{"url", "https://other.test/p"}}}}}}),
    };
    const auto items = prefetch::mediaToWarm(list, ownHost);
    EXPECT_EQ(items, (std::vector<MediaItem>{{MediaKind::voice, "https://api.test/v1"},
                                             {MediaKind::image, "https://api.test/big"},
                                             {MediaKind::image, "https://api.test/snap"}}));
    EXPECT_TRUE(prefetch::mediaToWarm(list, {}).empty()) << "no host check, no download";
}

// Of c0 to c19 the 15 newest are c19 down to c4 without c7, whose time 0 puts it last of all. They
// are worked through from the oldest chosen to the newest, so c4 is saved first and c19 last.
TEST(PrefetchLoop, FifteenNewestWithTheNewestLast) {
    std::vector<std::pair<QString, qint64>> entries;
    for (int i = 0; i < 20; ++i) entries.push_back({QString("c%1").arg(i), i == 7 ? 0 : 100 + i});
    std::vector<QString> saved;
    auto run = prefetch::prefetchRecent(
        entries,
        [](QString id) -> QCoro::Task<std::vector<imsdk::ImMessage>> {
            // The co_return below makes this a coroutine, so the error is kept in the task and
            // comes out where the task is awaited. It costs c10 alone: the other 14 are still
            // saved.
            if (id == "c10") throw std::runtime_error("history failed");
            co_return std::vector<imsdk::ImMessage>{};
        },
        [&](QString id, std::vector<imsdk::ImMessage>) { saved.push_back(id); },
        [](MediaItem) -> QCoro::Task<> { co_return; }, ownHost);
    await(std::move(run));
    ASSERT_EQ(saved.size(), 14u) << "15 chosen, one failed";
    EXPECT_EQ(saved.front(), "c4") << "c7 has no time: it counts as 0";
    EXPECT_EQ(saved.back(), "c19");
}

// The waits run on the fake clock while the core answers in real time, so the reload has to be
// through before the clock moves. A step made too early would pass before the 3 s wait is set, and
// the prefetch would not come.
TEST_F(ImTest, PrefetchAfterSyncAtMostEveryTenMinutes) {
    Im& im = bootWith({account("alice")});
    await(im.connect());
    settle();
    stub().seed({{"conversations",
                  {{{"conversationID", "si_alice_bob"},
                    {"userID", "bob"},
                    {"conversationType", 1},
                    {"latestMsgSendTime", 5}}}}});
    stub().emitEvent("conversation", 26, "{}");  // a sync finished: reload, prefetch in 3 s
    ASSERT_TRUE(waitUntil([&] { return im.conversations.get().size() == 1; }));
    const int before = callCount("get_advanced_history_message_list");
    clock.clock.advance(3'000);
    ASSERT_TRUE(waitUntil([&] { return callCount("get_advanced_history_message_list") > before; }));
    // The 10 minutes count from about here. The next sync comes after 9 min and starts nothing;
    // the third comes after 9 min + 3 s + 2 min = 11 min 3 s and is let through.
    const int first = callCount("get_advanced_history_message_list");
    // A sync 9 minutes later starts none; one at 11 minutes does.
    clock.clock.advance(9 * 60'000);
    stub().emitEvent("conversation", 26, "{}");
    settle();
    clock.clock.advance(3'000);
    settle();
    EXPECT_EQ(callCount("get_advanced_history_message_list"), first);
    clock.clock.advance(2 * 60'000);
    const int counts = callCount("get_total_unread_msg_count");
    stub().emitEvent("conversation", 26, "{}");
    // The reload ends with the unread count; the prefetch is asked for right after.
    ASSERT_TRUE(waitUntil([&] { return callCount("get_total_unread_msg_count") > counts; }));
    settle();
    clock.clock.advance(3'000);
    ASSERT_TRUE(waitUntil([&] { return callCount("get_advanced_history_message_list") > first; }));
}

// A chat of bob's with media on the back end: a voice clip, a picture, a clip
// too big to fetch ahead and a picture on another host.
class ImMediaTest : public ImTest {
protected:
    void SetUp() override {
        ImTest::SetUp();
        backend.server.reply("GET", "/media/clip.ogg", backend::HttpReply::text(clip));
        backend.server.reply("GET", "/media/photo.jpg", backend::HttpReply::text(photo));
        backend.server.reply("GET", "/media/big.m4a", backend::HttpReply::text(clip));
        backend.server.reply("GET", "/media/foreign.jpg", backend::HttpReply::text(photo));
        // A file left by an earlier test would satisfy the waits for a download before anything
        // was fetched, so both cache folders are removed first.
        for (const QString& url : {clipUrl(), photoUrl()})
            QDir(media::urlFolder(media::downloadsRoot(), url)).removeRecursively();
    }
    QString clipUrl() const { return backend.base() + "/media/clip.ogg"; }
    QString photoUrl() const { return backend.base() + "/media/photo.jpg"; }
    static QString cached(const QString& url, const QString& name) {
        return QDir(media::urlFolder(media::downloadsRoot(), url)).filePath(name);
    }
    // The size is only what the message claims. The prefetch goes by that claim, so big.m4a can be
    // too big at 3,145,729 while its body on the server is the same 2,048 bytes as the clip.
    Json voice(const QString& url, qint64 bytes, int seq) const {
        return {{"clientMsgID", "voice-" + std::to_string(seq)},
                {"sendID", "bob"},
                {"recvID", "alice"},
                {"sessionType", 1},
                {"contentType", 103},
                {"status", 2},
                {"seq", seq},
                {"soundElem", {{"sourceUrl", url.toStdString()}, {"dataSize", bytes}}}};
    }
    Json picture(const QString& url, int seq) const {
        return {{"clientMsgID", "picture-" + std::to_string(seq)},
                {"sendID", "bob"},
                {"recvID", "alice"},
                {"sessionType", 1},
                {"contentType", 102},
                {"status", 2},
                {"seq", seq},
                {"pictureElem", {{"snapshotPicture", {{"url", url.toStdString()}}}}}};
    }
    Json bobsChat() const {
        return Json::array({voice(clipUrl(), clip.size(), 1), picture(photoUrl(), 2),
                            voice(backend.base() + "/media/big.m4a", 3'145'729, 3),
                            picture(backend.otherHostBase() + "/media/foreign.jpg", 4)});
    }
    bool requested(const QByteArray& path) const {
        const auto& all = backend.server.requests();
        return std::any_of(all.begin(), all.end(), [&](const auto& r) { return r.rawPath == path; });
    }
    // A file that can't be opened reads as empty, which matches neither body, so a missing
    // download fails the comparison.
    static QByteArray contentOf(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    const QByteArray clip = QByteArray(2048, 'v');
    const QByteArray photo = QByteArray(4096, 'p');
};

TEST_F(ImMediaTest, PrefetchCachesRecentChatsAndFetchesTheirMediaAhead) {
    Im& im = bootWith({account("alice")});
    // The app's media hooks, as start-up sets them.
    im.hooks.safeMediaUrl = [](const QString& link) { return media::safeMediaUrl(link); };
    // The file names must be the ones the checks look for: the clip ends up as voice.ogg, a
    // picture as image.
    im.hooks.warmMedia = [](const QString& url, bool voice) -> QCoro::Task<> {
        auto downloading = media::cachedDownload(url, voice ? media::voiceFileName(url) : QStringLiteral("image"));
        co_await std::move(downloading);
    };
    await(im.connect());
    settle();
    stub().seed({{"conversations",
                  {{{"conversationID", "si_alice_bob"}, {"userID", "bob"}, {"latestMsgSendTime", 5}}}},
                 {"messages", bobsChat()}});
    stub().emitEvent("conversation", 26, "{}");  // a sync finished
    ASSERT_TRUE(waitUntil([&] { return im.conversations.get().size() == 1; }));
    // The list can have its entry before the reload is over. The 3 s start only after that, so the
    // rest has to arrive before the clock moves.
    settle();
    clock.clock.advance(3'000);
    ASSERT_TRUE(waitUntil([&] {
        return QFile::exists(cached(clipUrl(), "voice.ogg")) &&
               QFile::exists(cached(photoUrl(), "image"));
    })) << "the voice clip and the picture are fetched ahead";
    // Both files exist, but other requests may still be on their way. The checks for unwanted ones
    // below prove something only when all have ended.
    drain();
    EXPECT_EQ(contentOf(cached(clipUrl(), "voice.ogg")), clip);
    EXPECT_EQ(contentOf(cached(photoUrl(), "image")), photo);
    EXPECT_FALSE(requested("/media/big.m4a")) << "voice clips above 3 MiB wait for playback";
    EXPECT_FALSE(requested("/media/foreign.jpg")) << "links to other hosts are never fetched";
    const auto history = stub().calls("get_advanced_history_message_list");
    ASSERT_FALSE(history.empty());
    const Json& request = history.back()["args"]["request"];
    const Json asked = request.is_string() ? Json::parse(request.get<std::string>()) : request;
    EXPECT_EQ(asked["conversationID"], "si_alice_bob");
    EXPECT_EQ(asked["count"], 40);
    // All four messages are kept, including the two whose media was not fetched: the limits apply
    // to downloads and not to the message cache.
    const auto kept = await(im.cachedMessages("si_alice_bob"));
    ASSERT_EQ(kept.size(), 4u) << "the chat opens from the cache";
    EXPECT_EQ(kept.front().clientMsgID(), "voice-1");
}

TEST_F(ImMediaTest, ReceivedVoiceClipIsFetchedAtOncePicturesAreNot) {
    Im& im = bootWith({account("alice")});
    // The app's media hooks, as start-up sets them.
    im.hooks.safeMediaUrl = [](const QString& link) { return media::safeMediaUrl(link); };
    im.hooks.warmMedia = [](const QString& url, bool voice) -> QCoro::Task<> {
        auto downloading = media::cachedDownload(url, voice ? media::voiceFileName(url) : QStringLiteral("image"));
        co_await std::move(downloading);
    };
    await(im.connect());
    settle();
    // The clock is not moved in this test, so the clip can't come from the delayed prefetch: it is
    // fetched on arrival. The picture goes in first and gets its turn before the clip is waited
    // for.
    stub().receive(picture(photoUrl(), 0));
    stub().receive(voice(clipUrl(), clip.size(), 0));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(cached(clipUrl(), "voice.ogg")); }));
    drain();
    EXPECT_EQ(contentOf(cached(clipUrl(), "voice.ogg")), clip);
    EXPECT_FALSE(requested("/media/photo.jpg"));
    EXPECT_TRUE(im.signedIn.get());
}

TEST_F(ImMediaTest, PrefetchRunningAtASwitchStopsWorkingForTheOldAccount) {
    Im& im = bootWith({account("alice"), account("bob")});
    await(im.connect());
    settle();
    stub().seed({{"conversations",
                  {{{"conversationID", "si_alice_bob"}, {"userID", "bob"}, {"latestMsgSendTime", 5}}}}});
    // alice's history answers only once bob is the active account.
    stub().script("get_advanced_history_message_list",
                  {{"hold", true},
                   {"data", {{"messageList", bobsChat()}, {"isEnd", true}, {"lastMinSeq", 1}}}});
    stub().emitEvent("conversation", 26, "{}");
    ASSERT_TRUE(waitUntil([&] { return im.conversations.get().size() == 1; }));
    settle();
    const int before = callCount("get_advanced_history_message_list");
    clock.clock.advance(3'000);
    // The held request has to be out while alice is still active. If the switch came first, no
    // prefetch would be running and the test would show nothing.
    ASSERT_TRUE(waitUntil([&] { return callCount("get_advanced_history_message_list") > before; }));
    ASSERT_TRUE(await(im.switchAccount("bob")));
    stub().release("get_advanced_history_message_list");
    drain();
    // The lookup uses the very id alice's prefetch asked for, but in the cache of the account now
    // active, so messages saved after the switch would turn up here.
    EXPECT_TRUE(await(im.cachedMessages("si_alice_bob")).empty())
        << "alice's messages never reach bob's cache";
    EXPECT_FALSE(requested("/media/clip.ogg"));
    EXPECT_FALSE(requested("/media/photo.jpg"));
}

TEST_F(ImTest, LateSyncAsksTheCoreAgainOnlyOnScreen) {
    Im& im = bootWith({account("alice")});
    await(im.connect());
    settle();
    AppLifecycle::I().overrideState(AppLifecycleState::Hidden);
    // The default delay is at most 12,999 ms, so 13,000 ms outlasts it whatever its length. While
    // hidden the wait runs out without a call; back on screen, a new connection event starts the
    // next one.
    clock.clock.advance(13'000);
    settle();
    EXPECT_EQ(callCount("set_app_background_status"), 0);
    AppLifecycle::I().overrideState(AppLifecycleState::Resumed);
    stub().emitEvent("conn", 1, "");
    settle();
    clock.clock.advance(13'000);
    ASSERT_TRUE(waitUntil([&] { return callCount("set_app_background_status") == 1; }));
    AppLifecycle::I().overrideState(std::nullopt);
    // A missing field becomes null here, which is not equal to 0, so the check fails instead of
    // reading a key that is not there.
    const Json args = stub().calls("set_app_background_status")[0]["args"];
    EXPECT_EQ(args.value("isBackground", Json()), 0) << "the app reports itself in the foreground";
}

}  // namespace
}  // namespace fenk::test
