// The location sheet over a scripted position layer: what it shows while
// locating, on each failure (a platform that never answers included), what
// it answers for send and for a live duration; grabbed light and dark.
#include <gtest/gtest.h>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "engine/fake_clock.h"
#include "im/kinds/live_device.h"
#include "services/i18n.h"
#include "support/ui_helpers.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page.h"
#include "ui/location/location_sheet.h"
#include "ui/theme/theme_controller.h"

namespace fenk::ui::location {
namespace {

// A position layer whose answers each test sets; a position request can be
// held open (as a platform without a fix does) until answer() is called.
class SheetGeo final : public live::GeoService {
public:
    // The fields are set directly by the tests. The defaults describe a device that has its
    // service on, permission granted and a position ready at once.
    bool enabled = true;
    live::GeoPermission state = live::GeoPermission::granted;
    live::GeoPermission afterRequest = live::GeoPermission::granted;
    // The digits are chosen to show rounding: the latitude goes up to 31.230416, the longitude
    // down to 121.473701, and the accuracy of 8.6 is displayed as 9.
    std::optional<LiveFix> fix = LiveFix{31.2304159, 121.4737012, 8.6};
    bool hold = false;
    int requests = 0;

    bool serviceEnabled() override { return enabled; }
    live::GeoPermission permission() override { return state; }
    // Stores the new state as well as returning it, so a later permission() call agrees with what
    // the request answered. The counter lets tests prove that no request was made.
    QCoro::Task<live::GeoPermission> requestPermission() override {
        ++requests;
        state = afterRequest;
        co_return afterRequest;
    }
    QCoro::Task<std::optional<LiveFix>> currentPosition() override {
        // The flag is read once, when the call starts. Clearing it later frees new requests but
        // not one already waiting, which ends when the fake clock has moved an hour. The fix is
        // read after the wait, so such a request would return the value set by then.
        if (hold) co_await Clock::I().delay(3'600'000);  // far past any time limit
        co_return fix;
    }
};

class LocationSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before any sheet opens, since the sheet takes its position from this service.
        live::setGeoService(&geo);
        nav = std::make_unique<Navigator>();
        page = new Page("Chat");
        nav->push(page);
        test::showSized(nav.get(), 480, 760);
    }
    void TearDown() override {
        // A sheet left open is cancelled, so its opener ends.
        if (QWidget* cancel = test::find(nav.get(), "locationCancel"); cancel && cancel->isVisible())
            test::click(nav.get(), "locationCancel");
        test::processEvents();
        nav.reset();
        test::flushDeletes();
        // The service is a member of the fixture, so its pointer must be withdrawn before the
        // fixture is destroyed. It comes last because the sheet and its coroutines may still use
        // the service while they close.
        live::setGeoService(nullptr);
    }
    // Opens the sheet; the answer lands in pick once it closes.
    LocationSheet* open(bool offerLive) {
        // Both are reset because some tests open several sheets in a row; an old answer would
        // otherwise pass for the new one.
        done = false;
        pick.reset();
        // As parameters, the fixture and the flag live in the coroutine frame, which outlasts this
        // lambda.
        launch(page, [](LocationSheetTest* self, bool live) -> QCoro::Task<> {
            auto asking = showLocationSheet(self->page, live);
            self->pick = co_await std::move(asking);
            self->done = true;
        }(this, offerLive));
        test::processEvents();
        return test::find<LocationSheet>(nav.get(), "locationSheet");
    }
    QString status() { return test::need<QLabel>(nav.get(), "locationStatus")->text(); }

    // Declared first, so it is destroyed last: whatever the other members still do with the clock
    // meets the fake one.
    ScopedFakeClock fake;
    SheetGeo geo;
    std::unique_ptr<Navigator> nav;
    Page* page = nullptr;
    std::optional<LocationPick> pick;
    bool done = false;
};

