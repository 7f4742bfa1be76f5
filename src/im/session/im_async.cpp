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
    uncaught::report(what, QStringLiteral("(background task)"));
}

}  // namespace fenk::im_async
