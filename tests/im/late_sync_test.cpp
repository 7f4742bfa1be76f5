// Late sync after connections and the prefetch rules.
#include "engine/app_lifecycle.h"
#include "im/session/prefetch.h"
#include "im_fixture.h"

namespace fenk::test {
namespace {

using prefetch::MediaItem;
using prefetch::MediaKind;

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

TEST(PrefetchLoop, FifteenNewestWithTheNewestLast) {
    std::vector<std::pair<QString, qint64>> entries;
    for (int i = 0; i < 20; ++i) entries.push_back({QString("c%1").arg(i), i == 7 ? 0 : 100 + i});
    std::vector<QString> saved;
    auto run = prefetch::prefetchRecent(
        entries,
        [](QString id) -> QCoro::Task<std::vector<imsdk::ImMessage>> {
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

TEST_F(ImTest, LateSyncAsksTheCoreAgainOnlyOnScreen) {
    Im& im = bootWith({account("alice")});
    await(im.connect());
    settle();
    AppLifecycle::I().overrideState(AppLifecycleState::Hidden);
    clock.clock.advance(13'000);
    settle();
    EXPECT_EQ(callCount("set_app_background_status"), 0);
    AppLifecycle::I().overrideState(AppLifecycleState::Resumed);
    stub().emitEvent("conn", 1, "");
    settle();
    clock.clock.advance(13'000);
    ASSERT_TRUE(waitUntil([&] { return callCount("set_app_background_status") == 1; }));
    AppLifecycle::I().overrideState(std::nullopt);
}

}  // namespace
}  // namespace fenk::test
