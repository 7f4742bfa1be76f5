// The UI-stall watchdog on a clock the handlers advance: which turns of the
// event loop it reports, and what it names.
#include "engine/stall_watchdog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "support/await.h"

namespace fenk {
namespace {

// The watchdog puts the event type's name into its report, and this value is what the tests look
// for as "User".
const QEvent::Type kWork = QEvent::User;

// Runs `onEvent` for each event of kWork it receives.
class Handler : public QObject {
public:
    Handler(const char* name, std::function<void()> onEvent, QObject* parent = nullptr)
        : QObject(parent), onEvent_(std::move(onEvent)) {
        // The class has no Q_OBJECT macro, so its meta-object still says QObject. Reports
        // therefore read QObject "slowJob", and the object name is what tells handlers apart.
        setObjectName(QString::fromLatin1(name));
    }
    bool event(QEvent* e) override {
        if (e->type() != kWork) return QObject::event(e);
        onEvent_();
        return true;
    }

private:
    std::function<void()> onEvent_;
};

class StallWatchdogTest : public ::testing::Test {
protected:
    // The watchdog is a process-wide singleton, so its sink and threshold are saved here and put
    // back in TearDown.
    void SetUp() override {
        savedSink_ = dog_.sink();
        savedThreshold_ = dog_.thresholdMs();
        dog_.setThresholdMs(50);
        dog_.setSink([this](const StallReport& r) { reports_.push_back(r); });
        dog_._setClock([this] { return nowNs_; });
    }
    void TearDown() override {
        // The clock and sink set above capture this fixture, so both must be replaced before it is
        // destroyed.
        dog_._setClock({});
        dog_.setSink(savedSink_);
        dog_.setThresholdMs(savedThreshold_);
    }
    // Time moves only through this call. The clock counts nanoseconds, so 80 ms adds 80,000,000.
    void spend(qint64 ms) { nowNs_ += ms * 1'000'000; }
    // postEvent() takes ownership of the event, so it has to be on the heap.
    static void post(QObject* to) { QCoreApplication::postEvent(to, new QEvent(kWork)); }

    StallWatchdog& dog_ = StallWatchdog::I();
    std::vector<StallReport> reports_;
    qint64 nowNs_ = 0;

private:
    std::function<void(const StallReport&)> savedSink_;
    qint64 savedThreshold_ = 0;
};

TEST_F(StallWatchdogTest, ReportsOnlyTurnsOverTheThresholdNamingTheReceiverAndEvent) {
    // The threshold is 50 ms: 30 is under it, 50 is exactly on it and still not reported, and 80
    // is over it.
    for (qint64 ms : {30, 50, 80}) {
        reports_.clear();
        Handler slow("slowJob", [&] { spend(ms); });
        post(&slow);
        test::processEvents();
        if (ms <= 50) {
            EXPECT_TRUE(reports_.empty()) << ms;
        } else {
            ASSERT_EQ(reports_.size(), 1u);
            EXPECT_EQ(reports_[0].ms, 80);
            EXPECT_TRUE(reports_[0].what.contains("QObject \"slowJob\"")) << reports_[0].what.toStdString();
            EXPECT_TRUE(reports_[0].what.contains("User")) << reports_[0].what.toStdString();
        }
    }
}

// A local back end hosted on the UI thread (tests, the demo world) serves in
// scopes marked elsewhere: its time is not the turn's, the UI's own still is.
TEST_F(StallWatchdogTest, WorkMarkedElsewhereIsNotTheTurns) {
    struct Case {
        qint64 own, elsewhere;
        bool reported;
    };
    // In the second case the turn lasts 30 + 200 + 30 = 290 ms, of which 60 are its own; it is
    // reported as 60. The first lasts 210 ms but has only 10 of its own, so it stays quiet.
    for (const Case c : {Case{10, 200, false}, Case{60, 200, true}, Case{40, 0, false}}) {
        SCOPED_TRACE(testing::Message() << c.own << " ms own, " << c.elsewhere << " ms elsewhere");
        reports_.clear();
        Handler mixed("mixedJob", [&] {
            spend(c.own / 2);
            {
                // The time is set aside for as long as this object lives, so the inner braces
                // decide what counts as elsewhere.
                const StallWatchdog::Elsewhere serving;
                spend(c.elsewhere);
                const StallWatchdog::Elsewhere nested;  // counted once
                spend(0);
            }
            // Taking the rest by subtraction keeps the two parts equal to the full own time even
            // if it is odd.
            spend(c.own - c.own / 2);
        });
        post(&mixed);
        test::processEvents();
        ASSERT_EQ(reports_.size(), c.reported ? 1u : 0u);
        if (c.reported) {
            EXPECT_EQ(reports_[0].ms, c.own);
            EXPECT_EQ(reports_[0].cpuMs, c.own);
        }
    }
}

TEST_F(StallWatchdogTest, NamesTheLongestDeliveryInsideTheTurn) {
    QObject parent;
    parent.setObjectName("screen");
    Handler quick("quickChild", [&] { spend(5); }, &parent);
    Handler heavy("heavyChild", [&] { spend(70); }, &parent);
    Handler outer("outer", [&] {
        // sendEvent() delivers at once and does not take ownership, so one event on the stack
        // serves both children. Their 5 and 70 ms fall inside the outer delivery, which makes a
        // turn of 75 ms.
        QEvent e(kWork);
        QCoreApplication::sendEvent(&quick, &e);
        QCoreApplication::sendEvent(&heavy, &e);
    });
    post(&outer);
    test::processEvents();
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_EQ(reports_[0].ms, 75);
    const std::string what = reports_[0].what.toStdString();
    EXPECT_NE(what.find("QObject \"outer\""), std::string::npos) << what;
    EXPECT_NE(what.find("longest inside: QObject \"heavyChild\" (in QObject) User, 70 ms"), std::string::npos) << what;
}

// A nested event loop answers the window again: the turn that runs one ends
// there, and the loop's own turns are timed one by one.
TEST_F(StallWatchdogTest, ANestedEventLoopEndsTheTurnItRunsIn) {
    for (qint64 inner : {10, 60}) {
        reports_.clear();
        Handler innerJob("innerJob", [&] { spend(inner); });
        Handler outer("dialogOpener", [&] {
            // The opener spends 30 ms on each side of the loop. Counted as one turn that would be
            // 60 ms and over the threshold, so the silent case with inner 10 shows that the two
            // parts are not added up.
            spend(30);
            QEventLoop loop;
            post(&innerJob);
            // The quit is queued behind the inner job, so the job runs before the loop ends.
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
            loop.exec();
            spend(30);
        });
        post(&outer);
        test::processEvents();
        if (inner < 50) {
            EXPECT_TRUE(reports_.empty()) << reports_.size();
        } else {
            ASSERT_EQ(reports_.size(), 1u);
            // The text has to start with the inner job, which makes it the subject of the turn and
            // not a delivery inside the opener's.
            EXPECT_TRUE(reports_[0].what.startsWith("QObject \"innerJob\"")) << reports_[0].what.toStdString();
        }
    }
}

}  // namespace
}  // namespace fenk
