#include "ui/calls/call_button.h"

#include <QPainter>

namespace fenk::ui::calls {

CallButton::CallButton(const char* key, QString glyph, QString label, Tone tone, QWidget* parent)
    : QAbstractButton(parent), glyph_(std::move(glyph)), label_(std::move(label)), tone_(tone) {
    setObjectName(QString::fromLatin1(key));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    setAccessibleName(label_);
}

void CallButton::setGlyph(const QString& glyph) {
    if (glyph_ == glyph) return;
    glyph_ = glyph;
    update();
}

void CallButton::setLabel(const QString& label) {
    if (label_ == label) return;
    label_ = label;
    setAccessibleName(label);
    update();
}

void CallButton::setHighlighted(bool on) {
    if (highlighted_ == on) return;
    highlighted_ = on;
    update();
}

void CallButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle((width() - 60) / 2.0, 2, 60, 60);
    QColor fill = tone_ == Tone::red     ? QColor(0xe5, 0x48, 0x4d)
                  : tone_ == Tone::green ? QColor(0x2f, 0xb4, 0x57)
                  : highlighted_         ? QColor(Qt::white)
                                         : QColor(255, 255, 255, 46);
    if (isDown()) fill = fill.darker(115);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(circle);
    QFont glyphFont = font();
    glyphFont.setPixelSize(24);
    p.setFont(glyphFont);
    p.setPen(tone_ == Tone::plain && highlighted_ ? QColor(0x1f, 0x22, 0x29) : QColor(Qt::white));
    p.drawText(circle, Qt::AlignCenter, glyph_);
    QFont labelFont = font();
    labelFont.setPixelSize(12);
    p.setFont(labelFont);
    p.setPen(QColor(255, 255, 255, 220));
    p.drawText(QRectF(0, 66, width(), height() - 66), Qt::AlignHCenter | Qt::AlignTop,
               p.fontMetrics().elidedText(label_, Qt::ElideRight, width()));
}

}  // namespace fenk::ui::calls
