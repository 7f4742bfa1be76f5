#pragma once
// Work a screen starts that its first frame does not show (network, caches)
// runs after that frame, so it never delays it.
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <functional>
#include <utility>

#include "engine/clock.h"

namespace fenk::ui {

namespace first_paint {

// Watches a view for its first paint; owned by the view.
class Watch : public QObject {
public:
    Watch(QWidget* view, std::function<void()> fn) : QObject(view), fn_(std::move(fn)) {
        view->installEventFilter(this);
        fallback_ = Clock::I().singleShot(kFallbackMs, this, [this] { fire(); });
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && fn_ && !queued_) {
            queued_ = true;
            QMetaObject::invokeMethod(this, [this] { fire(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    static constexpr qint64 kFallbackMs = 3000;
    void fire() {
        if (!fn_) return;
        fallback_.cancel();
        auto fn = std::move(fn_);
        fn_ = nullptr;
        deleteLater();
        fn();
    }
    std::function<void()> fn_;
    TimerHandle fallback_;
    bool queued_ = false;
};

}  // namespace first_paint

// Runs fn once, on the loop turn after the view's first paint. A view that is
// not painted within a few seconds (a window starting hidden in the tray) runs
// it then. Skipped when the view is destroyed first.
inline void afterFirstPaint(QWidget* view, std::function<void()> fn) {
    if (view) new first_paint::Watch(view, std::move(fn));
}

}  // namespace fenk::ui
