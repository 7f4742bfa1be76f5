/*
 * Holds the two colour sets as function-local statics, each built on first use and returned by
 * const reference.
 */
#include "ui/us/charts/card_palette.h"

namespace fenk::ui::us::charts {

namespace {
// Literals read 0xAARRGGBB; fromRgba keeps the alpha byte, which QColor's QRgb constructor would
// ignore.
QColor rgb(QRgb v) { return QColor::fromRgba(v); }
}  // namespace

const CardPalette& CardPalette::light() {
    // Values are positional: reordering the struct's fields would silently swap colours here and
    // in dark().
    static const CardPalette p{
        {rgb(0xFFFFD9CF), rgb(0xFFFFF3EE), rgb(0xFFFFFFFF)},
        rgb(0xFFC83A27), rgb(0xFFA8301F), rgb(0xFF3A1F1A), rgb(0xFF6F4A43), rgb(0xFFB08A82),
        rgb(0xFFF7E3DD), rgb(0xFFFFFFFF), rgb(0xFFF6B0A3), rgb(0xFFA8301F),
        {rgb(0xFFC83A27), rgb(0xFFE9806B), rgb(0xFF8E2A1B), rgb(0xFFF2A897), rgb(0xFFB4462F)}};
    return p;
}

const CardPalette& CardPalette::dark() {
    static const CardPalette p{
        {rgb(0xFF5A2219), rgb(0xFF2C1814), rgb(0xFF1B1311)},
        rgb(0xFFFF6B55), rgb(0xFFFFA594), rgb(0xFFF8E6E1), rgb(0xFFE2BCB2), rgb(0xFF9F7D75),
        rgb(0xFF3A2420), rgb(0xFF1B1311), rgb(0xFF6B2C22), rgb(0xFFFFB4A5),
        {rgb(0xFFFF6B55), rgb(0xFFFFA594), rgb(0xFFD9442F), rgb(0xFFFFC9BD), rgb(0xFFFF8A73)}};
    return p;
}

}  // namespace fenk::ui::us::charts
