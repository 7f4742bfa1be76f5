#include "im/session/im_async.h"

#include "desktop/uncaught.h"

#include <QString>

namespace fenk::im_async {

void reportUnawaited(std::exception_ptr error) {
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
        uncaught::noteOutage(what, QStringLiteral("(background task)"));
    else
        uncaught::report(what, QStringLiteral("(background task)"));
}

}  // namespace fenk::im_async
