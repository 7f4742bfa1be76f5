#include "im/session/im_async.h"

namespace fenk::im_async {

void reportUnawaited(std::exception_ptr error) {
    reportDetached(std::move(error), "(background task)");
}

}  // namespace fenk::im_async
