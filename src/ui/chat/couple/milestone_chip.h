#pragma once
// The day's milestone of a couple above the chat's list: a tinted strip with
// a heart, "n days together" or "n years together", and a close button. A
// click elsewhere on it asks for the pair page.
#include <QWidget>

class QLabel;

namespace fenk::ui::chat::couple {

// The couple's colour (hearts, the accept button, the chip's tint).
inline constexpr unsigned kCoupleRgb = 0xFFD4537E;

// A heart of the couple's colour, painted at the widget's size.
class HeartMark : public QWidget {
public:
    explicit HeartMark(int size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* e) override;
};

class MilestoneChip : public QWidget {
    Q_OBJECT
public:
    explicit MilestoneChip(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;
    QWidget* closeButton() const { return close_; }

signals:
    void closeRequested();
    void opened();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QLabel* text_;
    QWidget* close_;
};

}  // namespace fenk::ui::chat::couple
