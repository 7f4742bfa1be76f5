/*
 * Paints a button from the current theme's colours, with a spinner in place of the label while
 * busy. setBusy() disables the button and runs a timer that only asks for repaints; paintSpinner()
 * takes the angle from the clock, so late or lost ticks do not slow the turning.
 */
#include "ui/auth/primary_button.h"

#include <QPainter>

#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

namespace fenk::ui::auth {

PrimaryButton::PrimaryButton(const QString& label, QWidget* parent) : QPushButton(label, parent) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);  // repainted on entering and leaving
    setMinimumHeight(50);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(uiFont(16, 600));
    themes().changed.watch(this, [this](const quint64&) { update(); });
}

PrimaryButton::~PrimaryButton() {
    spin_.cancel();
}

QSize PrimaryButton::sizeHint() const {
    // Leaves 48 px around the label, with a floor of 120: a 100 px label gives 148, a 60 px one
    // gives 120 rather than 108.
    return {std::max(120, fontMetrics().horizontalAdvance(text()) + 48), 50};
}

void PrimaryButton::setBusy(bool busy) {
    // AuthPage::refresh() calls this on every pass, so an unchanged value must not restart the
    // timer.
    if (busy_ == busy) return;
    busy_ = busy;
    setEnabled(!busy);
    spin_.cancel();
    if (busy) spin_ = Clock::I().periodic(16, this, [this] { update(); });
    update();
}

void PrimaryButton::paintEvent(QPaintEvent*) {
    const Tg& tg = TgX::tg(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = tg.accent;
    if (isDown())
        fill = mixColor(tg.accent, tg.onAccent, 0.20);
    else if (underMouse() && isEnabled())
        fill = mixColor(tg.accent, tg.onAccent, 0.10);
    // A busy button is disabled too, but keeps the accent colour, made translucent; only one
    // disabled for another reason turns to the neutral fill.
    if (!isEnabled() && !busy_) fill = tg.fill;
    if (busy_) fill.setAlphaF(0.75);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    if (busy_) {
        const QRectF box(width() / 2.0 - 11, height() / 2.0 - 11, 22, 22);
        paintSpinner(p, box, Qt::white);
        return;
    }
    p.setFont(font());
    p.setPen(isEnabled() ? tg.onAccent : tg.textMuted);
    p.drawText(rect(), Qt::AlignCenter, text());
}

void paintSpinner(QPainter& p, const QRectF& box, const QColor& colour, qreal width) {
    p.save();
    QPen pen(colour, width);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // One turn per second: 250 ms into a second gives 90 degrees.
    const int start = int((Clock::I().nowMs() % 1000) * 360 / 1000);
    // The box shrinks by half the pen's width so the stroke stays inside it. drawArc() counts in
    // sixteenths of a degree, and the negative start makes the arc turn clockwise.
    p.drawArc(box.adjusted(width / 2, width / 2, -width / 2, -width / 2), -start * 16, 270 * 16);
    p.restore();
}

}  // namespace fenk::ui::auth

#include "moc_primary_button.cpp"
