/*
 * Draws a text glyph inside the circle that the base class paints. The base paintEvent() calls
 * paintGlyph() after the circle and before the label, and sets its own font and pen afterwards, so
 * the changes made here need no restoring.
 */
#include "ui/calls/call_button.h"

#include <QPainter>

namespace fenk::ui::calls {

CallButton::CallButton(const char* key, QString glyph, QString label, Tone tone, QWidget* parent)
    : CallCircleButton(key, std::move(label), tone, Shape{}, parent), glyph_(std::move(glyph)) {}

void CallButton::setGlyph(const QString& glyph) {
    if (glyph_ == glyph) return;
    glyph_ = glyph;
    update();
}

void CallButton::paintGlyph(QPainter& p, const QRectF& circle, const QColor& ink) {
    QFont glyphFont = font();
    glyphFont.setPixelSize(24);
    p.setFont(glyphFont);
    p.setPen(ink);
    p.drawText(circle, Qt::AlignCenter, glyph_);
}

}  // namespace fenk::ui::calls

#include "moc_call_button.cpp"
