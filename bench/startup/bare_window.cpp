// The yardstick for the start-up measure: a bare Qt widget window that prints
// the same probe line as the runner at its first frame, then exits.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "runner/startup_clock.h"

#include <cstdio>

namespace {

class BareFirstFrame : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint && !fired_) {
            fired_ = true;
            QMetaObject::invokeMethod(this, [] {
                std::printf("startup first-frame ms=%.1f rss_kb=%ld\n", fenk::runner::msSinceProcessStart(),
                            fenk::runner::residentKb());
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
