#pragma once
// Keeps every thread of Qt's shared pool busy until released, so work that a
// screen hands to a worker (QtConcurrent::run) waits in the pool's queue: a
// test sees the screen in its "still working" state without racing a worker
// that may finish before the next line runs. Qt's own painting also uses
// that pool and waits for it, so the holders let go by themselves after the
// test deadline: a screen that paints or reads on the UI thread while they
// hold fails its test instead of hanging it. Hold only across a few lines.
#include "support/await.h"

#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <memory>

namespace fenk::test {

class HeldWorkers {
public:
    HeldWorkers() : gate_(std::make_shared<QSemaphore>()) {
        QThreadPool* pool = QThreadPool::globalInstance();
        count_ = std::max(1, pool->maxThreadCount());
        const int limit = int(scaledDeadline(kDefaultDeadlineMs));
        // Tasks already running only delay some holders; those queue ahead of
        // any later work, so nothing new runs before the release either way.
        for (int i = 0; i < count_; ++i) pool->start([gate = gate_, limit] { gate->tryAcquire(1, limit); });
    }
    ~HeldWorkers() { release(); }
    HeldWorkers(const HeldWorkers&) = delete;
    HeldWorkers& operator=(const HeldWorkers&) = delete;

    void release() {
        if (released_) return;
        released_ = true;
        gate_->release(count_);
    }

private:
    std::shared_ptr<QSemaphore> gate_;
    int count_ = 0;
    bool released_ = false;
};

}  // namespace fenk::test
