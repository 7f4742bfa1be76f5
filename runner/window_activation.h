#pragma once
// Bringing the main window to the user.
#include "runner/native_window.h"

namespace fenk::runner {

class WindowActivation {
public:
    // Makes a shown window the foreground window, also when another
    // program's window is in front.
    static void BringToFront(NativeWindow window);
    // When the window is not in front: flashes its taskbar entry until it is.
    static void RequestAttention(NativeWindow window);
};

}  // namespace fenk::runner
