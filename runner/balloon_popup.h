#pragma once
// A notification card in the screen's top-right corner, for desktops whose
// notification area cannot show balloons. A click on it counts as a click on
// the balloon; it closes by itself after a while. A new notice while one is up
// shows in the same card: a burst of them maps no window per notice.
#include <QWidget>

#include <functional>

class QLabel;

namespace fenk::runner {

class BalloonPopup : public QWidget {
    Q_OBJECT
public:
    static constexpr int kVisibleMs = 8000;

    BalloonPopup(const QString& title, const QString& body, std::function<void()> onClick);
    // Shows the card, or keeps it up for another while with these texts.
    void popUp();
    void setTexts(const QString& title, const QString& body);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> onClick_;
    QLabel* title_ = nullptr;
    QLabel* body_ = nullptr;
    int shown_ = 0;  // the latest popUp's number: only its timer closes the card
};

}  // namespace fenk::runner
