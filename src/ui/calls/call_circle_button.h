#pragma once
// What the one-to-one and group call screens' round buttons share: a circle
// with a glyph and a label under it. Plain ones are a faint white circle, a
// highlighted one is white with a dark glyph; hang-up and decline are red,
// accept green. Subclasses draw the glyph.
#include <QAbstractButton>
#include <QColor>

namespace fenk::ui::calls {

class CallCircleButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Tone { plain, red, green };
    struct Shape {
        int diameter = 60;
        QSize size{84, 92};
        QColor green{0x2f, 0xb4, 0x57};
    };
    CallCircleButton(const char* key, QString label, Tone tone, Shape shape, QWidget* parent);
    void setLabel(const QString& label);
    void setHighlighted(bool on);
    bool highlighted() const { return highlighted_; }
    QString label() const { return label_; }
    QSize sizeHint() const override { return shape_.size; }

protected:
    void paintEvent(QPaintEvent*) override;
    virtual void paintGlyph(QPainter& p, const QRectF& circle, const QColor& ink) = 0;

private:
    QString label_;
    Tone tone_;
    Shape shape_;
    bool highlighted_ = false;
};

}  // namespace fenk::ui::calls
