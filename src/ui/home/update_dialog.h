#pragma once
// The offer of a newer version: release notes, size, and the download and
// start of the installer on request. A mandatory update cannot be dismissed.
#include <qcoro/qcorotask.h>
#include <QWidget>

#include <functional>
#include <optional>

#include "desktop/updater.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace fenk::ui {

class UpdateDialog : public QWidget {
    Q_OBJECT
public:
    // Downloads and starts the installer; answers a translated error text,
    // or nothing (the application goes on).
    using Download = std::function<QCoro::Task<std::optional<QString>>(
        AvailableUpdate update, std::function<void(double)> onProgress)>;

    explicit UpdateDialog(AvailableUpdate update, Download download = {}, QWidget* parent = nullptr);

    // Starts (or retries) the download and installation.
    void go();

    std::optional<double> progress() const { return progress_; }
    std::optional<QString> error() const { return error_; }

private:
    QCoro::Task<> run();
    void refresh();

    AvailableUpdate update_;
    Download download_;
    std::optional<double> progress_;
    std::optional<QString> error_;
    QProgressBar* bar_;
    QLabel* errorText_;
    QPushButton* browser_;
    QPushButton* skip_;
    QPushButton* later_;
    QPushButton* main_;
};

namespace update_dialog {
// Shows the dialog modally and completes when it closes.
QCoro::Task<> showUpdateDialog(const QWidget* context, AvailableUpdate update,
                               UpdateDialog::Download download = {});
}  // namespace update_dialog

}  // namespace fenk::ui
