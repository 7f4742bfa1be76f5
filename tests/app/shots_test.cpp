// Pictures of the root view at the window's size, signed out and signed in,
// in both appearances, for a look by eye.
#include "app/root_view.h"
#include "im/im_fixture.h"
#include "support/ui_helpers.h"
#include "ui/auth/auth_env.h"
#include "ui/auth/auth_page.h"
#include "app/home_wiring.h"
#include "ui/theme/theme_controller.h"

namespace fenk::test {
namespace {

// Carries one RootView from the sign-in page to the home page and saves a PNG of each, once per
// brightness. The view builds its pages from the two factories passed by rootOver, which must run
// before shot because shot grabs root_. The theme is set before any widget exists, and TearDown
// destroys the view before taking the Im away from the sign-in screens.
class RootShots : public ImTest, public ::testing::WithParamInterface<ui::Brightness> {
protected:
    void SetUp() override {
        ImTest::SetUp();
        ui::themes().install();
        ui::themes().setMode(GetParam() == ui::Brightness::Dark ? ui::ThemeMode::Dark
                                                                : ui::ThemeMode::Light);
        // Runs the theme's animation to its end, so the pictures show final colours and not a
        // blend.
        clock.clock.advance(ui::ThemeController::kAnimationMs);
    }
    void TearDown() override {
        root_.reset();
        ui::auth::setIm(nullptr);
        ui::themes().setMode(ui::ThemeMode::Light);
        clock.clock.advance(ui::ThemeController::kAnimationMs);
        ImTest::TearDown();
    }
    app::RootView& rootOver(Im& im) {
        ui::auth::setIm(&im);
        root_ = std::make_unique<app::RootView>(
            im,
            [](std::optional<QString> n, QWidget* parent) -> QWidget* {
                return new ui::auth::AuthPage(n, false, QString(), parent);
            },
            [&im](QWidget* parent) -> QWidget* { return app::homeScreen(im, parent); });
        root_->resize(1100, 760);
        root_->show();
        return *root_;
    }
    void shot(const QString& name) {
        clock.clock.advance(400);
        processEvents();
        const QString suffix = GetParam() == ui::Brightness::Dark ? "dark" : "light";
        // The brightness is part of the name, as in root_signed_in_dark.png, so the two runs don't
        // overwrite each other.
        EXPECT_TRUE(grabPng(root_.get(), shotsDir() + "/root_" + name + "_" + suffix + ".png"));
    }
    std::unique_ptr<app::RootView> root_;
};

TEST_P(RootShots, SignedOutThenSignedIn) {
    Im& im = bootWith({});
    rootOver(im);
    shot("signed_out");

    await(im.signIn({.userID = "alice", .imToken = "tok-alice", .chatToken = "c"}, "alice@x"));
    // Two conversations are opened so that the home picture has something to list.
    await(im.conversationFor("bob"));
    await(im.conversationFor("carol"));
    await(im.refreshConversations());
    settle();
    // Without this stop, a picture of some other page could be saved as "signed_in".
    ASSERT_TRUE(find(root_.get(), "homePage"));
    shot("signed_in");
}

INSTANTIATE_TEST_SUITE_P(BothAppearances, RootShots,
                         ::testing::Values(ui::Brightness::Light, ui::Brightness::Dark));

}  // namespace
}  // namespace fenk::test
