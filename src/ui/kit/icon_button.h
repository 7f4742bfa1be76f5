#pragma once
// A round icon button whose glyph is drawn from the theme tokens, so it
// follows a theme switch without new icon files.
#include <QAbstractButton>
#include <QColor>

namespace fenk::ui {

class IconButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Glyph { Back, Close, More, Check, Plus };

    explicit IconButton(Glyph glyph, QWidget* parent = nullptr);
    // Draw in this colour instead of the text colour of the theme.
    void setColor(const QColor& c);
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    Glyph glyph_;
    QColor color_;
    bool hover_ = false;
};

}  // namespace fenk::ui