TEST(LocationRounding, SixDecimals) {
    EXPECT_DOUBLE_EQ(roundCoordinate(31.2304159), 31.230416);
    // Rounds to zero from below; the comparison holds even if the result is a negative zero.
    EXPECT_DOUBLE_EQ(roundCoordinate(-0.0000004), 0.0);
    EXPECT_DOUBLE_EQ(roundCoordinate(121.4737), 121.4737);
}

TEST_F(LocationSheetTest, SendWaitsForThePositionAndSendsRoundedPlace) {
    // Walks one sheet through its whole life: a request that hangs, the time limit, a retry that
    // succeeds, and sending.
    geo.hold = true;
    LocationSheet* sheet = open(false);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(status(), i18n::t("components.locationSheet.locating"));
    EXPECT_FALSE(test::need<QPushButton>(nav.get(), "locationSend")->isEnabled());
    EXPECT_EQ(test::find(nav.get(), "live-duration-15"), nullptr) << "no live section unless offered";
    // From here on a new request would answer at once, so if the click on the hidden button did
    // start one, the time limit checks below would notice.
    geo.hold = false;
    test::click(nav.get(), "locationRetry");  // hidden while locating: nothing happens
    // One millisecond before the limit there must be no error yet; the next one brings it.
    fake.clock.advance(LocationSheet::kLocateTimeoutMs - 1);
    EXPECT_TRUE(sheet->error().isEmpty());
    fake.clock.advance(1);
    test::processEvents();
    // A platform that never answers ends in the failure text, not a spinner for ever.
    EXPECT_EQ(status(), i18n::t("components.locationSheet.failed"));
    // The button is visible now. This request does not wait, so the status has changed by the time
    // the click returns.
    ASSERT_TRUE(test::click(nav.get(), "locationRetry"));
    EXPECT_EQ(status(), i18n::t("components.locationSheet.got") + "\n" +
                            i18n::t("components.locationSheet.accuracy",
                                    {{"lat", "31.230416"}, {"lng", "121.473701"}, {"acc", "9"}}));

    // Blanks only: the default name; fields stop at their limits.
    ASSERT_TRUE(test::type(nav.get(), "locationName", "   "));
    ASSERT_TRUE(test::type(nav.get(), "locationAddress", QString(90, 'a')));
    // Ninety letters are typed and the field itself cuts them, so the sent address further down
    // has 80.
    EXPECT_EQ(test::need<QLineEdit>(nav.get(), "locationAddress")->text().size(), LocationSheet::kAddressMax);
    ASSERT_TRUE(test::click(nav.get(), "locationSend"));
    test::processEvents();
    ASSERT_TRUE(done);
    ASSERT_TRUE(pick && pick->place);
    // A pick carries either a place or a live duration; Send fills in the place.
    EXPECT_FALSE(pick->liveMinutes);
    EXPECT_EQ(pick->place->name, i18n::t("components.locationSheet.myPlace"));
    EXPECT_EQ(pick->place->address, QString(80, 'a'));
    EXPECT_DOUBLE_EQ(pick->place->latitude, 31.230416);
    EXPECT_DOUBLE_EQ(pick->place->longitude, 121.473701);
    fake.clock.advance(3'600'000);  // lets the abandoned request end
}

