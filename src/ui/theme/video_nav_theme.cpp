/*
 * Builds the navigation bar's look from the tokens and blends it toward fixed colours for use over
 * video.
 */
#include "ui/theme/video_nav_theme.h"

#include <QApplication>

namespace fenk::ui {
namespace {

// An unset start colour has nothing to blend from and would count as black, so any t above 0 jumps
// to the target. At t = 0 it stays unset.
QColor mixOrTarget(const QColor& a, const QColor& b, double t) {
    if (t <= 0) return a;
    if (t >= 1 || !a.isValid()) return b;
    return mixColor(a, b, t);
}

NavBarItemStyle blendItem(const NavBarItemStyle& base, bool selected, double t) {
    const QColor target = selected ? QColor::fromRgba(0xFFFF7B66) : QColor(255, 255, 255, 184);
    NavBarItemStyle out;
    // Sizes don't animate; an unset one is replaced by its default even at t = 0.
    out.iconSize = base.iconSize > 0 ? base.iconSize : 24;
    out.iconColor = mixOrTarget(base.iconColor, target, t);
    out.labelSize = base.labelSize > 0 ? base.labelSize : 11;
    out.labelColor = mixOrTarget(base.labelColor, target, t);
    out.labelWeight = selected ? 600 : 400;
    return out;
}

}  // namespace

NavBarTheme navBarTheme(const Tg& tg) {
    NavBarTheme n;
    n.background = tg.bg;
    n.selected = {24, tg.accent, 11, tg.accent, 600};
    n.unselected = {24, tg.textMuted, 11, tg.textMuted, 400};
    return n;
}

NavBarTheme videoNavBarTheme(const NavBarTheme& base, double t) {
    NavBarTheme out;
    out.background = mixOrTarget(base.background, QColor::fromRgba(0xD1110D0C), t);
    out.selected = blendItem(base.selected, true, t);
    out.unselected = blendItem(base.unselected, false, t);
    return out;
}

int videoFadeOf(const QWidget*) {
    return QApplication::isEffectEnabled(Qt::UI_General) ? 250 : 0;
}

}  // namespace fenk::ui
