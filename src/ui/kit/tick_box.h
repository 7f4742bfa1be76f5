#pragma once
// The square tick box that picking lists draw beside each row: an outline
// when off, filled with the accent and ticked when on.
#include "ui/theme/tokens.h"

#include <QPainter>
#include <QPolygonF>

namespace fenk::ui {

// box: 20 x 20 in the row's coordinates; the painter's pen and brush change.
inline void paintTickBox(QPainter& p, const QRectF& box, bool on, const Tg& tg) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(on ? Qt::NoPen : QPen(tg.textMuted, 1.6));
    p.setBrush(on ? QBrush(tg.accent) : Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 5, 5);
    if (!on) return;
    QPen tick(tg.onAccent, 2.2);
    tick.setCapStyle(Qt::RoundCap);
    tick.setJoinStyle(Qt::RoundJoin);
    p.setPen(tick);
    p.setBrush(Qt::NoBrush);
    const QPointF o = box.topLeft();
    p.drawPolyline(QPolygonF{o + QPointF(5, 10.5), o + QPointF(8.5, 14), o + QPointF(15, 6.5)});
}

}  // namespace fenk::ui
