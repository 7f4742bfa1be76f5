#include "clock.h"

#include <QTimer>

namespace fenk {

void TimerHandle::cancel() {
    if (!state_ || !state_->active) return;
    state_->active = false;
    if (auto f = std::move(state_->onCancel)) f();
}

namespace {
SystemClock& systemClock() {
    static SystemClock clock;
    return clock;
}
Clock* g_clock = nullptr;

TimerHandle startQtTimer(qint64 ms, QObject* context, std::function<void()> fn, bool repeat) {
    auto state = std::make_shared<TimerHandle::State>();
    auto* timer = new QTimer();
    timer->setSingleShot(!repeat);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(std::max<qint64>(0, ms));
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    // Set while fn runs: a timer cancelled from its own callback is still
    // inside its signal and may only go later.
    auto firing = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, state, guard, hasContext, fn, repeat, firing] {
        if (!state->active || (hasContext && !guard)) {
            state->active = false;
            timer->deleteLater();
            return;
        }
        if (!repeat) {
            state->active = false;
            timer->deleteLater();
        }
        *firing = true;
        fn();
        *firing = false;
    });
    if (context) {
        QObject::connect(context, &QObject::destroyed, timer, [timer, state] {
            state->active = false;
            timer->deleteLater();
        });
    }
    QPointer<QTimer> t(timer);
    // A cancelled timer goes at once: debounces cancel and restart on every
    // keystroke or scroll step, and a deferred delete per cancel would pile
    // up in the event queue for as long as no event loop turns (every later
    // sendPostedEvents walks that queue).
    state->onCancel = [t, firing] {
        if (!t) return;
        if (*firing) {
            t->stop();
            t->deleteLater();
        } else {
            delete t.data();
        }
    };
    timer->start();
    return TimerHandle(state);
}
}  // namespace

Clock& Clock::I() { return g_clock ? *g_clock : systemClock(); }
void Clock::setInstance(Clock* clock) { g_clock = clock; }

qint64 SystemClock::nowMs() const { return QDateTime::currentMSecsSinceEpoch(); }

TimerHandle SystemClock::singleShot(qint64 ms, QObject* context, std::function<void()> fn) {
    return startQtTimer(ms, context, std::move(fn), false);
}

TimerHandle SystemClock::periodic(qint64 ms, QObject* context, std::function<void()> fn) {
    return startQtTimer(ms, context, std::move(fn), true);
}

}  // namespace fenk
