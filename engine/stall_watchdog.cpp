/*
 * Times turns of the main thread's event loop and reports those over the threshold. Delivery
 * objects call begin() and end(), which track nesting in depth_: a delivery made while no turn is
 * open opens one and its return closes it, while those one level inside compete to be named as the
 * longest. The dispatcher's signals call _loopEntered(), which cuts a turn still open when a
 * nested loop starts. Elsewhere scopes push the turn's start forward to leave their own time out.
 * This state has no lock, so Delivery and Elsewhere ignore other threads.
 */
#include "engine/stall_watchdog.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QMetaEnum>
#include <QSet>
#include <QThread>
#include <QtDebug>

#include <ctime>

namespace fenk {

namespace {

QThread* mainThread() {
    // The first call fixes the answer for the process, so the application must exist by then; a
    // null result matches no running thread.
    static QThread* main = QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr;
    return main;
}

QString eventName(int type) {
    static const QMetaEnum types = QMetaEnum::fromType<QEvent::Type>();
    if (const char* key = types.valueToKey(type)) return QString::fromLatin1(key);
    return QStringLiteral("event %1").arg(type);
}

void logReport(const StallReport& report) {
#ifdef NDEBUG
    // FENK_STALLS=all names every stall, to watch a session for them.
    static const bool every = qEnvironmentVariable("FENK_STALLS") == QLatin1String("all");
    static QSet<QString> told;
    if (!every && told.contains(report.kind)) return;
    told.insert(report.kind);
#endif
    qWarning().noquote() << QStringLiteral("UI thread stalled %1 ms (%2 ms its own work): %3")
                                .arg(report.ms)
                                .arg(report.cpuMs)
                                .arg(report.what);
}

}  // namespace

StallWatchdog& StallWatchdog::I() {
    static StallWatchdog watchdog;
    return watchdog;
}

void StallWatchdog::install() {
    auto* app = QCoreApplication::instance();
    auto* dispatcher = app ? QAbstractEventDispatcher::instance(app->thread()) : nullptr;
    if (!dispatcher || dispatcher->property("fenkStallWatched").toBool()) return;
    // The mark sits on the dispatcher, so a repeated install() adds no second pair of connections.
    dispatcher->setProperty("fenkStallWatched", true);
    // Each pass of the loop starts with one of these: the turn before it is over.
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, [] { I()._loopEntered(); },
                     Qt::DirectConnection);
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher, [] { I()._loopEntered(); },
                     Qt::DirectConnection);
}

void StallWatchdog::exemptCurrentDelivery() {
    exemptDepth_ = depth_;
    driverRuns_ = true;
    open_ = false;
}

void StallWatchdog::Receiver::take(QObject* receiver, QEvent* event) {
    // Names are copied before the handler runs because the event may delete its receiver; text()
    // then needs no live object.
    className = receiver->metaObject()->className();
    name = receiver->objectName();
    QObject* parent = receiver->parent();
    parentClass = parent ? QString::fromLatin1(parent->metaObject()->className()) : QString();
    this->event = event->type();
}

QString StallWatchdog::Receiver::text() const {
    QString s = QString::fromLatin1(className);
    if (!name.isEmpty()) s += QStringLiteral(" \"%1\"").arg(name);
    if (!parentClass.isEmpty()) s += QStringLiteral(" (in %1)").arg(parentClass);
    return s + QLatin1Char(' ') + eventName(event);
}

StallWatchdog::Delivery::Delivery(QObject* receiver, QEvent* event)
    : main_(receiver && event && QThread::currentThread() == mainThread()) {
    if (main_) I().begin(receiver, event);
}

StallWatchdog::Delivery::~Delivery() {
    if (main_) I().end();
}

