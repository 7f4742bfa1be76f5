// The last-resort guard: an exception escaping an event handler is reported
// through the uncaught-error reporter and the app goes on (the widget paints
// again, later events arrive), instead of ending.
#include "api/errors.h"
#include "app/guarded_application.h"
#include "desktop/uncaught.h"
#include "im/session/im_async.h"
#include "imsdk/im_error.h"
#include "support/await.h"
#include "util/detach.h"

#include <qcoro/qcorotimer.h>

#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace fenk {
namespace {

class ThrowingWidget : public QWidget {
public:
    bool fail = true;
    int painted = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (fail) throw std::runtime_error("bad field in a row");
        p.fillRect(rect(), Qt::green);
        ++painted;
    }
};

class GuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        uncaught::resetForTests();
        uncaught::setSink([this](const QString& text) { reports << text; });
    }
    void TearDown() override { uncaught::resetForTests(); }
    QStringList reports;
};

TEST_F(GuardTest, APaintThatThrowsIsReportedAndTheWidgetPaintsAgain) {
    ThrowingWidget w;
    w.resize(80, 40);
    QImage image;
    {
#if defined(__SANITIZE_ADDRESS__)
        // Qt's painting is not exception-safe: the grab's painter stays behind.
        __lsan::ScopedDisabler qtPainterLeftBehind;
#endif
        EXPECT_FALSE(app::deliverGuarded([&] { image = w.grab().toImage(); return true; }, "(event handler)"));
    }
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].contains("bad field in a row")) << reports[0].toStdString();
    EXPECT_TRUE(reports[0].contains("(event handler)"));

    w.fail = false;
    EXPECT_TRUE(app::deliverGuarded([&] { image = w.grab().toImage(); return true; }, "(event handler)"));
    EXPECT_EQ(w.painted, 1);
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::green));
}

TEST_F(GuardTest, AQueuedCallThatThrowsIsReportedAndLaterEventsStillArrive) {
    QObject target;
    int after = 0;
    QMetaObject::invokeMethod(&target, [] { throw std::logic_error("null where a text was"); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(&target, [&] { ++after; }, Qt::QueuedConnection);
    // The queued calls reach their handler through event delivery, as under
    // the app's notify; the guard wraps that delivery.
    app::deliverGuarded([&] { QCoreApplication::sendPostedEvents(&target); return true; }, "(event handler)");
    app::deliverGuarded([&] { QCoreApplication::sendPostedEvents(&target); return true; }, "(event handler)");
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].contains("null where a text was"));
    EXPECT_EQ(after, 1);
}

TEST_F(GuardTest, ACoroutineStartedForNobodyReportsWhatEscapesIt) {
    im_async::spawn([]() -> QCoro::Task<> {
        throw std::runtime_error("escaped a coroutine");
        co_return;
    }());
    ASSERT_TRUE(test::waitUntil([&] { return !reports.isEmpty(); }));
    EXPECT_TRUE(reports[0].contains("escaped a coroutine"));
}

// A task nobody awaits fails after its first wait, when its starter has long
// returned: the failure reaches the reporter with where it ran, and the app's
// later events still arrive.
TEST_F(GuardTest, ADetachedTaskThatFailsAfterAWaitIsReportedAndTheAppGoesOn) {
    bool resumed = false;
    fenk::detach(
        [](bool* resumed) -> QCoro::Task<int> {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(0);
            co_await timer;
            *resumed = true;
            throw std::runtime_error("escaped after a wait");
            co_return 1;
        }(&resumed),
        "(link preview)");
    EXPECT_FALSE(resumed);
    EXPECT_TRUE(reports.isEmpty()) << "nothing yet: the task waits";
    QObject target;
    int after = 0;
    QMetaObject::invokeMethod(&target, [&] { ++after; }, Qt::QueuedConnection);
    ASSERT_TRUE(test::waitUntil([&] { return !reports.isEmpty(); }));
    EXPECT_TRUE(resumed);
    EXPECT_TRUE(reports[0].contains("escaped after a wait")) << reports[0].toStdString();
    EXPECT_TRUE(reports[0].contains("(link preview)"));
    ASSERT_TRUE(test::waitUntil([&] { return after == 1; }));
    EXPECT_EQ(reports.size(), 1);
}

// A back end that is down refuses connections: background work failing on
// that is an outage the connection line shows, not an uncaught fault; a
// garbled reply or any other error still is one.
TEST_F(GuardTest, AnOutageIsNotReportedAsAnUncaughtError) {
    using api::NetworkError;
    struct Case {
        const char* name;
        std::exception_ptr error;
        bool reported;
    };
    const std::vector<Case> cases = {
        {"refused", std::make_exception_ptr(NetworkError(NetworkError::Kind::Connection, QNetworkReply::ConnectionRefusedError, "Connection refused")), false},
        {"timed out", std::make_exception_ptr(NetworkError(NetworkError::Kind::ConnectTimeout, QNetworkReply::TimeoutError, "timed out")), false},
        {"IM link down", std::make_exception_ptr(imsdk::ImError("10007", "no connection to the IM server")), false},
        {"garbled reply", std::make_exception_ptr(NetworkError(NetworkError::Kind::Protocol, QNetworkReply::ProtocolFailure, "cut off")), true},
        {"IM refusal", std::make_exception_ptr(imsdk::ImError("1503", "not a member")), true},
        {"other", std::make_exception_ptr(std::runtime_error("bad field")), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();  // a fresh count: only the first few of a run are reported
        reports.clear();
        bool ended = false;
        im_async::spawn([](std::exception_ptr e, bool& done) -> QCoro::Task<> {
            done = true;
            std::rethrow_exception(e);
            co_return;
        }(c.error, ended));
        ASSERT_TRUE(test::waitUntil([&] { return ended; }));
        test::processEvents();
        EXPECT_EQ(reports.size(), c.reported ? 1 : 0) << "from a background task";
        reports.clear();
        app::deliverGuarded([&]() -> bool { std::rethrow_exception(c.error); }, "(event handler)");
        EXPECT_EQ(reports.size(), c.reported ? 1 : 0) << "from an event handler";
    }
}

}  // namespace
}  // namespace fenk
