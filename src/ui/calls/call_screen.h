#pragma once
// The full-window call screen: the peer's video (or initial avatar), the
// peer's name and the state line, my own picture in a small mirrored frame,
// and the buttons of the phase. It reads the call service and calls its
// commands; the host owns the renderers it paints.
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace fenk::calls {
class CallService;
}
namespace fenk::rtc {
class VideoRenderer;
}

namespace fenk::ui::calls {

class CallButton;

namespace call_screen {
// The state line for the call's phase (its running time while active).
QString statusText(const fenk::calls::CallService& service, qint64 nowMs);
// The peer's video is shown: a video call under way with a picture to show.
bool showVideo(const fenk::calls::CallService& service);
}  // namespace call_screen

class CallScreen : public QWidget {
    Q_OBJECT
public:
    CallScreen(fenk::calls::CallService& service, rtc::VideoRenderer* remote, rtc::VideoRenderer* local,
               QWidget* parent = nullptr);
    void refresh();
    // The renderers come once the media engine is made (null before).
    void setRenderers(rtc::VideoRenderer* remote, rtc::VideoRenderer* local);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    CallButton* add(CallButton* b);
    QPointer<fenk::calls::CallService> service_;
    rtc::VideoRenderer* remote_;
    rtc::VideoRenderer* local_;
    QPushButton* minimize_;
    QWidget* minimizeSpace_;
    QLabel* badge_;
    QWidget* gap_;
    QWidget* avatar_;
    QLabel *name_, *status_, *peerMuted_;
    CallButton *decline_, *accept_, *mute_, *camera_, *speaker_, *hangup_, *flip_, *toVoice_;
};

}  // namespace fenk::ui::calls
