#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

#include "app/app_entry.h"
#include "runner/startup_probe.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Zolva");
    QApplication::setOrganizationName("Fenk");

    QMainWindow window;
    window.setWindowTitle("Zolva");
    window.setMinimumSize(380, 520);
    window.resize(1100, 760);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window.move(area.center() - window.rect().center());
    }
    QWidget* root = fenk::app::start();
    window.setCentralWidget(root);
    fenk::runner::installStartupProbe(root);
    window.show();
    return QApplication::exec();
}
