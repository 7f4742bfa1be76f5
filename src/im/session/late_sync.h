#pragma once
// Asks the IM core to synchronise once more some 10 to 13 s after each
// successful connection; a reconnect restarts the wait.
#include "engine/clock.h"

#include <qcoro/qcorotask.h>
#include <QObject>

#include <functional>

namespace fenk {

class LateSync {
public:
    using Action = std::function<QCoro::Task<>()>;
    using Delay = std::function<qint64()>;

    explicit LateSync(Action action, Delay delay = defaultDelay);
    ~LateSync() { cancel(); }
    LateSync(const LateSync&) = delete;
    LateSync& operator=(const LateSync&) = delete;

    void connected();
    void cancel();
    bool pending() const { return timer_.isActive(); }

    // 10,000 ms plus a uniform draw from 0 to 2,999 ms.
    static qint64 defaultDelay();

private:
    Action action_;
    Delay delay_;
    TimerHandle timer_;
};

}  // namespace fenk
