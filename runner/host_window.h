#pragma once
// The main window: "Zolva", 1100 x 760 centred on the primary screen's work
// area, at least 380 x 520. Closing it hides it to the tray (or minimises it
// where no tray icon could bring it back); only the tray's quit item ends the
// program.
#include <QMainWindow>

namespace fenk::runner {

class DesktopIntegration;

class HostWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize kInitialSize{1100, 760};
    static constexpr QSize kMinimumSize{380, 520};

    HostWindow();
    void setDesktop(DesktopIntegration* desktop) { desktop_ = desktop; }
    // Top-left of a window of kInitialSize centred in the work area (pinned to
    // the top or left edge where it does not fit).
    static QPoint centredOrigin(const QRect& workArea);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    DesktopIntegration* desktop_ = nullptr;
};

}  // namespace fenk::runner
