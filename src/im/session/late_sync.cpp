/*
 * Runs the given action once after the delay; each new connection replaces the pending timer, so
 * quick reconnects lead to a single run.
 */
#include "im/session/late_sync.h"

#include "im/session/im_async.h"

#include <QRandomGenerator>

namespace fenk {

LateSync::LateSync(Action action, Delay delay)
    : action_(std::move(action)), delay_(std::move(delay)) {}

void LateSync::connected() {
    timer_.cancel();
    // No context object guards this timer; the cancel in the destructor keeps the callback from
    // running on a deleted object.
    timer_ = Clock::I().singleShot(delay_(), nullptr, [this] {
        timer_ = {};
        if (action_) im_async::spawn(action_());
    });
}

void LateSync::cancel() {
    timer_.cancel();
    timer_ = {};
}

qint64 LateSync::defaultDelay() {
    return 10'000 + QRandomGenerator::global()->bounded(3000);
}

}  // namespace fenk