TEST_F(LocationSheetTest, FailuresShowTheirTextAndKeepLiveDurations) {
    // A null text marks the row that ends with a position. The requests column is the number of
    // permission prompts expected: one when plainly denied, none when the service is off,
    // permission is already granted, or it is denied for ever.
    struct Case {
        const char* what;
        bool enabled;
        live::GeoPermission state, afterRequest;
        bool noFix;
        const char* text;
        int requests;
    };
    using P = live::GeoPermission;
    const Case cases[] = {
        {"service off", false, P::granted, P::granted, false, "app.chat.locationSheet.serviceOff", 0},
        {"denied, asked once, still denied", true, P::denied, P::denied, false, "components.locationSheet.noPermission", 1},
        {"denied for ever: not asked", true, P::deniedForever, P::granted, false, "components.locationSheet.noPermission", 0},
        {"denied, then granted", true, P::denied, P::granted, false, nullptr, 1},
        {"no fix", true, P::granted, P::granted, true, "components.locationSheet.failed", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        geo.enabled = c.enabled;
        geo.state = c.state;
        geo.afterRequest = c.afterRequest;
        geo.fix = c.noFix ? std::nullopt : std::optional(LiveFix{1.5, 2.5, 3});
        geo.requests = 0;
        // The live section is offered in each row, because the duration buttons must work even
        // where no position was found.
        LocationSheet* sheet = open(true);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(geo.requests, c.requests);
        if (c.text) {
            EXPECT_EQ(status(), i18n::t(c.text));
            EXPECT_TRUE(test::need(nav.get(), "locationRetry")->isVisible());
            EXPECT_FALSE(test::need<QPushButton>(nav.get(), "locationSend")->isEnabled());
        } else {
            EXPECT_TRUE(sheet->position().has_value());
        }
        // The 0-minute choice answers 0 (until stopped), not nothing.
        ASSERT_TRUE(test::click(nav.get(), "live-duration-0"));
        test::processEvents();
        ASSERT_TRUE(done && pick);
        // Compares the optional with 0, so a pick without a duration fails here too, although both
        // would look false in a careless check of the number.
        EXPECT_EQ(pick->liveMinutes, 0);
        EXPECT_FALSE(pick->place);
        // Removes the closed sheet before the next round, so the lookup by name cannot find the
        // old one.
        test::flushDeletes();
    }
}

TEST_F(LocationSheetTest, ARetryThatFailsKeepsTheEarlierPosition) {
    LocationSheet* sheet = open(true);
    ASSERT_TRUE(sheet && sheet->position());
    geo.enabled = false;
    // Runs the locating step directly on the open sheet, now with the service off. The failure
    // must neither clear the position found at opening nor disable Send.
    launch(sheet, sheet->_locate());
    test::processEvents();
    EXPECT_TRUE(sheet->position().has_value());
    EXPECT_TRUE(test::need<QPushButton>(nav.get(), "locationSend")->isEnabled());
    ASSERT_TRUE(test::click(nav.get(), "live-duration-480"));
    test::processEvents();
    EXPECT_EQ(pick->liveMinutes, 480);
}

// The parameter picks the theme: true for dark, false for light.
class LocationSheetShots : public LocationSheetTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LocationSheetShots, LocatedAndFailed) {
    themes().install();
    themes().setMode(GetParam() ? ThemeMode::Dark : ThemeMode::Light);
    // Moves past the theme's colour animation, so the grabbed picture shows the final colours and
    // not a blend.
    fake.clock.advance(ThemeController::kAnimationMs);
    const QString suffix = GetParam() ? "dark" : "light";
    open(true);
    test::type(nav.get(), "locationName", "Lakeside cafe");
    EXPECT_TRUE(test::grabPng(nav.get(), test::shotsDir() + "/location_sheet_located_" + suffix + ".png"));
    test::click(nav.get(), "locationCancel");
    // The first sheet must be gone before the second opens, as both go by the same object name.
    // The second is left open and cancelled in TearDown.
    test::flushDeletes();
    geo.enabled = false;
    open(false);
    EXPECT_TRUE(test::grabPng(nav.get(), test::shotsDir() + "/location_sheet_off_" + suffix + ".png"));
    // The theme controller is shared beyond this test, so light mode is restored and its animation
    // run to the end while the fake clock is still in place.
    themes().setMode(ThemeMode::Light);
    fake.clock.advance(ThemeController::kAnimationMs);
}

INSTANTIATE_TEST_SUITE_P(Themes, LocationSheetShots, ::testing::Bool());

}  // namespace
}  // namespace fenk::ui::location
