#include "ui/gcalls/round_call_button.h"

#include "ui/theme/theme.h"

#include <QPainter>

namespace fenk::ui::gcalls {

RoundCallButton::RoundCallButton(const char* key, CallGlyph glyph, QString label, Tone tone, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph), label_(std::move(label)), tone_(tone) {
    setObjectName(QString::fromLatin1(key));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    setAccessibleName(label_);
}

void RoundCallButton::setGlyph(CallGlyph glyph) {
    if (glyph_ == glyph) return;
    glyph_ = glyph;
    update();
}

void RoundCallButton::setLabel(const QString& label) {
    if (label_ == label) return;
    label_ = label;
    setAccessibleName(label);
    update();
}

void RoundCallButton::setHighlighted(bool on) {
    if (highlighted_ == on) return;
    highlighted_ = on;
    update();
}

void RoundCallButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle((width() - 56) / 2.0, 2, 56, 56);
    QColor fill = tone_ == Tone::red     ? QColor(0xe5, 0x48, 0x4d)
                  : tone_ == Tone::green ? QColor(0x22, 0xb3, 0x5e)
                  : highlighted_         ? QColor(Qt::white)
                                         : QColor(255, 255, 255, 46);
    if (isDown()) fill = fill.darker(115);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(circle);
    const QColor ink = tone_ == Tone::plain && highlighted_ ? QColor(0x1f, 0x22, 0x29) : QColor(Qt::white);
    paintCallGlyph(p, glyph_, circle.adjusted(16, 16, -16, -16), ink);
    p.setFont(uiFont(12));
    p.setPen(QColor(255, 255, 255, 220));
    p.drawText(QRectF(0, 62, width(), height() - 62), Qt::AlignHCenter | Qt::AlignTop,
               p.fontMetrics().elidedText(label_, Qt::ElideRight, width()));
}

}  // namespace fenk::ui::gcalls
