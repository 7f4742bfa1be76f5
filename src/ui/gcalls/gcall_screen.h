#pragma once
// The group call on the whole window: the group and the call's time and
// head count, the reconnecting pill, the tiles, and mute / camera / share /
// hang up. The end state shows without buttons.
#include <qcoro/qcorotask.h>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace fenk::gcalls {
class GcallService;
}

namespace fenk::ui::gcalls {

class GcallGridView;
class RoundCallButton;

namespace gcall_screen {
// The call's running time ("m:ss", "h:mm:ss"); empty before the server gave its start.
QString timerText(const fenk::gcalls::GcallService& service, qint64 nowMs);
// The header's status line: ended, connecting, or the time and the head count.
QString statusText(const fenk::gcalls::GcallService& service, qint64 nowMs);
}  // namespace gcall_screen

class GcallScreen : public QWidget {
    Q_OBJECT
public:
    using Run = std::function<void(QCoro::Task<std::optional<QString>>)>;
    using Ready = std::function<bool(const QString& key)>;
    GcallScreen(fenk::gcalls::GcallService& service, std::function<QImage(const QString&)> frameOf, Ready ready, Run run,
                QWidget* parent = nullptr);
    void refresh();
    GcallGridView* grid() const { return grid_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPointer<fenk::gcalls::GcallService> service_;
    Ready ready_;
    Run run_;
    QPushButton* minimize_ = nullptr;
    QWidget* minimizeSpace_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* reconnecting_ = nullptr;
    GcallGridView* grid_ = nullptr;
    QWidget* controls_ = nullptr;
    RoundCallButton* mute_ = nullptr;
    RoundCallButton* camera_ = nullptr;
    RoundCallButton* share_ = nullptr;
    RoundCallButton* hangup_ = nullptr;
};

}  // namespace fenk::ui::gcalls
