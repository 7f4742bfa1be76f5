#pragma once
// A one-to-one call screen button: a 60-pixel circle with a text glyph.
#include "ui/calls/call_circle_button.h"

namespace fenk::ui::calls {

class CallButton : public CallCircleButton {
    Q_OBJECT
public:
    CallButton(const char* key, QString glyph, QString label, Tone tone, QWidget* parent = nullptr);
    void setGlyph(const QString& glyph);

protected:
    void paintGlyph(QPainter& p, const QRectF& circle, const QColor& ink) override;

private:
    QString glyph_;
};

}  // namespace fenk::ui::calls
