// GoogleTest inside a Qt event loop: tests may create widgets and await
// coroutines; the offscreen platform comes from the environment (ctest).
#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>
#include <QTimer>
#include <gtest/gtest.h>

#include <utility>

#include "desktop/uncaught.h"
#include "engine/stall_watchdog.h"
#include "im/pipeline/group_admins.h"
#include "im/pipeline/pipeline_wiring.h"
#include "im/pipeline/tr_settings.h"
#include "services/preferences.h"
#include "support/await.h"
#include "support/stall_policy.h"

namespace {

// Every test starts from empty device preferences, no store a test put in
// place and no back-end calls a test attached: what one test wrote (a burn
// timer, a layout, a hook holding its fixture) reaches neither the next one
// nor the next run (the default store is a file in the suite's profile).
class FreshPreferences : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        fenk::Preferences::setInstance(nullptr);
        fenk::Preferences& prefs = fenk::Preferences::I();
        fenk::Preferences::Changes clear;
        for (const QString& key : prefs.keys()) clear.push_back({key, std::nullopt});
        if (!clear.empty()) prefs.apply(clear);
        // The translation and group-admin stores, with the back-end calls of
        // nobody signed in (a test's own may hold the last test's fixture).
        fenk::Tr::resetInstance();
        fenk::GroupAdmins::resetInstance();
        fenk::pipeline::attachBiz({});
    }
};

// Deliveries are timed by the UI-stall watchdog, as in the app.
class WatchedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        const fenk::StallWatchdog::Delivery timed(receiver, event);
        return QApplication::notify(receiver, event);
    }
};

// A turn of the event loop in which the UI thread itself worked longer than
// the watchdog's threshold fails the test it ran in. A local back end that a
// test hosts on the same thread serves in scopes the watchdog leaves out
// (StallWatchdog::Elsewhere): in the app it is a program of its own. Its own
// CPU time counts: the wall time of a turn on a machine running many suites at
// once is mostly waiting for a core. The threshold is 50 ms, stretched by
// FENK_TEST_TIME_SCALE and by 5 in a sanitizer build (its code runs 3-5 times
// slower, the more so with every core busy: a page built from a reply took
// 171 ms of CPU there with eight suites running); FENK_STALL_MS sets it (0: no reports at all). A suite that
// names a known stall (support/stall_policy.h) only prints its stalls.
class StallsFail : public ::testing::EmptyTestEventListener {
public:
    StallsFail() {
        bool set = false;
        const qint64 ms = qEnvironmentVariable("FENK_STALL_MS").toLongLong(&set);
        silent_ = set && ms <= 0;
        limitMs_ = set && ms > 0 ? ms
                                 : fenk::test::scaledDeadline(fenk::StallWatchdog::kDefaultThresholdMs * kSanitizerSlowdown);
        auto& dog = fenk::StallWatchdog::I();
        dog.setThresholdMs(limitMs_);
        dog.setSink([this](const fenk::StallReport& r) {
            if (silent_ || r.cpuMs <= limitMs_) return;
            if (const char* known = fenk::test::knownStall()) {
                qWarning("UI thread stalled %lld ms (%lld ms its own work; known in this suite: %s): %s", qint64(r.ms),
                         qint64(r.cpuMs), known, qPrintable(r.what));
                return;
            }
            stalls_ << QStringLiteral("%1 ms (%2 ms its own work): %3").arg(r.ms).arg(r.cpuMs).arg(r.what);
        });
    }

private:
#if defined(__SANITIZE_ADDRESS__)
    static constexpr int kSanitizerSlowdown = 5;
#else
    static constexpr int kSanitizerSlowdown = 1;
#endif
    void OnTestStart(const ::testing::TestInfo&) override { stalls_.clear(); }
    void OnTestEnd(const ::testing::TestInfo&) override {
        for (const QString& s : std::exchange(stalls_, {}))
            ADD_FAILURE() << "UI thread stalled " << s.toStdString();
    }
    bool silent_ = false;
    qint64 limitMs_ = 0;
    QStringList stalls_;
};

// A report folder ("xml:DIR/") gets one file per ctest entry: the entries of
// one suite (its shards) run side by side and would write the same file.
void namePerEntryReport() {
    const std::string output = GTEST_FLAG_GET(output);
    const std::string entry = qgetenv("FENK_TEST_ENTRY").toStdString();
    if (entry.empty() || !output.starts_with("xml:") || !output.ends_with('/')) return;
    GTEST_FLAG_SET(output, output + entry + ".xml");
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    WatchedApplication app(argc, argv);
    fenk::StallWatchdog::I().install();
    // The app reads the font database and opens its first font while it
    // starts, before its first screen; without this the first test of a suite
    // would pay for it in its first turn of the loop.
    QFontDatabase::families();
    QFontMetrics(QApplication::font()).horizontalAdvance(QStringLiteral("Warm"));
    QApplication::setApplicationName("ZolvaTests");
    QApplication::setOrganizationName("ZolvaTests");
    namePerEntryReport();  // before the report is set up
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshPreferences);
    ::testing::UnitTest::GetInstance()->listeners().Append(new StallsFail);
    // Uncaught errors are still printed; they are not posted as crash reports
    // to whichever back end a test happens to run.
    fenk::uncaught::setSink([](const QString&) {});
    int rc = 0;
    QTimer::singleShot(0, [&] {
        // The tests' own code is not a turn of the loop; what its loops hand out is.
        fenk::StallWatchdog::I().exemptCurrentDelivery();
        rc = RUN_ALL_TESTS();
        // What the last tests queued (a closed page's awaiting opener, a
        // deferred delete) runs before the leak check reads the heap.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        QApplication::exit(rc);
    });
    QApplication::exec();
    return rc;
}
