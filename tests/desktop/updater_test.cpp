/*
 * Takes the updater from version and manifest rules to whole downloads against a local HTTP
 * server. The fixture redirects the update origin, the current version, the installer start and
 * the process exit, so a finished update is recorded instead of carried out. A download fills a
 * .part file, checks its digest, then starts the installer and exits; a failure comes back as text
 * and is also posted as a crash log. Waiting runs on a fake clock, while the network traffic is
 * real.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "desktop/updater.h"
#include "engine/fake_clock.h"
#include "services/i18n.h"
#include "support/await.h"
#include "support/backend_fixture.h"

namespace fenk {
namespace {

TEST(Updater, VersionComparison) {
    struct Case {
        const char* a;
        const char* b;
        bool newer;
    };
    // Parts compare as numbers, not as text, so 1.10 is above 1.9. Missing parts count as zero:
    // 1.2 and 1.2.0 are equal, and an empty version is below 0.1.
    const std::vector<Case> cases = {
        {"1.10", "1.9", true},      {"1.9", "1.10", false}, {"1.2", "1.2.0", false},
        {"1.2.0", "1.2", false},    {"2.0", "2", false},    {"1.2.3-beta2", "1.2.31", true},
        {"", "0.0.1", false},       {"", "", false},        {"0.1", "", true},
        {"3.0.0", "2.99.99", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(version::isNewer(c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

// A parse failure is recorded but does not stop the test; the empty manifest lets the remaining
// checks run.
UpdateManifest manifestOf(const char* json) {
    auto m = UpdateManifest::parse(json);
    EXPECT_TRUE(m.has_value()) << json;
    return m.value_or(UpdateManifest{});
}

TEST(Updater, ManifestParsingAndOfferRules) {
    const char* asset = R"("url":"https://u.example/a.exe","sha256":"AB")";
    // A known field of the wrong type rejects the whole manifest, not just that field.
    EXPECT_FALSE(UpdateManifest::parse(R"({"version":"2.0","notes":5})"));
    EXPECT_FALSE(UpdateManifest::parse(R"({"version":2})"));
    EXPECT_FALSE(UpdateManifest::parse(R"({"version":"2.0","size":"big"})"));
    EXPECT_FALSE(UpdateManifest::parse("[]"));
    // Here the manifest itself parses; only its asset is left out.
    EXPECT_FALSE(
        manifestOf(R"({"version":"2.0","url":"http://u.example/a.exe","sha256":"x"})").asset)
        << "plain http is no download address";
    const auto withAbis = manifestOf(
        (std::string(R"({"version":"2.0",)") + asset +
         R"(,"size":12.9,"abis":{"arm64":{"url":"https://u.example/arm.exe","sha256":"c"},"bad":5}})")
            .c_str());
    // A fractional size is cut, not rounded: 12.9 becomes 12.
    EXPECT_EQ(withAbis.asset->size, 12);
    EXPECT_EQ(withAbis.assetFor({"arm64"})->url, "https://u.example/arm.exe");
    // The entry for "bad" is not an object and x86 is not listed, so the general asset is used.
    EXPECT_EQ(withAbis.assetFor({"bad", "x86"})->url, "https://u.example/a.exe");

    struct Case {
        const char* name;
        const char* manifest;
        bool manual;
        const char* skipped;
        bool offered, mandatory;
    };
    // The current version is 1.5.0 throughout. An update is mandatory when it is newer and either
    // force is the boolean true or minVersion lies above the current version; it is then offered
    // even if skipped. A manual check also ignores the skip, but does not make the update
    // mandatory.
    const std::vector<Case> cases = {
        {"same version, forced", R"({"version":"1.5.0","force":true})", false, "", false, false},
        {"newer", R"({"version":"1.6"})", false, "", true, false},
        {"newer but skipped", R"({"version":"1.6"})", false, "1.6", false, false},
        {"skipped, manual check", R"({"version":"1.6"})", true, "1.6", true, false},
        {"forced and skipped", R"({"version":"1.6","force":true})", false, "1.6", true, true},
        {"force not true", R"({"version":"1.6","force":"yes"})", false, "", true, false},
        {"minVersion equal to current", R"({"version":"1.6","minVersion":"1.5.0"})", false, "",
         true, false},
        {"minVersion above current", R"({"version":"1.6","minVersion":"1.5.1"})", false, "1.6",
         true, true},
    };
    for (const Case& c : cases) {
        const UpdateManifest m = manifestOf(c.manifest);
        EXPECT_EQ(update_manifest::shouldOffer(m, "1.5.0", c.manual, c.skipped), c.offered)
            << c.name;
        EXPECT_EQ(m.mustUpdate("1.5.0"), c.mandatory) << c.name;
    }
}

TEST(Updater, FetchTakesTheFirstManifestAndRaisesOnlyWhenEveryFetchFailed) {
    // "fail" throws, "junk" answers with text that is no manifest, and any other address gives
    // version 9.
    auto fetch = [](QString address) -> QCoro::Task<std::optional<QString>> {
        if (address == "fail") throw std::runtime_error("down");
        if (address == "junk") co_return QString("not json");
        co_return QString(R"({"version":"9"})");
    };
    EXPECT_EQ(test::await(updater::fetchUpdateManifest({"fail", "junk", "ok"}, fetch))->version,
              "9");
    // The junk answer counts as a fetch that worked, so the result is empty and the error from
    // "fail" is not raised.
    EXPECT_FALSE(test::await(updater::fetchUpdateManifest({"fail", "junk"}, fetch)));
    EXPECT_THROW(test::await(updater::fetchUpdateManifest({"fail", "fail"}, fetch)),
                 std::runtime_error);
}

class UpdaterDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("FENK_PROFILE_DIR", profile.path().toUtf8());
        Updater::setUpdateOrigin(QUrl(backend.base()));
        Updater::setCurrentVersionForTests("1.0.0");
        // An empty optional reports no error, so the updater goes on to exitProcess.
        Updater::startInstaller = [this](const QString& program, const QStringList& args) {
            started.push_back(program + " " + args.join(' '));
            return std::optional<QString>();
        };
        Updater::exitProcess = [this] { ++exits; };
        // Failed downloads post their log here, so the reply must be ready before any test runs.
        backend.server.reply("POST", "/biz/diag/crash", backend::HttpReply::empty(204));
    }
    void TearDown() override {
        Updater::setUpdateOrigin(std::nullopt);
        Updater::setCurrentVersionForTests(std::nullopt);
        // Both hooks capture this fixture and are static, so they must not stay set after it is
        // gone.
        Updater::startInstaller = nullptr;
        Updater::exitProcess = nullptr;
        qputenv("FENK_PROFILE_DIR", savedProfile);
    }
    // Without sha the update carries the true digest of content; passing one lets a test force a
    // mismatch.
    AvailableUpdate updateFor(const QByteArray& content, const QString& sha = {}) {
        const QString digest =
            sha.isEmpty() ? QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()
                          : sha;
        UpdateManifest m;
        m.version = "2.0.0";
        UpdateAsset a{backend.base() + "/dl/app.bin", digest, content.size()};
        return {m, a, "1.0.0"};
    }
    QStringList crashLogs() const {
        QStringList logs;
        for (const auto& r : backend.server.requests())
            if (r.path() == "/biz/diag/crash")
                logs << qstr(Json::parse(r.body.toStdString())["log"]);
        return logs;
    }
    // Runs the download, advancing the fake clock while it waits.
    QString run(const AvailableUpdate& update) {
        std::optional<QString> result;
        // The update is taken by value so that the coroutine keeps its own copy across waits.
        auto drive = [](AvailableUpdate u, std::optional<QString>* out) -> QCoro::Task<> {
            auto task = Updater::downloadAndInstall(u, [](double) {});
            *out = co_await task;
        };
        auto task = drive(update, &result);
        // Each round gives real network traffic a short time and then moves the fake clock by one
        // second, so retry pauses and stall limits pass quickly. After 400 rounds, or 400
        // simulated seconds, the run counts as unfinished.
        for (int i = 0; i < 400 && !result; ++i) {
            test::waitUntil([&] { return result.has_value(); }, 20);
            if (!result) fake.clock.advance(1'000);
        }
        EXPECT_TRUE(result.has_value());
        // An empty string means success, so an unfinished run needs a text of its own.
        return result.value_or("<unfinished>");
    }

    // Read while the fixture is constructed, before SetUp overwrites the variable.
    QByteArray savedProfile = qgetenv("FENK_PROFILE_DIR");
    QTemporaryDir profile;
    ScopedFakeClock fake;
    test::LocalBackend backend;
    std::vector<QString> started;
    int exits = 0;
};

TEST_F(UpdaterDownloadTest, VerifiedDownloadStartsTheInstallerSilently) {
    const QByteArray content(300'000, 'z');
    backend.server.onRaw("GET", "/dl/app.bin", backend::raw::ranged(content));
    EXPECT_EQ(run(updateFor(content)), "");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], Updater::installerPath("2.0.0") +
                              " /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS");
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(QFile::exists(Updater::installerPath("2.0.0") + ".part"));
}

TEST_F(UpdaterDownloadTest, WrongDigestRemovesThePartialFile) {
    const QByteArray content("installer bytes");
    backend.server.onRaw("GET", "/dl/app.bin", backend::raw::ranged(content));
    // The digest has the right length but does not match, so the download completes and fails only
    // at the check.
    EXPECT_EQ(run(updateFor(content, QString(64, 'a'))), i18n::t("app.updater.shaMismatch"));
    EXPECT_FALSE(QFile::exists(Updater::installerPath("2.0.0") + ".part"));
    EXPECT_TRUE(started.empty());
    // The log is posted apart from the returned result and may reach the server later.
    EXPECT_TRUE(test::waitUntil([&] { return !crashLogs().isEmpty(); }));
    EXPECT_EQ(crashLogs(), QStringList{"update 2.0.0: sha256 mismatch"});
}

TEST_F(UpdaterDownloadTest, RangeNotSatisfiableRestartsFromZero) {
    const QByteArray content("0123456789");
    // The file left over is 20 bytes long and the content only 10, so the first request asks for
    // bytes=20- and cannot be served. The updater then has to drop the old bytes, or the digest
    // would not match.
    QFile part(Updater::installerPath("2.0.0") + ".part");
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    part.write("xxxxxxxxxxxxxxxxxxxx");  // longer than the content: the resume gets 416
    part.close();
    auto update = updateFor(content);
    update.asset.size = 0;  // size unknown, so the long part file is not taken as complete
    backend.server.onRaw("GET", "/dl/app.bin", backend::raw::ranged(content));
    EXPECT_EQ(run(update), "");
    ASSERT_GE(backend.server.requestCount(), 2);
    EXPECT_EQ(backend.server.requests()[0].header("Range"), "bytes=20-");
    EXPECT_EQ(started.size(), 1u);
}

TEST_F(UpdaterDownloadTest, EarlierVerifiedInstallerIsReusedWithoutARequest) {
    // Written under the final name, not as .part; its digest matches, so it is started as it is.
    const QByteArray content("ready installer");
    QFile f(Updater::installerPath("2.0.0"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    EXPECT_EQ(run(updateFor(content)), "");
    EXPECT_EQ(backend.server.requestCount(), 0);
    EXPECT_EQ(started.size(), 1u);
}

TEST_F(UpdaterDownloadTest, StalledDownloadResumesWhereItStopped) {
    // The halves differ, so a file joined at the wrong place would fail the digest check.
    const QByteArray content = QByteArray(50'000, 'a') + QByteArray(50'000, 'b');
    int calls = 0;
    auto ranged = backend::raw::ranged(content);
    // Announces 100,000 bytes but sends 50,000 and then goes quiet. Only the first connection gets
    // this; the next is served by ranged.
    auto stalled = backend::raw::stallAfter(
        200, {{"Content-Length", QByteArray::number(content.size())}}, content.left(50'000));
    backend.server.onRaw("GET", "/dl/app.bin",
                         [&](backend::RawConnection& c) { (++calls == 1 ? stalled : ranged)(c); });
    EXPECT_EQ(run(updateFor(content)), "");
    ASSERT_EQ(calls, 2);
    EXPECT_EQ(backend.server.requests()[1].header("Range"), "bytes=50000-");
    EXPECT_EQ(started.size(), 1u);
}

TEST_F(UpdaterDownloadTest, RepeatedServerErrorsEndWithTheStatus) {
    backend.server.reply("GET", "/dl/app.bin", backend::HttpReply::text("busy", 503));
    EXPECT_EQ(run(updateFor("x")), i18n::t("app.updater.badResponse", {{"code", 503}}));
    EXPECT_TRUE(test::waitUntil([&] { return !crashLogs().isEmpty(); }));
    // Crash posts reach the same server, so they are subtracted to leave the three download
    // attempts.
    EXPECT_EQ(backend.server.requestCount() - crashLogs().size(), 3);
    EXPECT_EQ(crashLogs(), QStringList{"update 2.0.0: download: HTTP 503"});
}

TEST_F(UpdaterDownloadTest, CheckOffersANewerBuildFromTheManifest) {
    const QString manifest =
        QString(R"({"version":"2.0.0","url":"%1/dl/app.bin","sha256":"ab"})").arg(backend.base());
    backend.server.reply("GET", "/linux/latest.json", backend::HttpReply::text(manifest.toUtf8()));
    const auto offer = test::await(Updater::check());
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->asset.url, backend.base() + "/dl/app.bin");
    EXPECT_EQ(backend.server.last().header("Cache-Control"), "no-cache");
    // The arguments are the manual flag and the skipped version: an automatic check respects the
    // skip, a manual one offers the update anyway.
    EXPECT_FALSE(test::await(Updater::check(false, "2.0.0")));
    EXPECT_TRUE(test::await(Updater::check(true, "2.0.0")));
}

TEST_F(UpdaterDownloadTest, ManifestThatNeverAnswersFailsTheCheckAfterEightSeconds) {
    backend.server.onRaw("GET", "/linux/latest.json", backend::raw::stall());
    bool done = false, failed = false;
    // The captures live in the lambda object, not in the coroutine, so run has to stay in scope
    // until the coroutine ends.
    auto run = [&]() -> QCoro::Task<> {
        try {
            QCoro::Task<std::optional<AvailableUpdate>> checking = Updater::check();
            co_await std::move(checking);
        } catch (...) {
            failed = true;
        }
        done = true;
    };
    auto task = run();
    // The request must be on its way before the clock moves, or the time could pass before the
    // timeout has started.
    ASSERT_TRUE(test::waitUntil([&] { return backend.server.requestCount() == 1; }));
    test::processEvents();
    // Stops 1 ms short of the limit; the single millisecond further down completes 8,000.
    fake.clock.advance(7'999);
    test::processEvents();
    EXPECT_FALSE(done);
    fake.clock.advance(1);
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_TRUE(failed);
}

}  // namespace
}  // namespace fenk
