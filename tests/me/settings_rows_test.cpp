// The shared settings rows: what they show, cut and run, and a picture of
// each in both appearances.
#include "me_fixture.h"

#include <QVBoxLayout>

#include "ui/settings/settings_rows.h"

namespace fenk::test {
namespace {

// Named apart from the account pages' own row (same suite, same batch).
using SettingsRowView = ui::settings::MeRow;
using SettingsTileView = ui::settings::MeTile;
using SettingsFootView = ui::settings::MeFoot;
using ui::settings::SettingsIcon;

// Checks the shared row, tile and footnote widgets by themselves, without a page or back-end
// replies. Widgets are built on the stack, shown at a fixed size, and then clicked or measured,
// because click points and badge positions mean nothing before the layout has run. The last test
// renders them all into one picture per theme.
class SettingsRows : public MeTest {};

TEST_F(SettingsRows, RowRunsItsActionFromAnywhereAndKeepsTheChevronForLongValues) {
    int taps = 0;
    SettingsRowView row("me-lang", SettingsIcon::translate, "Language",
              {.value = QString(60, QChar('x'))}, [&] { ++taps; });
    showSized(&row, 360, 52);
    // Near the top left corner and then 4 px from the right edge, over the chevron: the whole row
    // is the target, not just its text.
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(row.width() - 4, 26));
    EXPECT_EQ(taps, 2);
    // The value is cut at 120 px with an ellipsis; the chevron stays.
    EXPECT_TRUE(row.shownValue().endsWith(QChar(0x2026)));
    EXPECT_LE(QFontMetrics(ui::uiFont(14)).horizontalAdvance(row.shownValue()),
              SettingsRowView::kValueMaxWidth);
    row.setValue("English");
    EXPECT_EQ(row.shownValue(), "English");
}

TEST_F(SettingsRows, SubChangesTheHeightAndBadgeSitsBeforeTheChevron) {
    SettingsRowView row("me-privacy", SettingsIcon::shield, "Privacy");
    // 52 px is the height of a one-line row; a sub line raises it to 64, and the row must be shown
    // at that height below.
    EXPECT_EQ(row.sizeHint().height(), 52);
    row.setSub("Who can find me");
    EXPECT_EQ(row.sizeHint().height(), 64);
    row.setValue("On");
    row.setBadge(ui::settings::meCountBadge("7"));
    showSized(&row, 360, 64);
    ASSERT_NE(row.badge(), nullptr);
    // On a 360 px row the badge has to lie between x = 180 and x = 344, which keeps the last 16 px
    // free of it.
    EXPECT_GT(row.badge()->geometry().left(), row.width() / 2);
    EXPECT_LT(row.badge()->geometry().right(), row.width() - 16);
    row.setBadge(nullptr);
    // Lets a deferred delete run, so the search below can tell a badge that is gone from one the
    // row has merely forgotten.
    processEvents();
    EXPECT_EQ(row.badge(), nullptr);
    EXPECT_TRUE(row.findChildren<QWidget*>("rowBadge").isEmpty());
}

TEST_F(SettingsRows, TileRunsItsAction) {
    int taps = 0;
    SettingsTileView tile("me-tile-vault", SettingsIcon::padlock, "Vault", [&] { ++taps; });
    showSized(&tile, 80, 72);
    QTest::mouseClick(&tile, Qt::LeftButton, {}, tile.rect().center());
    EXPECT_EQ(taps, 1);
}

TEST_F(SettingsRows, Shots) {
    for (const auto mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
        ui::themes().setMode(mode);
        // The clock is moved by the full animation time, so the picture shows the finished theme
        // and not a blend of two.
        clock.clock.advance(ui::ThemeController::kAnimationMs);
        // A new page for each theme, built after the switch. It owns the widgets added through its
        // layouts, so they go with it at the end of the pass.
        QWidget page;
        page.setProperty("surface", "grouped");
        auto* col = new QVBoxLayout(&page);
        col->setContentsMargins(0, 0, 0, 0);
        col->addWidget(new SettingsRowView("r1", SettingsIcon::bell, "Notifications"));
        col->addWidget(new SettingsRowView("r2", SettingsIcon::translate, "Language",
                                 {.value = "A very long language name indeed"}));
        col->addWidget(new SettingsRowView("r3", SettingsIcon::shield, "Privacy",
                                 {.sub = "Who can add me, what others see",
                                  .badge = ui::settings::meCountBadge("99+")}));
        // The colour is read once, while the row is built, so it must come from the theme that is
        // already in force.
        col->addWidget(new SettingsRowView("r4", SettingsIcon::heartOutline, "Us",
                                 {.sub = "Pairs and the lock", .value = "On",
                                  .color = ui::TgX::tg(&page).danger}));
        auto* tiles = new QHBoxLayout;
        tiles->addWidget(new SettingsTileView("t1", SettingsIcon::sparkles, "Posts"));
        tiles->addWidget(new SettingsTileView("t2", SettingsIcon::starOutline, "Saved"));
        tiles->addWidget(new SettingsTileView("t3", SettingsIcon::openBook, "Notebook"));
        tiles->addWidget(new SettingsTileView("t4", SettingsIcon::padlock, "Vault"));
        col->addLayout(tiles);
        col->addWidget(new SettingsFootView("A footnote under the list explains what the rows above do."));
        col->addStretch();
        showSized(&page, 380, 420);
        // Each theme gets its own file name, so the dark picture does not overwrite the light one.
        const QString suffix = mode == ui::ThemeMode::Dark ? "dark" : "light";
        EXPECT_TRUE(grabPng(&page, shotsDir() + "/settings_rows_" + suffix + ".png"));
    }
    // The theme is shared, so later tests get the light one back, with its animation finished.
    ui::themes().setMode(ui::ThemeMode::Light);
    clock.clock.advance(ui::ThemeController::kAnimationMs);
}

}  // namespace
}  // namespace fenk::test
