#include "ui/nav/keep_typing.h"

namespace fenk::keep_typing {

Observable<int>& chatPicked() {
    static Observable<int> picked{0};
    return picked;
}

}  // namespace fenk::keep_typing
