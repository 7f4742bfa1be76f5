// RegisterHotKey for the main window, id 1; WM_HOTKEY arrives through the
// window's message queue.
#include "runner/global_hot_key.h"

#include "runner/window_hook_win.h"

namespace fenk::runner {
namespace {

constexpr int kHotKeyId = 1;
// functionKey counts from 1, so F1 gives 111 + 1 = 112 and F9 gives 120.
constexpr UINT kFirstFunctionKey = 111;  // VK_F1 - 1

}  // namespace

struct GlobalHotKey::Impl {
    HWND window = nullptr;
    bool registered = false;
    std::unique_ptr<WindowHook> hook;
};

GlobalHotKey::GlobalHotKey(NativeWindow window, std::function<void()> onPressed)
    : d_(std::make_unique<Impl>()) {
    d_->window = reinterpret_cast<HWND>(window);
    if (!d_->window) return;
    // The callback holds its own copy of onPressed. It answers WM_HOTKEY with this id by returning
    // 0 and gives no result for other messages.
    d_->hook = std::make_unique<WindowHook>(
        d_->window, [onPressed](UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
            if (message != WM_HOTKEY || wParam != kHotKeyId) return std::nullopt;
            onPressed();
            return 0;
        });
}

GlobalHotKey::~GlobalHotKey() {
    Unregister();
}

// The former combination is dropped first, so after a refusal none is registered.
bool GlobalHotKey::Register(const HotKeyCombo& combo) {
    Unregister();
    // MOD_NOREPEAT stops a held combination from sending WM_HOTKEY again, which makes holding it
    // count as one press.
    UINT modifiers = MOD_NOREPEAT;
    if (combo.control) modifiers |= MOD_CONTROL;
    if (combo.alt) modifiers |= MOD_ALT;
    if (combo.shift) modifiers |= MOD_SHIFT;
    if (combo.win) modifiers |= MOD_WIN;
    // The virtual-key codes of A-Z and 0-9 equal their ASCII codes, so the character is passed
    // unchanged.
    const UINT key = combo.functionKey ? kFirstFunctionKey + UINT(combo.functionKey)
                                       : UINT(static_cast<unsigned char>(combo.character));
    d_->registered = RegisterHotKey(d_->window, kHotKeyId, modifiers, key) != FALSE;
    return d_->registered;
}

void GlobalHotKey::Unregister() {
    if (!d_->registered) return;
    UnregisterHotKey(d_->window, kHotKeyId);
    d_->registered = false;
}

bool GlobalHotKey::isRegistered() const {
    return d_->registered;
}

}  // namespace fenk::runner
