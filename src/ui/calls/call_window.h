#pragma once
// A small window over the app that shows the one-to-one call while there is
// one: the peer, the state (or the running time) and the buttons of the
// phase (accept and decline while it rings here; mute, speaker or camera and
// hang-up while it runs). The full call screen with video replaces it later.
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace fenk::calls {
class CallService;
}

namespace fenk::ui::calls {

namespace call_window {
// The state line of the call screen for the current state (the time while active).
QString statusText(const fenk::calls::CallService& service, qint64 nowMs);
}  // namespace call_window

class CallWindow : public QWidget {
    Q_OBJECT
public:
    explicit CallWindow(fenk::calls::CallService& service, QWidget* parent = nullptr);
    void refresh();

private:
    QPushButton* button(const char* key, const QString& label, const char* color);

    // The window may outlive a service (tests make their own): it then closes.
    QPointer<fenk::calls::CallService> service_;
    QLabel* name_;
    QLabel* status_;
    QPushButton *accept_, *decline_, *mute_, *speaker_, *camera_, *toVoice_, *hangup_;
};

}  // namespace fenk::ui::calls