StallWatchdog::Elsewhere::Elsewhere() {
    StallWatchdog& dog = I();
    // Only the outermost scope on the main thread within a turn counts.
    if (QThread::currentThread() != mainThread() || dog.elsewhereDepth_++ > 0 || !dog.open_) return;
    counts_ = true;
    turn_ = dog.turns_;
    wallNs_ = dog.nowNs();
    cpuNs_ = dog.cpuNs();
}

StallWatchdog::Elsewhere::~Elsewhere() {
    StallWatchdog& dog = I();
    if (QThread::currentThread() != mainThread()) return;
    --dog.elsewhereDepth_;
    if (!counts_ || !dog.open_ || dog.turns_ != turn_) return;
    // The turn started that much later, and its own CPU time began that much later.
    const qint64 wall = dog.nowNs() - wallNs_;
    // For example, a turn begun at 0 ms with a 30 ms scope in it and ended at 70 ms counts as 40
    // ms, under the default threshold.
    dog.turnStart_ += wall;
    dog.turnCpu_ += dog.cpuNs() - cpuNs_;
    // A delivery inside the turn is running as well, so its start moves by the same amount.
    if (dog.depth_ > dog.turnDepth_ + 1) dog.childStart_ += wall;
}

void StallWatchdog::begin(QObject* receiver, QEvent* event) {
    // With the driver at depth 1, exemptDepth_ is 1: a delivery it makes itself begins at depth 1
    // and opens no turn, but one from its nested loop does, as _loopEntered() has cleared
    // driverRuns_.
    const bool direct = depth_ == exemptDepth_ && driverRuns_;
    if (!open_ && !direct) {
        open_ = true;
        ++turns_;
        turnDepth_ = depth_;
        turnStart_ = nowNs();
        turnCpu_ = cpuNs();
        longestChild_ = -1;
        turn_.take(receiver, event);
    } else if (open_ && depth_ == turnDepth_ + 1) {
        childStart_ = nowNs();
        child_.take(receiver, event);
    }
    ++depth_;
}

void StallWatchdog::end() {
    --depth_;
    if (open_ && depth_ == turnDepth_) {
        close(false);
    } else if (open_ && depth_ == turnDepth_ + 1) {
        const qint64 took = nowNs() - childStart_;
        if (took > longestChild_) {
            longestChild_ = took;
            longest_ = child_;
        }
    }
    if (depth_ == exemptDepth_) driverRuns_ = true;
    if (depth_ < exemptDepth_) exemptDepth_ = -1;  // the driver itself returned
}

qint64 StallWatchdog::nowNs() {
    if (nowNs_) return nowNs_();
    if (!clock_.isValid()) clock_.start();
    return clock_.nsecsElapsed();
}

qint64 StallWatchdog::cpuNs() {
    if (nowNs_) return nowNs_();
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void StallWatchdog::_loopEntered() {
    // A turn that returned normally was closed by end(), so one still open means the loop was
    // entered from inside it.
    if (open_) close(true);
    driverRuns_ = false;
}

void StallWatchdog::close(bool cut) {
    open_ = false;
    const qint64 ms = (nowNs() - turnStart_) / 1'000'000;
    // Milliseconds are cut to whole numbers first, so with a threshold of 50 the shortest reported
    // turn is 51 ms.
    if (ms <= thresholdMs_) return;
    StallReport report;
    report.ms = ms;
    report.cpuMs = (cpuNs() - turnCpu_) / 1'000'000;
    report.kind = QString::fromLatin1(turn_.className) + QLatin1Char(' ') + eventName(turn_.event);
    report.what = turn_.text();
    // Still -1 when no inner delivery finished; one that was itself cut by the nested loop is not
    // compared.
    if (longestChild_ >= 0)
        report.what += QStringLiteral("; longest inside: %1, %2 ms").arg(longest_.text()).arg(longestChild_ / 1'000'000);
    if (cut) report.what += QStringLiteral("; until it ran a nested event loop");
    if (sink_)
        sink_(report);
    else
        logReport(report);
}

}  // namespace fenk
