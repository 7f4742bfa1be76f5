#pragma once
// A check box that fills a row: a click anywhere on the row toggles it, not
// only on the tick or the text (a plain QCheckBox ignores the empty part).
#include <QCheckBox>

namespace fenk::ui {

class RowCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

}  // namespace fenk::ui
