#include "im/session/im_async.h"

#include "desktop/uncaught.h"
#include "util/detach.h"

#include <QString>

namespace fenk {

// util/detach.h's reporter, defined here with the other task tools.
void reportDetached(std::exception_ptr error, const char* where) noexcept {
    try {
        QString what = QStringLiteral("unknown error");
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            what = QString::fromUtf8(e.what());
        } catch (...) {
        }
        // During an outage background work fails to reach the server: the
        // connection state tells the user, and nothing is wrong with the app.
        if (uncaught::isOutage(error))
            uncaught::noteOutage(what, QString::fromUtf8(where));
        else
            uncaught::report(what, QString::fromUtf8(where));
    } catch (...) {
        // Reporting failed (out of memory, a sink that threw): nothing more to do.
    }
}

}  // namespace fenk

namespace fenk::im_async {

void reportUnawaited(std::exception_ptr error) {
    reportDetached(std::move(error), "(background task)");
}

}  // namespace fenk::im_async
