#pragma once
// Injectable time source: "now" and timers. Timed rules read Clock::I() so
// tests can swap in FakeClock and advance time without sleeping.
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <coroutine>
#include <functional>
#include <memory>

namespace fenk {

// A running timer. Cancelling is idempotent; dropping the handle does not
// cancel (timers are tied to their context object instead).
class TimerHandle {
public:
    struct State {
        bool active = true;
        std::function<void()> onCancel;
    };
    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<State> s) : state_(std::move(s)) {}
    void cancel();
    bool isActive() const { return state_ && state_->active; }

private:
    std::shared_ptr<State> state_;
};

class Clock {
public:
    virtual ~Clock() = default;

    virtual qint64 nowMs() const = 0;  // milliseconds since the epoch
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }

    // Calls fn once after ms; never after context is destroyed.
    virtual TimerHandle singleShot(qint64 ms, QObject* context, std::function<void()> fn) = 0;
    // Calls fn every ms until cancelled or context is destroyed.
    virtual TimerHandle periodic(qint64 ms, QObject* context, std::function<void()> fn) = 0;

    // co_await Clock::I().delay(ms): resumes on the UI thread after ms.
    auto delay(qint64 ms) {
        struct Awaiter {
            Clock* clock;
            qint64 ms;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> h) {
                clock->singleShot(ms, nullptr, [h] { h.resume(); });
            }
            void await_resume() const noexcept {}
        };
        return Awaiter{this, ms};
    }

    static Clock& I();
    // Replaces the process clock (tests); nullptr restores the system clock.
    static void setInstance(Clock* clock);
};

class SystemClock final : public Clock {
public:
    qint64 nowMs() const override;
    TimerHandle singleShot(qint64 ms, QObject* context, std::function<void()> fn) override;
    TimerHandle periodic(qint64 ms, QObject* context, std::function<void()> fn) override;
};

}  // namespace fenk
