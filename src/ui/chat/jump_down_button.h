#pragma once
// The round jump-to-newest button over the list's lower right corner, with
// a badge of the messages from others that arrived below.
#include <QAbstractButton>

namespace fenk::ui::chat {

class JumpDownButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit JumpDownButton(QWidget* parent = nullptr);
    void setCount(int count);
    int count() const { return count_; }
    QSize sizeHint() const override { return {48, 52}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int count_ = 0;
};

}  // namespace fenk::ui::chat
