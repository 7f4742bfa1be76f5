/*
 * Drives the voice playback through a fake audio player and a local back end that serves small
 * voice files. A toggle returns a task that spans download and playback, so the tests keep it,
 * wait until the player runs, end the playback by hand and then await the task. The player and the
 * playing message are static state of VoicePlayback, which the fixture sets up anew for each test.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "media/download_cache.h"
#include "media/voice_playback.h"
#include "support/await.h"
#include "support/backend_fixture.h"

namespace fenk::media {
namespace {

// Records what it was asked to play; a test ends a playback by hand.
class FakePlayer : public AudioPlayer {
public:
    QStringList played;
    QString loaded;
    bool running = false;
    void setSource(const QString& path) override {
        // The old playback must end before the generation moves on, so that its ended signal still
        // carries the old number and cannot be taken for the end of the new source.
        endRunning();
        loaded = path;
        nextGeneration();
    }
    void play() override {
        running = true;
        played << loaded;
    }
    void stop() override { endRunning(); }
    void complete() { endRunning(); }

private:
    void endRunning() {
        // Only a running playback reports its end, so a stop after completion sends no second
        // signal.
        if (running) emit ended(generation());
        running = false;
    }
};

struct PlaybackTest : ::testing::Test {
    FakePlayer* player = new FakePlayer;
    test::LocalBackend backend;
    PlaybackTest() {
        VoicePlayback::setPlayer(player);
        VoicePlayback::playing().set(std::nullopt);
    }
    ~PlaybackTest() override { VoicePlayback::setPlayer(nullptr); }
    QString voiceUrl(const QString& name) {
        const QString url = backend.base() + "/voice/" + name;
        // Removes what an earlier run downloaded, so each test fetches its voice again.
        QDir(urlFolder(downloadsRoot(), url)).removeRecursively();
        backend.server.onRaw("GET", "/voice/" + name, backend::raw::ranged("AMR" + name.toUtf8()));
        return url;
    }
};

TEST_F(PlaybackTest, PlaysDownloadedVoiceUntilItCompletes) {
    const QString url = voiceUrl("a.amr");
    auto run = VoicePlayback::toggle("m1", url);
    ASSERT_TRUE(test::waitUntil([&] { return player->running; }));
    EXPECT_EQ(VoicePlayback::playing().get(), QString("m1"));
    EXPECT_TRUE(player->loaded.endsWith("/voice.amr"));
    player->complete();
    test::await(std::move(run));
    EXPECT_EQ(VoicePlayback::playing().get(), std::nullopt);
}

TEST_F(PlaybackTest, TogglingTwiceBeforeTheDownloadEndsPlaysNothing) {
    const QString url = voiceUrl("b.amr");
    auto first = VoicePlayback::toggle("m1", url);
    // The second toggle of the same message takes the first back while its download is still under
    // way. Both tasks must finish, and the player is never started.
    auto second = VoicePlayback::toggle("m1", url);
    test::await(std::move(second));
    test::await(std::move(first));
    EXPECT_TRUE(player->played.isEmpty());
    EXPECT_EQ(VoicePlayback::playing().get(), std::nullopt);
}

TEST_F(PlaybackTest, StartingAnotherVoiceReplacesTheFirst) {
    auto a = VoicePlayback::toggle("A", voiceUrl("a.m4a"));
    ASSERT_TRUE(test::waitUntil([&] { return player->running; }));
    auto b = VoicePlayback::toggle("B", voiceUrl("b.m4a"));
    // B counts as playing at once, before its download is done, and the end of A's task must not
    // clear it.
    EXPECT_EQ(VoicePlayback::playing().get(), QString("B"));
    test::await(std::move(a));
    ASSERT_TRUE(test::waitUntil([&] { return player->played.size() == 2; }));
    EXPECT_EQ(VoicePlayback::playing().get(), QString("B"));
    player->complete();
    test::await(std::move(b));
    EXPECT_EQ(VoicePlayback::playing().get(), std::nullopt);
}

TEST_F(PlaybackTest, RefusedSourcesNeverPlay) {
    struct Case {
        const char* why;
        std::optional<QString> local;
        QString url;
        bool own;
    };
    const std::vector<Case> cases = {
        {"a foreign host", std::nullopt, backend.otherHostBase() + "/voice/x.amr", false},
        {"a peer's local path", QString("/home/me/.ssh/id"), "/home/me/.ssh/id", false},
        {"a peer's path given as the link", std::nullopt, "/etc/passwd", false},
    };
    for (const Case& c : cases) {
        test::await(VoicePlayback::toggleMessage("m", c.local, c.url, c.own));
        EXPECT_TRUE(player->played.isEmpty()) << c.why;
        EXPECT_EQ(VoicePlayback::playing().get(), std::nullopt) << c.why;
    }
    // The foreign link and both paths are turned down before any request is sent.
    EXPECT_EQ(backend.server.requestCount(), 0);

    // The user's own message plays its local file.
    auto own = VoicePlayback::toggleMessage("m", QString("/tmp/own.m4a"), "", true);
    ASSERT_TRUE(test::waitUntil([&] { return player->running; }));
    EXPECT_EQ(player->loaded, "/tmp/own.m4a");
    player->complete();
    test::await(std::move(own));
}

}  // namespace
}  // namespace fenk::media
