// Notification-area icon id 1 of the main window, version 4 events on
// WM_APP + 1. Explorer's "TaskbarCreated" broadcast adds it again.
#include "runner/tray_icon.h"

#include "runner/window_hook_win.h"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <cwchar>

namespace fenk::runner {
namespace {

constexpr UINT kIconId = 1;
constexpr UINT kCallbackMessage = WM_APP + 1;
constexpr int kIconResource = 101;
constexpr UINT_PTR kOpenItem = 1;
constexpr UINT_PTR kQuitItem = 2;

// Takes system metric indexes such as SM_CXICON, not pixel sizes. LR_SHARED leaves the handle with
// the system, so callers must not destroy it.
HICON programIcon(int metricX, int metricY) {
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIconResource),
                                         IMAGE_ICON, GetSystemMetrics(metricX),
                                         GetSystemMetrics(metricY), LR_SHARED));
}

// Copies at most units characters, capped at N - 1 so that the terminator fits. In a large enough
// array with units 5, four letters plus an emoji are 6 units; the cut falls between the emoji's
// halves, so n drops from 5 to 4.
template <std::size_t N>
void copyCut(wchar_t (&target)[N], const std::wstring& text, std::size_t units) {
    std::size_t n = std::min({text.size(), units, N - 1});
    // Never keep half of a surrogate pair.
    if (n < text.size() && n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    std::wmemcpy(target, text.data(), n);
    target[n] = L'\0';
}

}  // namespace

struct TrayIcon::Impl {
    HWND window = nullptr;
    TrayEvents events;
    std::wstring openText = L"\u6253\u5f00 Zolva";
    std::wstring quitText = L"\u9000\u51fa Zolva";
    bool added = false;
    // Handed out at run time by RegisterWindowMessageW, so it cannot be a compile-time constant
    // like kCallbackMessage.
    UINT taskbarCreated = 0;
    // Declared last and so destroyed first: the window stops calling the handler before the events
    // and texts it uses go away.
    std::unique_ptr<WindowHook> hook;

    // The shell knows the icon by hWnd and uID together, so each call starts from this structure.
    // flags names the optional fields that the caller then fills in.
    NOTIFYICONDATAW data(UINT flags) const {
        NOTIFYICONDATAW nid{};
        nid.cbSize = sizeof nid;
        nid.hWnd = window;
        nid.uID = kIconId;
        nid.uFlags = flags;
        return nid;
    }

    void showMenu() {
        HMENU menu = CreatePopupMenu();
        AppendMenuW(menu, MF_STRING, kOpenItem, openText.c_str());
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, kQuitItem, quitText.c_str());
        POINT cursor;
        GetCursorPos(&cursor);
        // Without the window in front, the menu would stay open when the user clicks elsewhere.
        SetForegroundWindow(window);
        // TPM_RETURNCMD returns the chosen item's id instead of sending WM_COMMAND; 0, for a
        // dismissed menu, matches neither item below.
        const UINT_PTR chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON,
                                               cursor.x, cursor.y, 0, window, nullptr);
        PostMessageW(window, WM_NULL, 0, 0);
        DestroyMenu(menu);
        if (chosen == kOpenItem) events.open();
        if (chosen == kQuitItem) events.quit();
    }

    void onTrayEvent(UINT event) {
        switch (event) {
            case WM_CONTEXTMENU:
            case WM_RBUTTONUP:
                showMenu();
                break;
            case WM_LBUTTONUP:
            case NIN_SELECT:
            case NIN_KEYSELECT:
                events.open();
                break;
            case NIN_BALLOONUSERCLICK:
                events.balloonClicked();
                break;
            default:
                break;
        }
    }
};

TrayIcon::TrayIcon(NativeWindow owner, TrayEvents events) : d_(std::make_unique<Impl>()) {
    d_->window = reinterpret_cast<HWND>(owner);
    d_->events = std::move(events);
    d_->taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    if (!d_->window) return;
    // The handler captures this, so the TrayIcon must stay at its address while the hook lives.
    d_->hook = std::make_unique<WindowHook>(
        d_->window, [this](UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
            if (message == d_->taskbarCreated) {
                d_->added = false;
                Add();
                return 0;
            }
            if (message != kCallbackMessage) return std::nullopt;
            // In version 4 the low word of lParam is the event and the high word the icon id.
            d_->onTrayEvent(LOWORD(lParam));
            return 0;
        });
}

TrayIcon::~TrayIcon() {
    if (!d_->added) return;
    NOTIFYICONDATAW nid = d_->data(0);
    Shell_NotifyIconW(NIM_DELETE, &nid);
}

bool TrayIcon::Add() {
    // Version 4 hides the standard tooltip unless NIF_SHOWTIP is given.
    NOTIFYICONDATAW nid = d_->data(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP);
    nid.uCallbackMessage = kCallbackMessage;
    nid.hIcon = programIcon(SM_CXSMICON, SM_CXSMICON);
    copyCut(nid.szTip, L"Zolva", kTipUnits);
    d_->added = Shell_NotifyIconW(NIM_ADD, &nid) != FALSE;
    // The version belongs to the added icon, so it is set again after each NIM_ADD, also when an
    // Explorer restart leads back here.
    nid.uVersion = NOTIFYICON_VERSION_4;
    Shell_NotifyIconW(NIM_SETVERSION, &nid);
    return d_->added;
}

bool TrayIcon::isAdded() const {
    return d_->added;
}

bool TrayIcon::canRestoreWindow() const {
    return true;
}

void TrayIcon::ShowBalloon(const std::string& title, const std::string& body) {
    NOTIFYICONDATAW nid = d_->data(NIF_INFO);
    copyCut(nid.szInfoTitle, wideFromUtf8(title), kTitleUnits);
    // An empty szInfo would remove the balloon instead of showing one, so a title alone gets a
    // space as its body.
    const std::wstring text = body.empty() ? L" " : wideFromUtf8(body);
    copyCut(nid.szInfo, text, kBodyUnits);
    nid.dwInfoFlags = NIIF_USER | NIIF_NOSOUND | NIIF_LARGE_ICON;
    nid.hBalloonIcon = programIcon(SM_CXICON, SM_CYICON);
    Shell_NotifyIconW(NIM_MODIFY, &nid);
}

void TrayIcon::setTip(const std::string& tip) {
    if (!d_->added) return;
    NOTIFYICONDATAW nid = d_->data(NIF_TIP | NIF_SHOWTIP);
    copyCut(nid.szTip, wideFromUtf8(tip), kTipUnits);
    Shell_NotifyIconW(NIM_MODIFY, &nid);
}

void TrayIcon::setBadgeCount(int) {}  // Windows shows the count as a taskbar overlay instead

// An empty text keeps the current one. showMenu builds the menu anew each time, so a change shows
// at its next opening.
void TrayIcon::setMenuTexts(const std::string& open, const std::string& quit) {
    if (!open.empty()) d_->openText = wideFromUtf8(open);
    if (!quit.empty()) d_->quitText = wideFromUtf8(quit);
}

}  // namespace fenk::runner
