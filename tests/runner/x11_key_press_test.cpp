// Key events as the X server reports them for a grabbed hot key, handed to the
// application's native event filters: a held key, and the release-and-press
// pairs of auto-repeat (which share one timestamp), count as one press.
#include "desktop_fixture.h"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace fenk::runner {
namespace {

class OnX11Keys : public DesktopFixture {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the xcb platform";
        DesktopFixture::SetUp();
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(x11->connection());
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, 0xffc4);  // F7
        f7 = codes ? codes[0] : 0;
        free(codes);
        xcb_key_symbols_free(symbols);
    }
    void TearDown() override {
        if (QGuiApplication::platformName() == "xcb") DesktopFixture::TearDown();
    }

    // Delivers one key event through the dispatcher's native filters; true
    // when a filter took it.
    bool deliver(bool press, xcb_keycode_t key, uint16_t state, xcb_timestamp_t time) {
        xcb_key_press_event_t event{};
        event.response_type = press ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
        event.detail = key;
        event.state = state;
        event.time = time;
        qintptr result = 0;
        return QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t",
                                                                       &event, &result);
    }
    int hotKeys() const {
        return int(std::count_if(toApp.begin(), toApp.end(),
                                 [](const MethodCall& c) { return c.method == "hotKey"; }));
    }

    xcb_keycode_t f7 = 0;
};

TEST_F(OnX11Keys, HeldOrRepeatingHotKeyIsOnePress) {
    ASSERT_NE(f7, 0);
    ASSERT_EQ(call("setHotKey", "Ctrl+Alt+F7").value(), Value(true));
    constexpr uint16_t ctrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
    constexpr uint16_t numLock = XCB_MOD_MASK_2;
    struct Event {
        bool press;
        uint16_t state;
        xcb_timestamp_t time;
        int hotKeysAfter;
    };
    const std::vector<Event> events{
        {true, ctrlAlt, 100, 1},
        {true, ctrlAlt, 130, 1},            // still held
        {false, ctrlAlt, 160, 1},           // auto-repeat: release and press
        {true, ctrlAlt, 160, 1},            //   with one timestamp
        {false, ctrlAlt, 190, 1},           // let go
        {true, ctrlAlt | numLock, 400, 2},  // a new press, Num Lock on
        {false, ctrlAlt | numLock, 450, 2},
        {true, XCB_MOD_MASK_CONTROL, 500, 2},  // another combination
    };
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        deliver(e.press, f7, e.state, e.time);
        EXPECT_EQ(hotKeys(), e.hotKeysAfter) << "event " << i;
    }

    call("setHotKey", "");
    EXPECT_FALSE(deliver(true, f7, ctrlAlt, 600)) << "a cleared hot key leaves keys alone";
    EXPECT_EQ(hotKeys(), 2);
}

}  // namespace
}  // namespace fenk::runner
