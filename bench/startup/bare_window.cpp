// The yardstick for the start-up measure: a bare Qt widget window that prints
// the same probe line as the runner at its first frame, then exits.
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <unistd.h>
#include <cstdio>
#include <ctime>

namespace {

// As the runner's probe: from the bench's clock reading when it gives one.
double bareMsSinceStart() {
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
    const double startTicks = fields[19].toDouble();
    return nowMs - startTicks * 1000.0 / sysconf(_SC_CLK_TCK);
}

long bareRssKb() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& l : status.readAll().split('\n'))
        if (l.startsWith("VmRSS:")) return l.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

class BareFirstFrame : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint && !fired_) {
            fired_ = true;
            QMetaObject::invokeMethod(this, [] {
                std::printf("startup first-frame ms=%.1f rss_kb=%ld\n", bareMsSinceStart(), bareRssKb());
                std::fflush(stdout);
                QApplication::exit(0);
            }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, e);
    }

private:
    bool fired_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1100, 760);
    BareFirstFrame probe;
    window.installEventFilter(&probe);
    window.show();
    return app.exec();
}
