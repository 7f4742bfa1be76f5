/*
 * Paces presence pings by what the user does. An event filter on the application feeds input(),
 * which notes the time and calls tick() at once when the user comes back from idle; a timer and a
 * resume call tick() too. tick() alone decides whether a ping goes out.
 */
#include "desktop/activity.h"
#include "util/detach.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include "engine/app_lifecycle.h"

namespace fenk {
namespace {

bool isInputEvent(QEvent::Type t) {
    switch (t) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            return true;
        default:
            return false;
    }
}

// Watches every event of the application; never consumes one.
class InputWatcher : public QObject {
public:
    InputWatcher(ActivityReporter* reporter) : reporter_(reporter) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (isInputEvent(e->type()) && reporter_) reporter_->input();
        return QObject::eventFilter(o, e);
    }

private:
    QPointer<ActivityReporter> reporter_;
};

// Both callables are taken by value, so they live in the coroutine's frame while the ping is
// suspended.
QCoro::Task<> sendPing(ActivityReporter::Report report, std::function<void()> onFailure) {
    try {
        auto ping = report();
        co_await ping;
    } catch (...) {
        onFailure();
    }
}

}  // namespace

ActivityReporter::ActivityReporter(Report report, Front front, QObject* parent)
    : QObject(parent), report_(std::move(report)), front_(std::move(front)) {}

bool ActivityReporter::inUse() const {
    return front_() && active_ && Clock::I().nowMs() - lastInput_ < kIdleMs;
}

void ActivityReporter::input() {
    const qint64 now = Clock::I().nowMs();
    // Worked out before the fields change: input exactly 180 000 ms after the last one already
    // counts as a return from idle.
    const bool wasIdle = !(active_ && now - lastInput_ < kIdleMs);
    active_ = true;
    lastInput_ = now;
    if (wasIdle) tick();
}

void ActivityReporter::tick() {
    const qint64 now = Clock::I().nowMs();
    if (!inUse() || now - lastReport_ < kMinIntervalMs) return;
    lastReport_ = now;  // set first, so overlapping ticks send one ping
    QPointer<ActivityReporter> self(this);
    fenk::detach(sendPing(report_, [self] {
        // A failed ping gives up its 55 s wait, so the next tick may try again. The QPointer
        // covers a reporter deleted while the ping was out.
        if (self) self->lastReport_ = -kMinIntervalMs;
    }));
}

std::function<void()> startActivityReports(ActivityReporter::Report report) {
    auto* reporter = new ActivityReporter(
        std::move(report), [] { return AppLifecycle::I().state() == AppLifecycleState::Resumed; });
    auto* watcher = new InputWatcher(reporter);
    watcher->setParent(reporter);
    QCoreApplication::instance()->installEventFilter(watcher);
    const int observer = AppLifecycle::I().addObserver([reporter](AppLifecycleState s) {
        if (s == AppLifecycleState::Resumed) reporter->tick();
    });
    TimerHandle timer =
        Clock::I().periodic(ActivityReporter::kTickMs, reporter, [reporter] { reporter->tick(); });
    // Counts the start as input, so the first ping need not wait for a key or the timer.
    reporter->input();
    return [reporter, observer, timer]() mutable {
        // The timer and the observer hold the bare reporter pointer, so both go before it is
        // deleted.
        timer.cancel();
        AppLifecycle::I().removeObserver(observer);
        delete reporter;  // removes the event filter with its watcher
    };
}

}  // namespace fenk

#include "moc_activity.cpp"
