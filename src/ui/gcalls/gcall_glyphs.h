#pragma once
// Line icons of the group-call views, painted in any colour and size (the
// header button, the banner, the call buttons, the tiles' marks).
#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace fenk::ui::gcalls {

enum class CallGlyph { handset, hangup, camera, cameraOff, mic, micOff, screen, group, reconnect, minimize };

// Drawn centred in the box, scaled to its smaller side.
void paintCallGlyph(QPainter& p, CallGlyph glyph, const QRectF& box, const QColor& color);
QIcon callGlyphIcon(CallGlyph glyph, const QColor& color, int size = 20);

}  // namespace fenk::ui::gcalls
