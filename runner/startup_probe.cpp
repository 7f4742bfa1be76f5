/*
 * Reports how long the program took to show its first frame, then ends it. An event filter on the
 * root view waits for a paint event and queues the report behind it; the process exits from that
 * queued call.
 */
#include "runner/startup_probe.h"

#include "runner/startup_clock.h"

#include <QApplication>
#include <QEvent>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace fenk::runner {
namespace {

class FirstFrameFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint && !fired_) {
            // Set before anything else, so later paints, including one caused by grab(), do not
            // queue a second report.
            fired_ = true;
            QPointer<QWidget> root = qobject_cast<QWidget*>(watched);
            // The filter sees the event before the widget does; queueing lets the painting finish
            // first.
            QMetaObject::invokeMethod(this, [root] {
                std::printf("startup first-frame ms=%.1f rss_kb=%ld\n", msSinceProcessStart(),
                            residentKb());
                std::fflush(stdout);
                // What that frame showed, to compare start-ups picture by picture.
                const QString grab = qEnvironmentVariable("FENK_STARTUP_GRAB");
                if (root && !grab.isEmpty() && !root->grab().save(grab))
                    std::fprintf(stderr, "startup grab: cannot write %s\n", qPrintable(grab));
                QApplication::exit(0);  // quit() would ask the window, which hides to the tray
            }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, e);
    }

private:
    bool fired_ = false;
};

}  // namespace

void installStartupProbe(QWidget* root) {
    if (qEnvironmentVariable("FENK_STARTUP_PROBE") != "1" || !root) return;
    // The root view owns the filter and deletes it.
    root->installEventFilter(new FirstFrameFilter(root));
}

}  // namespace fenk::runner
