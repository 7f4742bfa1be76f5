// Pictures of the vault's set-up form, unlock form (with its error line) and
// grid in both appearances, for a look by eye (FENK_SHOTS_DIR, else the test
// profile's "shots" folder).
#include "vault_world.h"

#include "engine/fake_clock.h"
#include "ui/theme/theme_controller.h"

#include <QLineEdit>

namespace fenk {
namespace {

using test::VaultWorld;
using test::waitUntil;
using ui::Brightness;
using ui::vault::VaultView;

class VaultShots : public ::testing::TestWithParam<Brightness> {
protected:
    void SetUp() override {
        ui::themes().install();
        setTheme(GetParam());
    }
    void TearDown() override { setTheme(Brightness::Light); }
    void setTheme(Brightness b) {
        ScopedFakeClock fake;
        ui::themes().setMode(b == Brightness::Dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        fake.clock.advance(ui::ThemeController::kAnimationMs);
    }
    void shot(QWidget* what, const char* name) {
        const QString suffix = GetParam() == Brightness::Dark ? "dark" : "light";
        EXPECT_TRUE(test::grabPng(what, test::shotsDir() + "/vault_" + name + "_" + suffix + ".png"));
    }
};

TEST_P(VaultShots, FormsAndGrid) {
    VaultWorld w;
    VaultView* view = w.open(QStringLiteral("u_alice"), 420, 700);
    ASSERT_TRUE(waitUntil([&] { return view->mode() == VaultView::Mode::setup; }));
    shot(&w.window(), "setup");

    w.setUp(view, "right-pass");
    w.picked = {w.picture("a.png", 640, 480), w.picture("b.png", 300, 600), w.picture("c.png", 500, 500),
                w.rawFile("d.jpg", "broken")};
    test::click(&w.window(), "vault-add-empty");
    // The file that does not read as a picture is turned away; the rest go in.
    EXPECT_TRUE(waitUntil([&] { return !w.toast().isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return view->items().size() == 3 && view->busyText().isEmpty(); }, 60'000));
    for (const auto& item : view->items()) ASSERT_TRUE(waitUntil([&] { return view->thumbOf(item.id).has_value(); }));
    shot(&w.window(), "grid");

    test::click(&w.window(), "vault-lock");
    EXPECT_FALSE(w.unlockWith(view, "wrong-pass"));
    shot(&w.window(), "unlock");
}

INSTANTIATE_TEST_SUITE_P(Appearances, VaultShots, ::testing::Values(Brightness::Light, Brightness::Dark),
                         [](const auto& info) { return info.param == Brightness::Dark ? "dark" : "light"; });

}  // namespace
}  // namespace fenk
