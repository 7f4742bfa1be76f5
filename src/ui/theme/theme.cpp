/*
 * Builds a Theme from a brightness and keeps the list of font families that the application's
 * fonts name. The colour tokens come first, since both the palette and the style sheet are derived
 * from them. The family list is shared and can shrink: keepInstalledUiFamilies narrows it in
 * place, which affects fonts made by uiFont afterwards but not those already handed out.
 */
#include "ui/theme/theme.h"

#include <QFontDatabase>
#include <QSet>

namespace fenk::ui {

QString themeStyleSheet(const Tg& t);  // theme_style_sheet.cpp

namespace {

// uiFamilies returns this same list by reference, so comparing it before and after a change needs
// a copy, as ThemeController::fontsReady makes.
QStringList& namedFamilies() {
    static QStringList families{"Noto Sans",   "Noto Sans CJK SC", "Segoe UI",      "Microsoft YaHei UI",
                                "PingFang SC", "Noto Color Emoji", "Segoe UI Emoji"};
    return families;
}

}  // namespace

const QStringList& uiFamilies() { return namedFamilies(); }

QStringList installedFamilies(const QStringList& wanted, const QStringList& system) {
    QSet<QString> present;
    for (const QString& entry : system) {
        // Cuts off the foundry and ignores case, so "Noto Sans [Foundry]" is found as "noto sans".
        const qsizetype foundry = entry.indexOf(QLatin1String(" ["));
        present.insert((foundry < 0 ? entry : entry.left(foundry)).toCaseFolded());
    }
    QStringList kept;
    for (const QString& family : wanted)
        if (present.contains(family.toCaseFolded())) kept << family;
    return kept.isEmpty() ? wanted : kept;
}

void keepInstalledUiFamilies() {
    namedFamilies() = installedFamilies(namedFamilies(), QFontDatabase::families());
}

QFont uiFont(qreal pixelSize, int weight) {
    QFont f;
    f.setFamilies(uiFamilies());
    f.setPixelSize(qRound(pixelSize));
    f.setWeight(QFont::Weight(weight));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

namespace {

QPalette paletteOf(const Tg& t) {
    QPalette p;
    auto all = [&p](QPalette::ColorRole role, const QColor& c) {
        for (auto g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            p.setColor(g, role, c);
    };
    all(QPalette::Window, t.bg);
    all(QPalette::Base, t.bg);
    all(QPalette::AlternateBase, t.fill);
    all(QPalette::WindowText, t.textMain);
    all(QPalette::Text, t.textMain);
    all(QPalette::ButtonText, t.textMain);
    all(QPalette::Button, t.fill);
    all(QPalette::BrightText, t.onAccent);
    all(QPalette::Highlight, t.accent);
    all(QPalette::HighlightedText, t.onAccent);
    all(QPalette::Link, t.accent);
    all(QPalette::LinkVisited, t.accent);
    all(QPalette::PlaceholderText, t.textMuted);
    all(QPalette::ToolTipBase, t.textMain);
    all(QPalette::ToolTipText, t.bg);
    all(QPalette::Mid, t.line);
    all(QPalette::Midlight, t.line);
    all(QPalette::Dark, t.textMuted);
    all(QPalette::Shadow, QColor(0, 0, 0, 60));
    // Must follow the calls above, which gave the disabled group the main text colour too; set
    // earlier, the muted colour would be overwritten.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, t.textMuted);
    return p;
}

}  // namespace

Theme buildTheme(Brightness brightness) {
    Theme theme;
    theme.brightness = brightness;
    theme.tg = Tg::of(brightness);
    theme.palette = paletteOf(theme.tg);
    theme.styleSheet = themeStyleSheet(theme.tg);
    return theme;
}

}  // namespace fenk::ui
