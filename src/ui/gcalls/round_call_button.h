#pragma once
// A group-call screen button: a 56-pixel circle with a line icon and a label
// under it. Plain ones are faint white, highlighted ones white with a dark
// icon; hang-up and decline are red, accept green.
#include "ui/gcalls/gcall_glyphs.h"

#include <QAbstractButton>

namespace fenk::ui::gcalls {

class RoundCallButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Tone { plain, red, green };
    RoundCallButton(const char* key, CallGlyph glyph, QString label, Tone tone, QWidget* parent = nullptr);
    void setGlyph(CallGlyph glyph);
    void setLabel(const QString& label);
    void setHighlighted(bool on);
    bool highlighted() const { return highlighted_; }
    QString label() const { return label_; }
    QSize sizeHint() const override { return {80, 84}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    CallGlyph glyph_;
    QString label_;
    Tone tone_;
    bool highlighted_ = false;
};

}  // namespace fenk::ui::gcalls
