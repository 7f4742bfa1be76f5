// Waiting in benchmarks that measure a process's CPU: the event loop blocks
// between checks instead of spinning, so the figure is the work's own and not
// a busy UI thread's.
#pragma once

#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace fenk::bench {

// Runs the event loop until `done` holds (checked every 2 ms) or `ms` pass.
inline bool waitUntil(const std::function<bool()>& done, int ms) {
    if (done()) return true;
    QEventLoop loop;
    QTimer poll, limit;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(2);
    limit.start(ms);
    loop.exec();
    return done();
}

// Runs the event loop for `ms`.
inline void waitFor(int ms) {
    waitUntil([] { return false; }, ms);
}

}  // namespace fenk::bench
