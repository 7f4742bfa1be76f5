#pragma once
// One system-wide key combination that reaches the runner while another
// program is in front. Holding the keys down counts as one press.
#include "runner/hot_key_combo.h"
#include "runner/native_window.h"

#include <functional>
#include <memory>

namespace fenk::runner {

class GlobalHotKey {
public:
    GlobalHotKey(NativeWindow window, std::function<void()> onPressed);
    ~GlobalHotKey();  // unregisters
    GlobalHotKey(const GlobalHotKey&) = delete;
    GlobalHotKey& operator=(const GlobalHotKey&) = delete;

    // Replaces the registration; false when the system refuses the combination
    // (another program holds it, or there is no way to grab keys).
    bool Register(const HotKeyCombo& combo);
    void Unregister();
    bool isRegistered() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace fenk::runner
