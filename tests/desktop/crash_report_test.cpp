/*
 * Checks how crashes and uncaught errors are reported: naming the functions in a native crash log,
 * sending the log left by the previous run, and limiting how many errors of one run are sent. The
 * fixture points the profile folder at a temporary directory, writes a pending report there and
 * lets sendPendingCrash post it to a local server. The file may go only once the server has
 * accepted it, so a failed upload can be tried again later. Checks on runnable files and on-screen
 * states stand between these.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#if defined(__linux__)
#include <dlfcn.h>
#endif

#include "desktop/crash_report.h"
#include "support/await.h"
#include "support/backend_fixture.h"
#include "util/json.h"
#include "util/platform_checks.h"

namespace fenk {
namespace {

class CrashReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This must come before runnerDataFolder() is asked for, or the folder would be made in
        // the real profile.
        qputenv("FENK_PROFILE_DIR", profile.path().toUtf8());
        QDir().mkpath(crash_report::runnerDataFolder());
    }
    void TearDown() override { qputenv("FENK_PROFILE_DIR", savedProfile); }
    QString pending() const {
        return QDir(crash_report::runnerDataFolder()).filePath("pending-crash.txt");
    }
    // Opening for writing empties an existing file, and the text reaches the disk when f is closed
    // at the end of the function.
    void writePending(const QString& text) {
        QFile f(pending());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    // Read while the fixture is being constructed, hence before SetUp overwrites the variable.
    QByteArray savedProfile = qgetenv("FENK_PROFILE_DIR");
    QTemporaryDir profile;
};

#if defined(__linux__)
// The runner writes frames as module and offset; the report names the
// function where a module loaded here exports it, and leaves the rest.
TEST(CrashSymbols, FramesInLoadedModulesGetTheirFunction) {
    // Asks the loader which module holds qVersion and where it is loaded. The test can then build
    // a frame that is valid in this process, whatever the address.
    Dl_info qt{};
    ASSERT_TRUE(dladdr(reinterpret_cast<void*>(&qVersion), &qt));
    const QString module = QFileInfo(QString::fromUtf8(qt.dli_fname)).fileName();
    // Points 2 bytes into the function, counted from the module's base, so the report has to find
    // the symbol that covers the address and print the rest as +0x2.
    const auto offset = reinterpret_cast<std::uintptr_t>(&qVersion) + 2 - std::uintptr_t(qt.dli_fbase);
    const QString at = module + "+0x" + QString::number(qulonglong(offset), 16);
    const QString log = "signal 11 at " + at + "\n  " + at + "\n  " + at + " (scanned)\n" +
                        "  nowhere.so+0x1234\n  ?+0x10\n--- stderr ---\nplain+0x12 text\n";
    const QStringList lines = crash_report::symbolizeFrames(log).split('\n');
    // Seven lines, each ending in a newline, split into eight parts, the last of them empty.
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], "signal 11 at " + at + " (qVersion+0x2)");
    EXPECT_EQ(lines[1], "  " + at + " (qVersion+0x2)");
    // The name is added at the end of the line, so the runner's own "(scanned)" mark stays where
    // it was.
    EXPECT_EQ(lines[2], "  " + at + " (scanned) (qVersion+0x2)");
    EXPECT_EQ(lines[3], "  nowhere.so+0x1234") << "a module not loaded here";
    EXPECT_EQ(lines[4], "  ?+0x10");
    EXPECT_EQ(lines[6], "plain+0x12 text") << "not a frame line";
}
#endif

TEST_F(CrashReportTest, PendingReportIsSentAsItsTailAndDeletedAfterA2xx) {
    test::LocalBackend backend;
    backend.server.reply("POST", "/biz/diag/crash", backend::HttpReply::empty(204));
    // 100,000 characters, of which the last 60,000 are b. A tail of exactly that length holds no
    // a, so being off by one at the cut would show.
    QString log = QString(40'000, 'a') + QString(60'000, 'b');
    writePending(log);
    test::await(crash_report::sendPendingCrash());

    ASSERT_EQ(backend.server.requestCount(), 1);
    const auto& req = backend.server.last();
    const Json body = Json::parse(req.body.toStdString());
    EXPECT_EQ(body["kind"], "native");
    EXPECT_EQ(body["log"].get<std::string>(), std::string(60'000, 'b'));
    EXPECT_TRUE(body.contains("version") && body.contains("device") && body.contains("android"));
    EXPECT_TRUE(req.header("Authorization").isEmpty()) << "no bearer token on crash reports";
    EXPECT_FALSE(QFile::exists(pending()));
}

TEST_F(CrashReportTest, FailedUploadKeepsTheFile) {
    // A refusal with 404 keeps the report just like a server error does.
    for (int status : {500, 404}) {
        test::LocalBackend backend;
        backend.server.reply("POST", "/biz/diag/crash", backend::HttpReply::text("no", status));
        writePending("boom");
        // The await returns normally although the upload failed: sendPendingCrash keeps the
        // failure to itself, whereas sendDesktopReport below passes it on to its caller.
        test::await(crash_report::sendPendingCrash());
        EXPECT_TRUE(QFile::exists(pending())) << status;
    }
    {
        test::LocalBackend backend;  // nothing listens here once it is gone
        backend.server.close();
        test::await(crash_report::sendPendingCrash());
        EXPECT_TRUE(QFile::exists(pending()));
    }
    EXPECT_THROW(test::await(crash_report::sendDesktopReport("app", "x")), std::exception);
}

TEST_F(CrashReportTest, CleanExitDeletesTheRunFlag) {
    const QString flag = QDir(crash_report::runnerDataFolder()).filePath("run.flag");
    QFile f(flag);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    crash_report::markCleanExit();
    EXPECT_FALSE(QFile::exists(flag));
    // The flag is already gone, so this second call must do nothing and not fail.
    crash_report::markCleanExit();  // a missing file is fine
}

TEST(CrashReport, TailCutsOnACharacterBoundary) {
    const QString emoji = QString::fromUtf8("😀");  // two UTF-16 units
    // The text has 1 + 2 + 3 = 6 units. A tail of 4 would start on the second half of the emoji,
    // so it shrinks to the 3 letters; a tail of 5 takes the emoji whole.
    const QString text = "x" + emoji + "abc";
    EXPECT_EQ(crash_report::tailOf(text, 4), "abc") << "half a surrogate pair is dropped";
    EXPECT_EQ(crash_report::tailOf(text, 5), emoji + "abc");
    EXPECT_EQ(crash_report::tailOf("short", 10), "short");
}

TEST(PlatformChecks, RunnableFilesAndOnScreen) {
    struct Case {
        const char* path;
        bool runnable;
    };
    // The name alone decides here. The last extension counts, in any case, so report.pdf.exe is
    // runnable; trailing dots and spaces are skipped, as Windows drops them; and an extension on a
    // folder, as in dir.exe/notes.txt, means nothing.
    const std::vector<Case> cases = {
        {"C:\\Downloads\\setup.EXE", true}, {"/home/a/report.pdf.exe", true},
        {"C:\\x\\run.bat. . .", true},      {"/tmp/README", false},
        {"/tmp/photo.jpg", false},          {"/tmp/archive.zip", false},
        {"/tmp/install.sh", true},          {"/home/a/app.desktop", true},
        {"/home/a/Tool.AppImage", true},    {"dir.exe/notes.txt", false},
    };
    for (const Case& c : cases) EXPECT_EQ(system::isRunnableFile(c.path), c.runnable) << c.path;

    QTemporaryDir dir;
    const QString script = dir.filePath("tool");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file now exists without an extension or an execute bit, so the permission change below
    // is the only difference between the two checks.
    f.close();
    EXPECT_FALSE(system::isRunnableFile(script));
    f.setPermissions(f.permissions() | QFile::ExeOwner);
    EXPECT_TRUE(system::isRunnableFile(script)) << "the execute bit makes any file runnable";

    // With no state known yet the app counts as on screen, and so it does when merely inactive.
    EXPECT_TRUE(platform::onScreen(std::nullopt));
    EXPECT_TRUE(platform::onScreen(AppLifecycleState::Inactive));
    EXPECT_FALSE(platform::onScreen(AppLifecycleState::Hidden));
    EXPECT_FALSE(platform::onScreen(AppLifecycleState::Paused));
}

}  // namespace
}  // namespace fenk

#include "desktop/uncaught.h"
#include "im/session/im_async.h"

namespace fenk {
namespace {

TEST(Uncaught, FirstFiveOfARunAreReportedTheSixthOnlyPrinted) {
    // The count is kept outside the test, so it is reset before use and again at the end;
    // otherwise errors from one test would use up the five reports of another.
    uncaught::resetForTests();
    QStringList sent;
    uncaught::setSink([&](const QString& text) { sent << text; });
    for (int i = 1; i <= 6; ++i) uncaught::report(QString("error %1").arg(i), "at main");
    EXPECT_EQ(sent.size(), 5);
    // The message and the place it came from are joined by a line break.
    EXPECT_EQ(sent.first(), "error 1\nat main");
    // The sixth error is counted although it was not sent.
    EXPECT_EQ(uncaught::reportedCount(), 6);
    uncaught::resetForTests();
}

// A background task's escaping error reaches the same reporter, counted with
// the others: the first five are sent, later ones only printed.
TEST(Uncaught, BackgroundTaskErrorsAreReportedNotSwallowed) {
    uncaught::resetForTests();
    QStringList sent;
    uncaught::setSink([&](const QString& text) { sent << text; });
    for (int i = 1; i <= 6; ++i)
        im_async::spawn([](int n) -> QCoro::Task<> {
            if (n > 0) throw std::runtime_error("background " + std::to_string(n));
            // Not reached when n is above 0, but it is what makes this a coroutine. Without it the
            // error would be thrown by the call itself, before spawn had a task to watch.
            co_return;
        }(i));
    im_async::spawn([]() -> QCoro::Task<> { co_return; }());  // success reports nothing
    // No events need to be handled first: these tasks never suspend, so each has finished by the
    // time spawn returns.
    EXPECT_EQ(uncaught::reportedCount(), 6);
    ASSERT_EQ(sent.size(), 5);
    EXPECT_TRUE(sent.first().startsWith("background 1\n")) << sent.first().toStdString();
    uncaught::resetForTests();
}

}  // namespace
}  // namespace fenk
