#include "im/session/im_async.h"

#include "util/detach.h"

namespace fenk::im_async {

void reportUnawaited(std::exception_ptr error) {
    reportDetached(std::move(error), "(background task)");
}

}  // namespace fenk::im_async
