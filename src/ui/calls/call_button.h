#pragma once
// A call screen button: a 60-pixel circle with a glyph and a label under it.
// Plain ones are a faint white circle, a highlighted one is white with a dark
// glyph; hang-up and decline are red, accept green.
#include <QAbstractButton>
#include <QColor>

namespace fenk::ui::calls {

class CallButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Tone { plain, red, green };
    CallButton(const char* key, QString glyph, QString label, Tone tone, QWidget* parent = nullptr);
    void setGlyph(const QString& glyph);
    void setLabel(const QString& label);
    void setHighlighted(bool on);
    bool highlighted() const { return highlighted_; }
    QSize sizeHint() const override { return {84, 92}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString glyph_, label_;
    Tone tone_;
    bool highlighted_ = false;
};

}  // namespace fenk::ui::calls
