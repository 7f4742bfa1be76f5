// Pictures of the home window wide and narrow, the tab settings page, the
// update dialog and the announcement banner, in both appearances, for a
// look by eye.
#include <QVBoxLayout>

#include "engine/fake_clock.h"
#include "home/home_fixture.h"
#include "services/i18n.h"
#include "ui/home/announcement_banner.h"
#include "ui/home/home_tabs.h"
#include "ui/home/tab_settings_page.h"
#include "ui/home/update_dialog.h"
#include "ui/kit/modal.h"
#include "ui/kit/overlay.h"
#include "ui/theme/theme_controller.h"

namespace fenk::ui {
namespace {

// Renders the screens to PNG files, once per brightness. SetUp fixes language, theme and badge
// counts, each test arranges a window, and shot() lets the fake clock run on before it grabs the
// widget. The tests check only that the picture was written, so a changed look does not fail them.
class HomeShots : public HomeTest, public ::testing::WithParamInterface<Brightness> {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        test::await(i18n::setLang("en"));
        themes().install();
        themes().setMode(GetParam() == Brightness::Dark ? ThemeMode::Dark : ThemeMode::Light);
        // Runs the theme's colour animation to its end, so that no picture catches a mix of both
        // appearances.
        fake.clock.advance(ThemeController::kAnimationMs);
        nav::setChatPageFactory({});
        home_page::chatsBadge().set(7);
        im->groupInvites.set(2);
    }
    // Badge and theme are process-wide and would carry over into later tests, so they are put back
    // before the base fixture is torn down.
    void TearDown() override {
        home_page::chatsBadge().set(0);
        themes().setMode(ThemeMode::Light);
        fake.clock.advance(ThemeController::kAnimationMs);
        HomeTest::TearDown();
    }
    // Moves the fake clock 400 ms on and then handles pending events, so timed changes settle
    // first. The name "wide_chat" in dark mode becomes home_wide_chat_dark.png.
    void shot(QWidget* w, const QString& name) {
        fake.clock.advance(400);
        test::processEvents();
        const QString suffix = GetParam() == Brightness::Dark ? "dark" : "light";
        EXPECT_TRUE(test::grabPng(w, test::shotsDir() + "/home_" + name + "_" + suffix + ".png"));
    }
    ScopedFakeClock fake;
};

TEST_P(HomeShots, WideAndNarrow) {
    open(1100, 720);
    shot(root.get(), "wide_empty");
    split::showChat(root.get(), chatNamed("si_alice_bob", "Bob Miller"));
    shot(root.get(), "wide_chat");
    split::pane().set(std::nullopt);
    // 420 lies well below the width of 900 at which the split layout starts.
    root->resize(420, 720);
    shot(root.get(), "narrow");
    home->setTab(2);
    shot(root.get(), "narrow_me");
}

TEST_P(HomeShots, TabSettingsPage) {
    // Saved before the page is built, so the picture shows a changed arrangement: tab 4 hidden and
    // the last used tab as the start.
    TabPrefs::save(TabLayout{}.withHidden(4, true).withOpen("last"));
    root = std::make_unique<Navigator>();
    root->push(new TabSettingsPage);
    test::showSized(root.get(), 420, 760);
    shot(root.get(), "tab_settings");
}

TEST_P(HomeShots, UpdateDialogAndBanner) {
    open(1100, 720);
    AvailableUpdate offer;
    offer.manifest.version = "2.1.0";
    offer.manifest.notes = "• Faster start-up\n• Tab bar settings\n• Fixes for notifications";
    offer.asset.url = "https://updates.zolva.test/Zolva-2.1.0.exe";
    offer.asset.size = 48'600'000;
    offer.current = "1.9.0";
    auto dialog = update_dialog::showUpdateDialog(home, offer);
    shot(root.get(), "update_dialog");
    // The dialog's task completes only once the dialog closes, so without this dismissal the await
    // below would not return.
    qobject_cast<ModalRoute*>(root->overlay()->entries(Overlay::Layer::Modal).front())->dismiss();
    test::await(std::move(dialog));

    auto frame = std::make_unique<QWidget>();
    frame->setAttribute(Qt::WA_StyledBackground);
    frame->setProperty("surface", "bg");
    // The frame is a window of its own outside the root navigator, so it is handed to the theme
    // separately.
    themes().adopt(frame.get());
    auto* layout = new QVBoxLayout(frame.get());
    layout->setContentsMargins(0, 8, 0, 8);
    // The announcement comes from a coroutine that never suspends, so the banner needs no server.
    layout->addWidget(new AnnouncementBanner(frame.get(), []() -> QCoro::Task<std::optional<api::Announcement>> {
        co_return api::Announcement{"a1", "Scheduled maintenance on Sunday night",
                                    "Messages may arrive late between 02:00 and 03:00."};
    }));
    layout->addStretch(1);
    test::showSized(frame.get(), 360, 96);
    shot(frame.get(), "banner");
}

INSTANTIATE_TEST_SUITE_P(BothAppearances, HomeShots,
                         ::testing::Values(Brightness::Light, Brightness::Dark));

}  // namespace
}  // namespace fenk::ui
