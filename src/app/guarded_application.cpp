/*
 * Wraps each Qt event delivery in stall timing and an exception guard that reports what escapes
 * and answers false.
 */
#include "app/guarded_application.h"

#include <QEvent>

#include <exception>

#include "desktop/uncaught.h"
#include "engine/stall_watchdog.h"

namespace fenk::app {

bool deliverGuarded(const std::function<bool()>& deliver, const char* where) noexcept {
    QString what;
    // Stays null when the thrown object is not a std::exception; isOutage is still asked about it.
    std::exception_ptr error;
    try {
        return deliver();
    } catch (const std::exception& e) {
        what = QString::fromUtf8(e.what());
        error = std::current_exception();
    } catch (...) {
        what = QStringLiteral("unknown error");
    }
    // Without this second try a throwing reporter would end the process, since the function is
    // noexcept.
    try {
        if (uncaught::isOutage(error))
            uncaught::noteOutage(what, QString::fromUtf8(where));
        else
            uncaught::report(what, QString::fromUtf8(where));
    } catch (...) {
    }
    return false;
}

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {
    StallWatchdog::I().install();
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    const StallWatchdog::Delivery timed(receiver, event);
    return deliverGuarded([&] { return QApplication::notify(receiver, event); }, "(event handler)");
}

}  // namespace fenk::app
