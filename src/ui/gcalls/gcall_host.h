#pragma once
// GcallHost lays the group call over everything it wraps (the app's
// screens): the incoming screen while a call rings, the call screen while
// one is entered, held or just ended, or, minimised, a small window that
// can be dragged (kept inside the window) and brings the screen back when
// tapped. It owns one renderer per stream the call shows, the one-second
// tick of the call's timer, and the message bar for failures.
#include "engine/clock.h"

#include <qcoro/qcorotask.h>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QLabel;

namespace fenk::gcalls {
class GcallService;
}
namespace fenk::rtc {
class VideoRenderer;
class MediaStream;
}  // namespace fenk::rtc

namespace fenk::ui::gcalls {

class GcallIncoming;
class GcallScreen;
class GcallMini;

class GcallHost : public QWidget {
    Q_OBJECT
public:
    using MakeRenderer = std::function<std::unique_ptr<rtc::VideoRenderer>()>;
    static constexpr int kMiniTop = 142, kMiniRight = 12;

    GcallHost(fenk::gcalls::GcallService& service, MakeRenderer makeRenderer, QWidget* child, QWidget* parent = nullptr);
    ~GcallHost() override;

    QWidget* child() const { return child_; }
    GcallIncoming* incoming() const { return incoming_; }
    GcallScreen* screen() const { return screen_; }
    QWidget* mini() const;
    QLabel* messageBar() const { return bar_; }
    QPoint offset() const { return offset_; }
    // Moves the mini window by a delta, kept inside the window.
    void dragBy(QPoint delta);
    // The app lock is over everything: the call's screens hide under it.
    void setCovered(bool on);
    // Stream keys with a renderer, and those whose renderer shows pictures.
    QStringList rendered() const;
    bool ready(const QString& key) const { return ready_.contains(key); }
    QImage frameOf(const QString& key) const;
    // Shows a text at the bottom of the window for a while.
    void showMessage(const QString& text);
    // Runs a command and shows the failure text it returns.
    void run(QCoro::Task<std::optional<QString>> command);

private:
    void build();
    void changed();
    void syncRenderers();
    void place();
    void repaintCall();

protected:
    void resizeEvent(QResizeEvent*) override;

private:

    QPointer<fenk::gcalls::GcallService> service_;
    MakeRenderer makeRenderer_;
    QWidget* child_;
    std::map<QString, std::unique_ptr<rtc::VideoRenderer>> renderers_;
    QSet<QString> ready_;
    GcallIncoming* incoming_ = nullptr;
    GcallScreen* screen_ = nullptr;
    GcallMini* mini_ = nullptr;
    QLabel* bar_ = nullptr;
    TimerHandle ticker_, barTimer_;
    QPoint offset_;
    bool covered_ = false;
};

}  // namespace fenk::ui::gcalls
