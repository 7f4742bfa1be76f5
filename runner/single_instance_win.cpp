// A named mutex marks the first instance; a second one finds the main window
// by its class and title and posts it the registered activation message.
#include "runner/single_instance.h"

#include "runner/window_hook_win.h"

#include <windows.h>

#include <string>

namespace fenk::runner {
namespace {

// The "Local\" prefix keeps the name within one log-on session, so another session has its own
// first instance.
constexpr wchar_t kMutexName[] = L"Local\\app.zolva";
constexpr wchar_t kActivateMessage[] = L"FenkActivate";
// Qt names its top-level window classes "Qt<version>QWindowIcon".
constexpr wchar_t kClassPrefix[] = L"Qt";
constexpr wchar_t kClassSuffix[] = L"QWindowIcon";

// Carries the wanted title into the window enumeration and the match back out.
struct Search {
    const wchar_t* title;
    HWND found = nullptr;
};

bool isMainWindowClass(HWND window) {
    wchar_t name[128];
    const int n = GetClassNameW(window, name, 128);
    // A failed read gives an empty name, which matches neither prefix nor suffix.
    const std::wstring cls(name, n > 0 ? std::size_t(n) : 0);
    const std::wstring suffix(kClassSuffix);
    return cls.rfind(kClassPrefix, 0) == 0 && cls.size() >= suffix.size() &&
           cls.compare(cls.size() - suffix.size(), suffix.size(), suffix) == 0;
}

BOOL CALLBACK matchWindow(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    wchar_t title[64];
    const int n = GetWindowTextW(window, title, 64);
    // Untitled windows are passed over, and the class is looked up only once the title matches
    // exactly.
    if (n > 0 && std::wstring(title, std::size_t(n)) == search->title &&
        isMainWindowClass(window)) {
        search->found = window;
        // FALSE ends the enumeration at the first match.
        return FALSE;
    }
    return TRUE;
}

HWND findMainWindow(const wchar_t* title) {
    Search search{title};
    EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

struct SingleInstance::Impl {
    HANDLE mutex = nullptr;  // held until the process ends
    std::unique_ptr<WindowHook> hook;
};

SingleInstance::SingleInstance() : d_(std::make_unique<Impl>()) {}
SingleInstance::~SingleInstance() = default;

bool SingleInstance::Claim() {
    d_->mutex = CreateMutexW(nullptr, TRUE, kMutexName);
    // An existing mutex still yields a valid handle; only the last error tells the two cases
    // apart, so no other call may come between.
    if (!d_->mutex || GetLastError() != ERROR_ALREADY_EXISTS) return true;

    HWND first = findMainWindow(L"Zolva");
    if (!first) first = findMainWindow(L"\u5353\u5c9a");
    if (!first) return false;
    DWORD processId = 0;
    GetWindowThreadProcessId(first, &processId);
    // Windows limits who may take the foreground. This process passes its own right on before
    // posting, so the first instance can raise its window when the message arrives.
    AllowSetForegroundWindow(processId);
    PostMessageW(first, RegisterWindowMessageW(kActivateMessage), 0, 0);
    return false;
}

void SingleInstance::Listen(NativeWindow window, std::function<void()> onActivate) {
    // Registering the same string gives the same number in both processes, which is how the posted
    // message is recognised.
    const UINT activate = RegisterWindowMessageW(kActivateMessage);
    d_->hook = std::make_unique<WindowHook>(
        reinterpret_cast<HWND>(window),
        [activate, onActivate](UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (message != activate) return std::nullopt;
            onActivate();
            return 0;
        });
}

}  // namespace fenk::runner
