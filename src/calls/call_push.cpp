/*
 * Runs the hook on attach and on each ringsNative call but ignores its answer.
 */
#include "calls/call_push.h"

namespace fenk::calls {

std::function<bool()> CallPush::enabled = [] { return false; };

CallPush& CallPush::I() {
    static CallPush p;
    return p;
}

void CallPush::attach() {
    if (enabled) enabled();
}

bool CallPush::ringsNative() {
    if (enabled) enabled();
    return false;
}

}  // namespace fenk::calls
