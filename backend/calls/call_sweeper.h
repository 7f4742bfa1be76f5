#pragma once
// The once-a-second sweep of a book of calls (rings past their time, pings
// that lapsed), running only while the book holds a call: an idle server is
// not woken.
#include <QObject>
#include <QTimer>

#include <functional>

namespace fenk::backend {

// Book: CallBook or GcallBook (timedSweep, sweep(), count(), onCallBegun).
// afterSweep commits what the sweep wrote, before the pushes that wait for it.
template <typename Book>
void sweepWhileCallsAreUp(Book* book, std::function<void()> afterSweep) {
    auto* sweeper = new QTimer(book);
    sweeper->setInterval(1000);
    QObject::connect(sweeper, &QTimer::timeout, book, [book, sweeper, afterSweep = std::move(afterSweep)] {
        if (book->timedSweep) {
            book->sweep();
            afterSweep();
        }
        if (book->count() == 0) sweeper->stop();
    });
    book->onCallBegun = [sweeper] {
        if (!sweeper->isActive()) sweeper->start();
    };
}

}  // namespace fenk::backend
