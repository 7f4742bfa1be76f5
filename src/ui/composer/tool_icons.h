#pragma once
// Line icons of the composer's tools and bars, painted from theme colours.
#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace fenk::ui::tool_icons {

// Icon names: the thirteen tool keys, and "more", "commands", "edit",
// "reply", "close", "keyboard", "voiceCall", "videoCall", "chevronDown",
// "arrowUp", "arrowDown". Any other name draws an empty circle.
void paintToolIcon(QPainter& p, const QString& name, const QRectF& box, const QColor& color);

}  // namespace fenk::ui::tool_icons
