#pragma once
// CallHost puts the one-to-one call above everything it wraps (the app's
// screens): the full call screen while a call exists and is not minimized,
// else a small floating card that can be dragged (it stays inside the
// window) and restores the screen when tapped. It owns the two renderers and
// the one-second tick of an active call, all made at the first call (the
// renderers once the media engine is made).
#include <QPointer>
#include <QWidget>

#include <memory>

class QTimer;

namespace fenk::calls {
class CallService;
}
namespace fenk::rtc {
class VideoRenderer;
}

namespace fenk::ui::calls {

class CallScreen;
class CallCard;

class CallHost : public QWidget {
    Q_OBJECT
public:
    CallHost(fenk::calls::CallService& service, QWidget* child, QWidget* parent = nullptr);
    ~CallHost() override;

    QWidget* child() const { return child_; }
    CallScreen* screen() const { return screen_; }
    QWidget* card() const;
    QPoint drag() const { return drag_; }
    // Moves the card by a delta, kept inside the window.
    void dragBy(QPoint delta);
    void refresh();
    // The app lock is over everything: the call's screen and card hide under it.
    void setCovered(bool on);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void place();
    void build(fenk::calls::CallService& service);
    void makeRenderers(fenk::calls::CallService& service);
    QPointer<fenk::calls::CallService> service_;
    QWidget* child_;
    std::unique_ptr<rtc::VideoRenderer> local_, remote_;
    CallScreen* screen_ = nullptr;
    CallCard* card_ = nullptr;
    QTimer* tick_ = nullptr;
    QPoint drag_;
    bool covered_ = false;
};

}  // namespace fenk::ui::calls
