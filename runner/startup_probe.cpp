#include "runner/startup_probe.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <unistd.h>
#include <cstdio>
#include <ctime>

namespace fenk::runner {
namespace {

// Milliseconds since this process was started: from the starter's own clock
// reading (FENK_STARTUP_LAUNCH_NS, boot-clock nanoseconds taken just before it
// started the program) where it gives one, otherwise from the kernel's record
// of the start, which is kept in whole clock ticks (10 ms on most systems).
double msSinceProcessStart() {
    timespec boot{};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    const double nowMs = boot.tv_sec * 1000.0 + boot.tv_nsec / 1e6;
    bool given = false;
    const qint64 launchNs = qgetenv("FENK_STARTUP_LAUNCH_NS").toLongLong(&given);
    if (given) return nowMs - launchNs / 1e6;
    QFile stat("/proc/self/stat");
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray line = stat.readAll();
    const auto fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20) return -1;
    const double startTicks = fields[19].toDouble();  // field 22 of stat
    return nowMs - startTicks * 1000.0 / sysconf(_SC_CLK_TCK);
}

long residentKb() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& l : status.readAll().split('\n'))
        if (l.startsWith("VmRSS:")) return l.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

class FirstFrameFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint && !fired_) {
            fired_ = true;
            QPointer<QWidget> root = qobject_cast<QWidget*>(watched);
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
    root->installEventFilter(new FirstFrameFilter(root));
}

}  // namespace fenk::runner
