#pragma once
// The UI-stall watchdog: times every turn of the UI thread's event loop (one
// event handed out by the loop, with everything it runs before the loop gets
// the thread back) and reports a turn longer than the threshold (50 ms) with
// what ran: the receiving object, the event, and the longest delivery inside
// it. A nested event loop ends the turn it runs in: the loop answers again.
//
// The application's notify() wraps each delivery in a Delivery; install()
// hooks the main thread's event dispatcher. Debug builds log every report,
// release builds each kind (receiver class and event) once (every one with
// FENK_STALLS=all in the environment); tests set a sink
// that fails the running test.
#include <QElapsedTimer>
#include <QString>

#include <functional>

class QEvent;
class QObject;

namespace fenk {

struct StallReport {
    qint64 ms = 0;     // wall time of the turn
    qint64 cpuMs = 0;  // the UI thread's own CPU time in it (a loaded machine stretches only the wall time)
    QString what;  // "ChatList \"chatList\" (in HomePage) Paint; longest inside: ..."
    QString kind;  // receiver class and event, for logging once
};

class StallWatchdog {
public:
    static constexpr int kDefaultThresholdMs = 50;
    static StallWatchdog& I();

    // Hooks the main thread's dispatcher (call once the application exists).
    void install();
    void setThresholdMs(qint64 ms) { thresholdMs_ = ms; }
    qint64 thresholdMs() const { return thresholdMs_; }
    // Where reports go; an empty sink restores the default log.
    void setSink(std::function<void(const StallReport&)> sink) { sink_ = std::move(sink); }
    const std::function<void(const StallReport&)>& sink() const { return sink_; }

    // The delivery running now is not a turn of its own but a driver (the
    // test runner's): deliveries it makes directly are not turns either,
    // those its nested event loops hand out are.
    void exemptCurrentDelivery();

    // One delivery on the thread that calls notify(); only the main thread's count.
    class Delivery {
    public:
        Delivery(QObject* receiver, QEvent* event);
        ~Delivery();
        Delivery(const Delivery&) = delete;
        Delivery& operator=(const Delivery&) = delete;

    private:
        bool main_;
    };

    // Work of another program that runs on this thread only where a test or
    // a demo world hosts it in the app's process (the local back end): while
    // one of these lives, the time it takes is not the UI's turn.
    class Elsewhere {
    public:
        Elsewhere();
        ~Elsewhere();
        Elsewhere(const Elsewhere&) = delete;
        Elsewhere& operator=(const Elsewhere&) = delete;

    private:
        bool counts_ = false;
        quint64 turn_ = 0;
        qint64 wallNs_ = 0, cpuNs_ = 0;
    };

    // The loop took the thread back (its dispatcher's signals call this).
    void _loopEntered();
    // Tests time turns on a clock they advance (nanoseconds, wall and CPU
    // alike); empty: the real ones.
    void _setClock(std::function<qint64()> nowNs) { nowNs_ = std::move(nowNs); }

private:
    struct Receiver {
        const char* className = "";
        QString name, parentClass;
        int event = 0;
        void take(QObject* receiver, QEvent* event);
        QString text() const;
    };
    void begin(QObject* receiver, QEvent* event);
    void end();
    void close(bool cut);
    qint64 nowNs();
    qint64 cpuNs();

    qint64 thresholdMs_ = kDefaultThresholdMs;
    std::function<void(const StallReport&)> sink_;
    QElapsedTimer clock_;
    std::function<qint64()> nowNs_;
    int depth_ = 0;
    int exemptDepth_ = -1;
    bool driverRuns_ = false;  // the exempt driver has the thread, not the loop
    bool open_ = false;
    int turnDepth_ = 0;
    qint64 turnStart_ = 0, turnCpu_ = 0, childStart_ = 0, longestChild_ = -1;
    int elsewhereDepth_ = 0;
    quint64 turns_ = 0;  // turns opened so far: a scope discounts only the turn it began in
    Receiver turn_, child_, longest_;
};

}  // namespace fenk
