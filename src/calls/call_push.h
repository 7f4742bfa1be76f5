#pragma once
// Native push ringing. The desktop has none: attach only runs the hook and
// ringsNative always answers false, so the notifier shows its own balloon.
#include <functional>

namespace fenk::calls {

class CallPush {
public:
    static CallPush& I();
    // Whether native push ringing is on (false by default).
    static std::function<bool()> enabled;
    // After login and after logout.
    void attach();
    bool ringsNative();
};

}  // namespace fenk::calls
