#pragma once
// A group-call screen button: a 56-pixel circle with a line icon.
#include "ui/calls/call_circle_button.h"
#include "ui/gcalls/gcall_glyphs.h"

namespace fenk::ui::gcalls {

class RoundCallButton : public calls::CallCircleButton {
    Q_OBJECT
public:
    RoundCallButton(const char* key, CallGlyph glyph, QString label, Tone tone, QWidget* parent = nullptr);
    void setGlyph(CallGlyph glyph);

protected:
    void paintGlyph(QPainter& p, const QRectF& circle, const QColor& ink) override;

private:
    CallGlyph glyph_;
};

}  // namespace fenk::ui::gcalls
