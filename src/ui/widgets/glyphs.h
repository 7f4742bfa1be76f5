#pragma once
// Small line icons painted from the theme's colours (no icon files), for
// views that paint their rows themselves.
#include <QColor>
#include <QRectF>

class QPainter;

namespace fenk::ui {

enum class Glyph {
    tick,
    doubleTick,
    error,
    pin,
    mutedBell,
    group,
    loudspeaker,
    search,
    folder,
    chat,
    personAdd,
    label,
    robot,
    block,
    chevron,
    dragHandle,
    plus,
    minus,
    person,
    check,
    close,
    trash,
    scan,
    qr,
    link,
    globe,
    heart,
    location,
    pen,
    eye,
};

void paintGlyph(QPainter& p, Glyph glyph, const QRectF& box, const QColor& color);

}  // namespace fenk::ui

#include <QIcon>
#include <QWidget>

namespace fenk::ui {

// The glyph as an icon (menus, buttons).
QIcon glyphIcon(Glyph glyph, const QColor& color, int size = 20);

// A widget showing one glyph, optionally on a filled circle.
class GlyphView : public QWidget {
    Q_OBJECT
public:
    GlyphView(Glyph glyph, int size, QWidget* parent = nullptr);
    // A circle of this colour behind a glyph in onCircle (list entries).
    void setCircle(const QColor& circle, const QColor& onCircle);
    void setColor(const QColor& color);
    void setGlyph(Glyph glyph);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Glyph glyph_;
    QColor color_, circle_;
};

}  // namespace fenk::ui
