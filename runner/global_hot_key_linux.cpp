// A passive key grab on the X root window. The grab is made for every
// combination of the lock modifiers (Caps Lock, Num Lock) so it works
// whatever their state.
#include "runner/global_hot_key.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <vector>

namespace fenk::runner {
namespace {

// Register() and ungrab() walk this same list, so every variant grabbed is also released.
constexpr uint16_t kLockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                   XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
// The modifiers a combination can ask for; other state bits, the locks among them, are masked off
// before comparing.
constexpr uint16_t kModifierMask =
    XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4;
constexpr xcb_keysym_t kKeysymF1 = 0xffbe;

// Null without an application object or when Qt is not running on X11; Register() then returns
// false.
xcb_connection_t* x11Connection() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Letters use the lower-case keysym, the one a key gives without Shift; digits keep their ASCII
// code. F9 becomes 0xffbe + 8 = 0xffc6.
xcb_keysym_t keysymOf(const HotKeyCombo& combo) {
    if (combo.functionKey) return kKeysymF1 + xcb_keysym_t(combo.functionKey - 1);
    if (combo.character >= 'A' && combo.character <= 'Z')
        return xcb_keysym_t(combo.character - 'A' + 'a');
    return xcb_keysym_t(combo.character);
}

uint16_t modifiersOf(const HotKeyCombo& combo) {
    return uint16_t((combo.control ? XCB_MOD_MASK_CONTROL : 0) | (combo.alt ? XCB_MOD_MASK_1 : 0) |
                    (combo.shift ? XCB_MOD_MASK_SHIFT : 0) | (combo.win ? XCB_MOD_MASK_4 : 0));
}

}  // namespace

// Holds the grab's state and, as an application-wide event filter, picks its key events out of
// those Qt receives. keycode and modifiers describe a live grab only while registered is true.
struct GlobalHotKey::Impl : QAbstractNativeEventFilter {
    std::function<void()> onPressed;
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_keycode_t keycode = 0;
    uint16_t modifiers = 0;
    bool registered = false;
    bool held = false;
    xcb_timestamp_t lastRelease = 0;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (!registered || type != "xcb_generic_event_t") return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        // The top bit tells that a client sent the event; it is not part of the kind.
        const uint8_t kind = event->response_type & ~0x80;
        if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        // With Caps Lock on, a Control combination arrives as Control | Lock; the mask leaves
        // Control, which matches.
        if (key->detail != keycode || (key->state & kModifierMask) != modifiers) return false;
        if (kind == XCB_KEY_RELEASE) {
            held = false;
            lastRelease = key->time;
            return true;
        }
        // Auto-repeat sends release and press with one timestamp: not a new press.
        const bool repeat = held || key->time == lastRelease;
        held = true;
        if (!repeat) onPressed();
        return true;
    }

    // Needs the keycode and modifiers the grab was made with, so it has to run before Register()
    // overwrites them.
    void ungrab() {
        if (!registered) return;
        for (uint16_t lock : kLockMasks)
            xcb_ungrab_key(connection, keycode, root, modifiers | lock);
        // xcb queues requests; without the flush the keys could stay grabbed until something else
        // is sent.
        xcb_flush(connection);
        registered = false;
    }
};

// The window is not used, as the grab sits on the root window. The filter stays installed for the
// object's life, and the registered flag decides whether it looks at events.
GlobalHotKey::GlobalHotKey(NativeWindow, std::function<void()> onPressed)
    : d_(std::make_unique<Impl>()) {
    d_->onPressed = std::move(onPressed);
    d_->connection = x11Connection();
    if (!d_->connection) return;
    d_->root = xcb_setup_roots_iterator(xcb_get_setup(d_->connection)).data->root;
    qApp->installNativeEventFilter(d_.get());
}

GlobalHotKey::~GlobalHotKey() {
    Unregister();
    if (d_->connection && qApp) qApp->removeNativeEventFilter(d_.get());
}

bool GlobalHotKey::Register(const HotKeyCombo& combo) {
    Unregister();
    if (!d_->connection) return false;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(d_->connection);
    xcb_keycode_t* codes =
        symbols ? xcb_key_symbols_get_keycode(symbols, keysymOf(combo)) : nullptr;
    // The list ends with XCB_NO_SYMBOL, so the first entry is a usable keycode or that end mark.
    // Where several keys give the keysym, the first is taken.
    const xcb_keycode_t keycode = codes ? codes[0] : XCB_NO_SYMBOL;
    std::free(codes);
    if (symbols) xcb_key_symbols_free(symbols);
    if (keycode == XCB_NO_SYMBOL) return false;

    d_->keycode = keycode;
    d_->modifiers = modifiersOf(combo);
    bool ok = true;
    for (uint16_t lock : kLockMasks) {
        const xcb_void_cookie_t cookie =
            xcb_grab_key_checked(d_->connection, 1, d_->root, d_->modifiers | lock, keycode,
                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        // Waits for the server's answer, so a refusal is known before this returns.
        if (xcb_generic_error_t* error = xcb_request_check(d_->connection, cookie)) {
            std::free(error);
            ok = false;
        }
    }
    // Set even after a refusal: ungrab() does nothing while it is false, and the lock variants
    // that were granted must be released.
    d_->registered = true;
    d_->held = false;
    if (!ok) d_->ungrab();  // another client holds it
    return ok;
}

void GlobalHotKey::Unregister() {
    d_->ungrab();
}

bool GlobalHotKey::isRegistered() const {
    return d_->registered;
}

}  // namespace fenk::runner
