#pragma once
// An on/off switch for settings rows, drawn from the theme tokens: accent
// track when on, a line-coloured outline when off.
#include <QAbstractButton>

namespace fenk::ui {

class Switch : public QAbstractButton {
    Q_OBJECT
public:
    explicit Switch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {46, 28}; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

}  // namespace fenk::ui
