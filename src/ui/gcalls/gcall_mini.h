#pragma once
// The minimised group call: a small rounded card (green, amber while
// reconnecting) with an icon over the call's time or state. Dragging moves
// it; a tap opens the call screen again.
#include <QPointer>
#include <QWidget>

namespace fenk::gcalls {
class GcallService;
}

namespace fenk::ui::gcalls {

class GcallHost;

namespace gcall_mini {
// "Reconnecting", the call's time while active, else "connecting".
QString lineOf(const fenk::gcalls::GcallService& service, qint64 nowMs);
}

class GcallMini final : public QWidget {
public:
    GcallMini(GcallHost* host, fenk::gcalls::GcallService& service);
    QSize sizeHint() const override { return {84, 64}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    GcallHost* host_;
    QPointer<fenk::gcalls::GcallService> service_;
    QPoint last_;
    int moved_ = 0;
};

}  // namespace fenk::ui::gcalls
