/*
 * Adds a replaceable line icon to the shared circle button, repainting when the icon really
 * changes.
 */
#include "ui/gcalls/round_call_button.h"

#include <QPainter>

namespace fenk::ui::gcalls {

RoundCallButton::RoundCallButton(const char* key, CallGlyph glyph, QString label, Tone tone, QWidget* parent)
    : CallCircleButton(key, std::move(label), tone, Shape{56, {80, 84}, QColor(0x22, 0xb3, 0x5e)}, parent),
      glyph_(glyph) {}

void RoundCallButton::setGlyph(CallGlyph glyph) {
    if (glyph_ == glyph) return;
    glyph_ = glyph;
    update();
}

void RoundCallButton::paintGlyph(QPainter& p, const QRectF& circle, const QColor& ink) {
    // An inset of 16 on each side leaves the icon a 24-pixel box in a 56-pixel circle.
    paintCallGlyph(p, glyph_, circle.adjusted(16, 16, -16, -16), ink);
}

}  // namespace fenk::ui::gcalls

#include "moc_round_call_button.cpp"
