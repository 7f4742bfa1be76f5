#pragma once
// Line icons of the account and lock pages, drawn from the theme tokens so
// they follow a theme switch without icon files.
#include <QColor>
#include <QWidget>

namespace fenk::ui::me {

enum class MeGlyph { Lock, OpenLock, Mail, Phone, Key, Shield, Pin, Devices, Computer, Edit, Logout };

// Draws glyph into box (a square) with a 1.8 px stroke of colour.
void paintMeGlyph(QPainter& p, MeGlyph glyph, const QRectF& box, const QColor& colour);

class MeIcon : public QWidget {
    Q_OBJECT
public:
    // An invalid colour draws in the theme's secondary text colour.
    MeIcon(MeGlyph glyph, int size, QColor colour = {}, QWidget* parent = nullptr);
    void setColour(const QColor& colour);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    MeGlyph glyph_;
    QColor colour_;
};

}  // namespace fenk::ui::me
