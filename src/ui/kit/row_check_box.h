#pragma once
// A check box that fills a row: its icon and text at the start, the tick at
// the end, and a click anywhere on the row toggles it (a plain QCheckBox
// ignores clicks on its empty part).
#include <QCheckBox>

namespace fenk::ui {

class RowCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;
    QSize sizeHint() const override;

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void paintEvent(QPaintEvent*) override;
};

}  // namespace fenk::ui
