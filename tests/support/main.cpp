// GoogleTest inside a Qt event loop: tests may create widgets and await
// coroutines; the offscreen platform comes from the environment (ctest).
#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include "desktop/uncaught.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName("ZolvaTests");
    QApplication::setOrganizationName("ZolvaTests");
    ::testing::InitGoogleTest(&argc, argv);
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
