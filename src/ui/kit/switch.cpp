/*
 * Draws a checkable button as a track with a round knob, choosing colours and knob side from
 * isChecked() at each paint, with no animation or state of its own.
 */
#include "ui/kit/switch.h"

#include <QPainter>

#include "ui/theme/theme_controller.h"

namespace fenk::ui {

Switch::Switch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::TabFocus);
}

void Switch::paintEvent(QPaintEvent*) {
    const Tg& tg = TgX::tg(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) p.setOpacity(0.45);
    const QRectF track = QRectF(rect()).adjusted(1, 3, -1, -3);
    const qreal r = track.height() / 2;
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(tg.accent);
    } else {
        p.setPen(QPen(tg.line, 1.5));
        p.setBrush(tg.fill);
    }
    p.drawRoundedRect(track, r, r);
    const qreal d = track.height() - 6;
    // At 46 x 28 the track spans x 1 to 45 and is 22 high, so the knob is 16 wide and starts at 26
    // when on, 4 when off.
    const qreal x = isChecked() ? track.right() - 3 - d : track.left() + 3;
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? tg.onAccent : tg.textMuted);
    p.drawEllipse(QRectF(x, track.top() + 3, d, d));
}

}  // namespace fenk::ui

#include "moc_switch.cpp"
