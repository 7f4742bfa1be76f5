#pragma once
// A notification card in the screen's top-right corner, for desktops whose
// notification area cannot show balloons. A click on it counts as a click on
// the balloon; it closes by itself after a while.
#include <QWidget>

#include <functional>

namespace fenk::runner {

class BalloonPopup : public QWidget {
    Q_OBJECT
public:
    static constexpr int kVisibleMs = 8000;

    BalloonPopup(const QString& title, const QString& body, std::function<void()> onClick);
    void popUp();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> onClick_;
};

}  // namespace fenk::runner
