#pragma once
// Lets a Windows service see the main window's messages without owning its
// window procedure: the window is subclassed for the life of the hook.

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace fenk::runner {

class WindowHook {
public:
    // Returns a result for messages it handled, nothing to pass them on.
    using Handler = std::function<std::optional<LRESULT>(UINT message, WPARAM, LPARAM)>;

    WindowHook(HWND window, Handler handler);
    ~WindowHook();
    WindowHook(const WindowHook&) = delete;
    WindowHook& operator=(const WindowHook&) = delete;

private:
    static LRESULT CALLBACK procedure(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    HWND window_;
    Handler handler_;
};

// Converts UTF-8 to UTF-16; invalid sequences become replacement characters.
std::wstring wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);

}  // namespace fenk::runner
