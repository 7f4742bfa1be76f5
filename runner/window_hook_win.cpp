/*
 * Passes a window's messages to a handler first, and converts text between UTF-8 and UTF-16. The
 * hook's own address is both subclass id and reference data, so several hooks can share a window
 * and procedure finds its object. A message goes on down the chain only when the handler returns
 * nothing.
 */
#include "runner/window_hook_win.h"

#include <commctrl.h>

#include <string>
#include <string_view>

namespace fenk::runner {

WindowHook::WindowHook(HWND window, Handler handler)
    : window_(window), handler_(std::move(handler)) {
    SetWindowSubclass(window_, procedure, reinterpret_cast<UINT_PTR>(this),
                      reinterpret_cast<DWORD_PTR>(this));
}

WindowHook::~WindowHook() {
    RemoveWindowSubclass(window_, procedure, reinterpret_cast<UINT_PTR>(this));
}

LRESULT CALLBACK WindowHook::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR, DWORD_PTR self) {
    auto* hook = reinterpret_cast<WindowHook*>(self);
    if (auto handled = hook->handler_(message, wParam, lParam)) return *handled;
    return DefSubclassProc(window, message, wParam, lParam);
}

std::wstring wideFromUtf8(std::string_view text) {
    // The conversion call fails on length 0, so empty text ends here. Otherwise the first call
    // counts and the second fills: "é" is 2 bytes and gives n = 1.
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(std::size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

std::string utf8FromWide(std::wstring_view text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace fenk::runner
