/*
 * Checks the colour tokens, the palette and style sheet built from them, the choice of font
 * families and the controller that applies it all to the running application. The token, build and
 * family-list tests compare values directly. The controller tests work on one shared controller
 * and on the application's own palette, font and style sheet, so state carries over from one test
 * to the next. Those that switch modes use a fake clock to step through the colour animation, and
 * finish in light mode.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>

#include "engine/fake_clock.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/theme/video_nav_theme.h"

namespace fenk::ui {
namespace {

// The colours are written as 0xAARRGGBB, the layout that QColor::rgba() returns, so alpha is
// compared too: capsule has 0xE6 where the others have 0xFF.
struct TokenCase {
    const char* name;
    quint32 light;
    quint32 dark;
};

TEST(ThemeTokens, EveryTokenOfBothAppearances) {
    const std::vector<TokenCase> cases = {
        {"accent", 0xFFC83A27, 0xFFFF7B66},        {"onAccent", 0xFFFFFFFF, 0xFF1A0D0A},
        {"badge", 0xFFC83A27, 0xFFFF7B66},         {"onBadge", 0xFFFFFFFF, 0xFF1A0D0A},
        {"textMain", 0xFF1F1B1A, 0xFFF1EEED},      {"textSoft", 0xFF4F4846, 0xFFB8B1AF},
        {"textMuted", 0xFF6B6360, 0xFF9E9693},     {"line", 0xFFEEE8E6, 0xFF2B2725},
        {"fill", 0xFFF6F1EF, 0xFF221E1D},          {"danger", 0xFFC62D32, 0xFFFA6863},
        {"capsule", 0xE65E5654, 0xE63C3735},       {"bubbleIn", 0xFFFFFFFF, 0xFF272423},
        {"bubbleInText", 0xFF1F1B1A, 0xFFF1EEED},  {"bubbleInMeta", 0xFF6B6360, 0xFFA39B98},
        {"bubbleOut", 0xFFFFE3DC, 0xFF4A2620},     {"bubbleOutText", 0xFF3A1712, 0xFFF8E7E3},
        {"bubbleOutMeta", 0xFF7A4A40, 0xFFD9B3AB}, {"bg", 0xFFFFFFFF, 0xFF121011},
        {"bgGrouped", 0xFFF6F3F2, 0xFF0D0B0B},     {"chatBg", 0xFFFBF7F5, 0xFF110D0C},
        {"readTick", 0xFF0A6BC0, 0xFF7CC0FF},      {"readTickOut", 0xFF0A5CA6, 0xFF8CC8FF},
        {"badgeMuted", 0xFFD9D2D0, 0xFF3A3634},    {"onBadgeMuted", 0xFF2E2A29, 0xFFD2CDCB},
    };
    // A token added without a row here fails at this point. Stopping also keeps the loop below
    // from indexing past the shorter of the two lists.
    ASSERT_EQ(cases.size(), Tg::fields().size());
    for (size_t i = 0; i < cases.size(); ++i) {
        // Rows are matched by position, so they must follow the order of Tg::fields(); the name
        // check tells a swapped row from a wrong colour. The field holds a pointer to member,
        // through which the same entry reads both the light and the dark set.
        const auto& f = Tg::fields()[i];
        SCOPED_TRACE(f.name);
        EXPECT_STREQ(f.name, cases[i].name);
        EXPECT_EQ((Tg::light().*f.member).rgba(), cases[i].light);
        EXPECT_EQ((Tg::dark().*f.member).rgba(), cases[i].dark);
    }
}

// The answer depends on the colour itself and not on the appearance: the light accent gets white,
// while the brighter dark accent gets ink.
TEST(ThemeTokens, OnColorPicksAReadableForeground) {
    const quint32 white = 0xFFFFFFFF, ink = 0xFF1F1B1A;
    const std::vector<std::pair<QColor, quint32>> cases = {
        {Tg::light().accent, white},   {Tg::light().fill, ink},       {Tg::dark().accent, ink},
        {Tg::dark().bg, white},        {QColor(Qt::black), white},    {QColor(Qt::white), ink},
        {Tg::light().readTick, white}, {Tg::light().badgeMuted, ink},
    };
    for (const auto& [colour, expected] : cases)
        EXPECT_EQ(onColor(colour).rgba(), expected) << colour.name(QColor::HexArgb).toStdString();
}

TEST(ThemeTokens, VideoNavBarBlendsFromTheBaseToTheVideoBar) {
    const NavBarTheme base = navBarTheme(Tg::light());
    const QColor videoBg = QColor::fromRgba(0xD1110D0C);
    const QColor selectedTarget = QColor::fromRgba(0xFFFF7B66);
    const QColor idleTarget(255, 255, 255, 184);

    // At 0 the result must equal the base exactly, so that a bar outside the video page shows no
    // trace of the blend.
    const NavBarTheme at0 = videoNavBarTheme(base, 0);
    EXPECT_EQ(at0.background, base.background);
    EXPECT_EQ(at0.selected.iconColor, base.selected.iconColor);
    EXPECT_EQ(at0.unselected.labelColor, base.unselected.labelColor);

    const NavBarTheme at1 = videoNavBarTheme(base, 1);
    EXPECT_EQ(at1.background, videoBg);
    EXPECT_EQ(at1.selected.iconColor, selectedTarget);
    EXPECT_EQ(at1.unselected.labelColor, idleTarget);
    // Weights are plain numbers and not colours, so the selected and unselected items are checked
    // apart at the far end.
    EXPECT_EQ(at1.selected.labelWeight, 600);
    EXPECT_EQ(at1.unselected.labelWeight, 400);

    // The midpoint is compared with mixColor on the same two ends, so this checks which ends and
    // which amount are used and leaves the mixing formula to mixColor.
    const NavBarTheme half = videoNavBarTheme(base, 0.5);
    EXPECT_EQ(half.background, mixColor(base.background, videoBg, 0.5));
    EXPECT_EQ(half.unselected.iconColor, mixColor(base.unselected.iconColor, idleTarget, 0.5));

    NavBarTheme bare;  // nothing set: sizes default, colours jump to the target
    const NavBarTheme fromBare = videoNavBarTheme(bare, 0.3);
    EXPECT_EQ(fromBare.background, videoBg);
    EXPECT_EQ(fromBare.selected.iconSize, 24);
    EXPECT_EQ(fromBare.selected.labelSize, 11);
}

TEST(ThemeBuild, PaletteAndStyleSheetComeFromTheTokens) {
    for (Brightness b : {Brightness::Light, Brightness::Dark}) {
        const Theme theme = buildTheme(b);
        const Tg& tg = Tg::of(b);
        EXPECT_EQ(theme.tg, tg);
        EXPECT_EQ(theme.palette.color(QPalette::Window), tg.bg);
        EXPECT_EQ(theme.palette.color(QPalette::Text), tg.textMain);
        EXPECT_EQ(theme.palette.color(QPalette::Highlight), tg.accent);
        EXPECT_FALSE(theme.styleSheet.contains('@')) << "a token slot was left unfilled";
        // The sheet must contain the colour in exactly this form, without spaces and with alpha as
        // 255. The light accent 0xFFC83A27 becomes rgba(200,58,39,255).
        const QString accent = QStringLiteral("rgba(%1,%2,%3,255)")
                                   .arg(tg.accent.red())
                                   .arg(tg.accent.green())
                                   .arg(tg.accent.blue());
        EXPECT_TRUE(theme.styleSheet.contains(accent));
    }
}

TEST(ThemeFonts, InstalledFamiliesKeepTheWantedOrder) {
    struct Case {
        const char* what;
        QStringList system;
        QStringList kept;
    };
    const QStringList wanted{"Noto Sans", "Noto Sans CJK SC", "Segoe UI", "Noto Color Emoji"};
    // Matching ignores case and a foundry in brackets: "noto sans [GOOG]" counts as "Noto Sans",
    // and the result keeps the wanted spelling. A longer name such as "Noto Sans Mono" does not
    // match. If nothing matches, the whole wanted list comes back, so the result is not left
    // empty.
    const std::vector<Case> cases = {
        {"some present", {"DejaVu Sans", "Noto Color Emoji", "Noto Sans CJK SC"},
         {"Noto Sans CJK SC", "Noto Color Emoji"}},
        {"all present", {"Segoe UI", "Noto Color Emoji", "Noto Sans CJK SC", "Noto Sans"}, wanted},
        {"other case and foundries", {"noto sans [GOOG]", "SEGOE UI", "Noto Sans CJK SC Bold"},
         {"Noto Sans", "Segoe UI"}},
        {"a longer name is another family", {"Noto Sans Mono", "Noto Sans CJK SC Black"}, wanted},
        {"none present keeps them all", {"DejaVu Sans"}, wanted},
        {"no fonts at all", {}, wanted},
    };
    for (const auto& c : cases) EXPECT_EQ(installedFamilies(wanted, c.system), c.kept) << c.what;
}

TEST(ThemeFonts, OnceFontsAreReadyTheyNameOnlyInstalledFamiliesAndDrawTheSameFaces) {
    ThemeController::I().install();
    // QFontInfo reports the face that Qt really picked, not the one asked for. Both weights are
    // noted before fontsReady() so that the shorter family list can be shown to change nothing on
    // screen.
    const QString regular = QFontInfo(uiFont(16)).family();
    const QString bold = QFontInfo(uiFont(16, 600)).family();

    ThemeController::I().fontsReady();

    const QStringList system = QFontDatabase::families();
    const QStringList named = QApplication::font().families();
    EXPECT_EQ(named, uiFont().families());
    // Filtering the list again must leave it as it is; a leftover family that is not installed
    // would drop out here.
    EXPECT_EQ(named, installedFamilies(named, system));
    EXPECT_EQ(QFontInfo(uiFont(16)).family(), regular);
    EXPECT_EQ(QFontInfo(uiFont(16, 600)).family(), bold);
}

TEST(ThemeController, SwitchesWithoutRestartAnimatingTheTokens) {
    ScopedFakeClock fake;
    auto& themes = ThemeController::I();
    themes.install();
    themes.setMode(ThemeMode::Light);
    // Ends a blend that may still be running from an earlier mode, so the test starts from the
    // pure light tokens.
    fake.clock.advance(ThemeController::kAnimationMs);
    ASSERT_EQ(themes.tokens(), Tg::light());

    std::vector<Brightness> switched;
    auto sub = themes.brightnessValue().listen(nullptr,
                                               [&](const Brightness& b) { switched.push_back(b); });
    themes.setMode(ThemeMode::Dark);
    // The clock has not moved yet, so brightness and style sheet have to switch at once, with a
    // single notification. The tokens alone take the animation time.
    EXPECT_EQ(switched, (std::vector<Brightness>{Brightness::Dark}));
    EXPECT_EQ(qApp->styleSheet(), buildTheme(Brightness::Dark).styleSheet);
    fake.clock.advance(ThemeController::kAnimationMs / 2);
    const QColor mid = themes.tokens().bg;
    EXPECT_NE(mid, Tg::light().bg);
    EXPECT_NE(mid, Tg::dark().bg);
    // Being different from both ends is not enough: the background must also have moved from light
    // towards dark.
    EXPECT_LT(mid.lightness(), Tg::light().bg.lightness());
    fake.clock.advance(ThemeController::kAnimationMs / 2);
    EXPECT_EQ(themes.tokens(), Tg::dark());
    EXPECT_EQ(TgX::tg().accent, Tg::dark().accent);
    // The controller is shared, so later tests would otherwise start in dark mode.
    themes.setMode(ThemeMode::Light);
    fake.clock.advance(ThemeController::kAnimationMs);
}

// The runner installs the theme before its windows and start-up installs it
// again: the second time repolishes nothing, unless the sheet was replaced.
TEST(ThemeController, InstallingAgainRestylesOnlyAfterTheSheetWasReplaced) {
    auto& themes = ThemeController::I();
    themes.install();
    QWidget window;
    QLabel label("text", &window);
    // Showing the window polishes the label before the filter is installed, so that first styling
    // is not counted.
    window.show();
    struct StyleChanges : QObject {
        int restyled = 0;
        // Returning false lets the event go on to the label; the filter just counts.
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::StyleChange) ++restyled;
            return false;
        }
    } count;
    label.installEventFilter(&count);
    themes.install();
    EXPECT_EQ(count.restyled, 0);
    // Setting another sheet restyles the label by itself, so the counter is cleared afterwards.
    // What it then holds comes from install() alone.
    qApp->setStyleSheet(QString());
    count.restyled = 0;
    themes.install();
    EXPECT_EQ(qApp->styleSheet(), themes.theme().styleSheet);
    EXPECT_GT(count.restyled, 0);
}

TEST(ThemeController, FollowsThePlatformPaletteInSystemMode) {
    ScopedFakeClock fake;
    auto& themes = ThemeController::I();
    themes.install();
    // The application palette belongs to the whole process, so it is kept here and put back at the
    // end.
    const QPalette original = QGuiApplication::palette();
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(20, 20, 20));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    QPalette light = original;
    light.setColor(QPalette::Window, QColor(250, 250, 250));
    light.setColor(QPalette::WindowText, QColor(20, 20, 20));

    // The light palette is set before system mode is chosen, so the start does not depend on the
    // machine running the test.
    QGuiApplication::setPalette(light);
    themes.setMode(ThemeMode::System);
    fake.clock.advance(ThemeController::kAnimationMs);
    EXPECT_EQ(themes.brightness(), Brightness::Light);

    // No controller method is called after this change, so the switch to dark has to come from the
    // controller noticing the new palette.
    QGuiApplication::setPalette(dark);  // the platform turns dark while we run
    fake.clock.advance(ThemeController::kAnimationMs);
    EXPECT_EQ(themes.brightness(), Brightness::Dark);
    EXPECT_EQ(themes.tokens(), Tg::dark());

    themes.setMode(ThemeMode::Light);  // an override wins over the platform
    fake.clock.advance(ThemeController::kAnimationMs);
    EXPECT_EQ(themes.brightness(), Brightness::Light);
    // The platform palette was still dark during the last check. Light mode is fixed by now, so
    // putting the palette back does not switch the theme again.
    QGuiApplication::setPalette(original);
}

}  // namespace
}  // namespace fenk::ui
