#include "app/guarded_application.h"

#include <QEvent>

#include <exception>

#include "desktop/uncaught.h"

namespace fenk::app {

bool deliverGuarded(const std::function<bool()>& deliver, const char* where) noexcept {
    QString what;
    try {
        return deliver();
    } catch (const std::exception& e) {
        what = QString::fromUtf8(e.what());
    } catch (...) {
        what = QStringLiteral("unknown error");
    }
    try {
        uncaught::report(what, QString::fromUtf8(where));
    } catch (...) {
    }
    return false;
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    return deliverGuarded([&] { return QApplication::notify(receiver, event); }, "(event handler)");
}

}  // namespace fenk::app
