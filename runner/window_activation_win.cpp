#include "runner/window_activation.h"

#include <windows.h>

namespace fenk::runner {

void WindowActivation::BringToFront(NativeWindow handle) {
    HWND window = reinterpret_cast<HWND>(handle);
    HWND foreground = GetForegroundWindow();
    if (!foreground) {
        SetForegroundWindow(window);
        BringWindowToTop(window);
        return;
    }
    const DWORD foregroundThread = GetWindowThreadProcessId(foreground, nullptr);
    const DWORD current = GetCurrentThreadId();
    // Windows lets only the foreground thread take the foreground; joining its
    // input queue for a moment makes this thread count as that one.
    if (foregroundThread != 0 && foregroundThread != current) {
        AttachThreadInput(current, foregroundThread, TRUE);
        SetForegroundWindow(window);
        BringWindowToTop(window);
        AttachThreadInput(current, foregroundThread, FALSE);
    } else {
        SetForegroundWindow(window);
        BringWindowToTop(window);
    }
}

void WindowActivation::RequestAttention(NativeWindow handle) {
    HWND window = reinterpret_cast<HWND>(handle);
    if (GetForegroundWindow() == window) return;
    FLASHWINFO flash{};
    flash.cbSize = sizeof flash;
    flash.hwnd = window;
    flash.dwFlags = FLASHW_TRAY | FLASHW_TIMERNOFG;
    flash.uCount = 0;
    flash.dwTimeout = 0;
    FlashWindowEx(&flash);
}

}  // namespace fenk::runner
