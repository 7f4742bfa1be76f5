// GoogleTest inside a Qt event loop: tests may create widgets and await
// coroutines; the offscreen platform comes from the environment (ctest).
#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include "desktop/uncaught.h"
#include "im/pipeline/group_admins.h"
#include "im/pipeline/pipeline_wiring.h"
#include "im/pipeline/tr_settings.h"
#include "services/preferences.h"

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
    QApplication app(argc, argv);
    QApplication::setApplicationName("ZolvaTests");
    QApplication::setOrganizationName("ZolvaTests");
    namePerEntryReport();  // before the report is set up
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshPreferences);
    // Uncaught errors are still printed; they are not posted as crash reports
    // to whichever back end a test happens to run.
    fenk::uncaught::setSink([](const QString&) {});
    int rc = 0;
    QTimer::singleShot(0, [&] {
        rc = RUN_ALL_TESTS();
        QApplication::exit(rc);
    });
    QApplication::exec();
    return rc;
}
