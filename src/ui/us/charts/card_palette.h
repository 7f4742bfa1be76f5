#pragma once
// The pair card's colours: one fixed set for a light theme, one for a dark one.
#include <QColor>
#include <QList>

namespace fenk::ui::us::charts {

struct CardPalette {
    QList<QColor> background{};  // paper gradient stops
    QColor accent{}, strong{}, ink{}, muted{}, faint{}, track{}, paper{};
    QColor hiddenFill{}, hiddenIcon{};
    QList<QColor> rings{};  // relation ring entries, in turn

    static const CardPalette& light();
    static const CardPalette& dark();
    static const CardPalette& of(bool darkTheme) { return darkTheme ? dark() : light(); }
};

}  // namespace fenk::ui::us::charts
