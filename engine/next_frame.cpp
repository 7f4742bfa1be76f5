/*
 * Collects one-shot callbacks and runs them from the event loop once the main window has painted.
 * add() stores a callback, then asks the exposed window for an update or, with no window to paint,
 * queues the flush itself; otherwise the event filter queues it when the window's event arrives.
 * nextFrame() takes the same path with a coroutine's resume as the callback. The list has no lock,
 * so calls belong on the UI thread.
 */
#include "engine/next_frame.h"

#include "engine/app_lifecycle.h"

#include <QEvent>
#include <QPointer>
#include <QWindow>

#include <coroutine>
#include <vector>

namespace fenk {

namespace {

// Watches the main window's update requests (a widget window paints while
// handling one) and runs the waiting callbacks on the loop turn after it.
class FrameWatcher : public QObject {
public:
    static FrameWatcher& I() {
        static FrameWatcher* watcher = new FrameWatcher;
        return *watcher;
    }

    void add(std::function<void()> fn, QObject* context) {
        // The flag tells a context that has died from one that was never given: the QPointer is
        // null in both cases.
        pending_.push_back({std::move(fn), context, context != nullptr});
        QWindow* window = AppLifecycle::I().watchedWindow();
        if (window && window->isVisible() && window->isExposed()) {
            watch(window);
            window->requestUpdate();
        } else {
            queueFlush();
        }
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::UpdateRequest:
            case QEvent::Expose:
            case QEvent::Hide:
                // Hide counts too: a window hidden before it paints may get no update request, and
                // the callbacks would go on waiting.
                if (!pending_.empty()) queueFlush();
                break;
            default:
                break;
        }
        // The window must still handle the event itself; the queued flush runs after that.
        return false;
    }

private:
    struct Pending {
        std::function<void()> fn;
        QPointer<QObject> context;
        bool hasContext;
    };

    void watch(QWindow* window) {
        if (watched_ == window) return;
        if (watched_) watched_->removeEventFilter(this);
        window->installEventFilter(this);
        watched_ = window;
    }

    void queueFlush() {
        if (flushQueued_) return;
        flushQueued_ = true;
        QMetaObject::invokeMethod(
            this, [this] { flush(); }, Qt::QueuedConnection);
    }

    void flush() {
        flushQueued_ = false;
        std::vector<Pending> batch;
        batch.swap(pending_);  // callbacks added from here on wait for the next frame
        for (Pending& p : batch) {
            if (!p.hasContext || p.context) p.fn();
        }
    }

    std::vector<Pending> pending_;
    QPointer<QWindow> watched_;
    bool flushQueued_ = false;
};

}  // namespace

void addPostFrameCallback(std::function<void()> fn, QObject* context) {
    FrameWatcher::I().add(std::move(fn), context);
}

QCoro::Task<> nextFrame() {
    struct Awaiter {
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) {
            addPostFrameCallback([h] { h.resume(); });
        }
        void await_resume() const noexcept {}
    };
    co_await Awaiter{};
}

}  // namespace fenk
