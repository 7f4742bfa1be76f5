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
    QObject::connect(timer, &QTimer::timeout, timer, [timer, state, guard, hasContext, fn, repeat] {
        if (!state->active || (hasContext && !guard)) {
            state->active = false;
            timer->deleteLater();
            return;
        }
        if (!repeat) {
            state->active = false;
            timer->deleteLater();
        }
        fn();
    });
    if (context) {
        QObject::connect(context, &QObject::destroyed, timer, [timer, state] {
            state->active = false;
            timer->deleteLater();
        });
    }
    QPointer<QTimer> t(timer);
    state->onCancel = [t] {
        if (t) {
            t->stop();
            t->deleteLater();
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
