#pragma once
// Bringing the main window to the user.
#include "runner/native_window.h"

namespace fenk::runner {

class WindowActivation {
public:
    // Restores a minimised window, shows a hidden one and brings it to the
    // front, also when another program's window is in front.
    static void Activate(NativeWindow window);
    // When the window is not in front: flashes its taskbar entry until it is.
    static void RequestAttention(NativeWindow window);
};

}  // namespace fenk::runner
