#pragma once
// The last-resort guard of the running app: an exception that escapes an
// event handler (a paint, a click, a queued call, a timer) is reported through
// the uncaught-error reporter and the event counts as not handled; the app
// keeps running instead of ending. Every delivery is timed by the UI-stall
// watchdog. A safety net only: code that reads outside
// data reads it without throwing in the first place.
#include <QApplication>

#include <functional>

#include "app/app_entry.h"

namespace fenk::app {

// Runs deliver; an exception it lets escape is reported (with where) and
// answered as false. Nothing escapes.
FENK_APP_API bool deliverGuarded(const std::function<bool()>& deliver, const char* where) noexcept;

class FENK_APP_API GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace fenk::app
