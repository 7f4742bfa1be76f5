#pragma once
// Runs a function when the scope ends, also when it ends by an error (or a
// coroutine frame is destroyed).
#include <functional>

namespace fenk {

struct ScopeExit {
    std::function<void()> fn;
    ~ScopeExit() {
        if (fn) fn();
    }
};

}  // namespace fenk
