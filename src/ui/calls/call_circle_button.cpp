/*
 * Paints a round call button in three steps: the circle, the subclass's glyph, then the label. The
 * tone is fixed at construction, while label and highlight can change and trigger a repaint only
 * when the value differs.
 */
#include "ui/calls/call_circle_button.h"

#include "ui/theme/theme.h"

#include <QPainter>

namespace fenk::ui::calls {

CallCircleButton::CallCircleButton(const char* key, QString label, Tone tone, Shape shape, QWidget* parent)
    : QAbstractButton(parent), label_(std::move(label)), tone_(tone), shape_(shape) {
    setObjectName(QString::fromLatin1(key));
    setCursor(Qt::PointingHandCursor);
    // A virtual call in a constructor uses this class's sizeHint(), so the size comes from shape_
    // and a subclass override would not count.
    setFixedSize(sizeHint());
    setAccessibleName(label_);
}

void CallCircleButton::setLabel(const QString& label) {
    if (label_ == label) return;
    label_ = label;
    setAccessibleName(label);
    update();
}

void CallCircleButton::setHighlighted(bool on) {
    if (highlighted_ == on) return;
    highlighted_ = on;
    update();
}

void CallCircleButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int d = shape_.diameter;
    // With the default shape, a width of 84 and a diameter of 60 put the circle at x = 12, from y
    // = 2 to 62; the label area then starts at 66.
    const QRectF circle((width() - d) / 2.0, 2, d, d);
    // Tone wins over highlight: a highlighted red button stays red, and its glyph stays white.
    QColor fill = tone_ == Tone::red     ? QColor(0xe5, 0x48, 0x4d)
                  : tone_ == Tone::green ? shape_.green
                  : highlighted_         ? QColor(Qt::white)
                                         : QColor(255, 255, 255, 46);
    if (isDown()) fill = fill.darker(115);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(circle);
    paintGlyph(p, circle, tone_ == Tone::plain && highlighted_ ? QColor(0x1f, 0x22, 0x29) : QColor(Qt::white));
    p.setFont(uiFont(12));
    p.setPen(QColor(255, 255, 255, 220));
    const int top = d + 6;
    p.drawText(QRectF(0, top, width(), height() - top), Qt::AlignHCenter | Qt::AlignTop,
               p.fontMetrics().elidedText(label_, Qt::ElideRight, width()));
}

}  // namespace fenk::ui::calls

#include "moc_call_circle_button.cpp"
