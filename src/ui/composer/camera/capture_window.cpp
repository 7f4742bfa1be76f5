/*
 * Runs one capture from opening the camera to handing back a file path. captureWithCamera()
 * creates the device and the window takes it over; shutter() then drives the device, whose signals
 * lead to finish() or fail(), and both of these close the dialog. The flags recording_ and busy_
 * hold the state, and refresh() derives the button and status text from them.
 */
#include "ui/composer/camera/capture_window.h"

#include "media/media_rules.h"
#include "media/temp_path.h"
#include "services/i18n.h"
#include "ui/composer/camera/camera_device.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/modal.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/common.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace fenk::ui::camera {

CaptureWindow::CaptureWindow(CameraDevice* device, CameraMode mode, QWidget* parent)
    : QWidget(parent), device_(device), mode_(mode) {
    setObjectName("captureWindow");
    // The device becomes a child of the window and is deleted with it, so callers must not keep
    // ownership.
    device_->setParent(this);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(12);
    auto* title = new QLabel(i18n::t(mode == CameraMode::photo ? "components.attachPanel.takePhoto"
                                                               : "components.attachPanel.recordVideo"));
    title->setObjectName("captureTitle");
    title->setFont(uiFont(16, 600));
    col->addWidget(title);
    QWidget* preview = device_->makePreview();
    // A name given by the device is kept; only an unnamed preview gets the general one.
    preview->setObjectName(preview->objectName().isEmpty() ? QStringLiteral("capturePreview") : preview->objectName());
    preview->setMinimumSize(480, 360);
    preview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    col->addWidget(preview, 1);

    auto* row = new QHBoxLayout;
    status_ = new QLabel;
    status_->setObjectName("captureStatus");
    status_->setFont(uiFont(14));
    row->addWidget(status_, 1);
    auto* cancel = new QPushButton(i18n::t("common.cancel"));
    cancel->setObjectName("captureCancel");
    cancel->setProperty("variant", "plain");
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, [this] {
        tick_.cancel();
        closeModal(this, std::any{});
    });
    shutter_ = new QPushButton;
    shutter_->setObjectName("captureShutter");
    shutter_->setProperty("variant", "text");
    shutter_->setAutoDefault(false);
    shutter_->setMinimumWidth(120);
    connect(shutter_, &QPushButton::clicked, this, &CaptureWindow::shutter);
    row->addWidget(cancel);
    row->addWidget(shutter_);
    col->addLayout(row);

    // The signals are connected before start(), so that no result or failure is emitted without a
    // receiver.
    connect(device_, &CameraDevice::photoTaken, this, &CaptureWindow::finish);
    connect(device_, &CameraDevice::videoRecorded, this, &CaptureWindow::finish);
    connect(device_, &CameraDevice::failed, this, &CaptureWindow::fail);
    device_->start(mode_ == CameraMode::video);
    refresh();
}

void CaptureWindow::shutter() {
    // busy_ is set once and not cleared again: after it the window only waits for the result or
    // failure that closes it. A second click therefore cannot ask for another file.
    if (busy_) return;
    if (mode_ == CameraMode::photo) {
        busy_ = true;
        refresh();
        device_->takePhoto(media::tempPath(QStringLiteral("jpg")));
        return;
    }
    if (!recording_) {
        recording_ = true;
        // Set before the refresh() at the end, which already shows the elapsed time.
        startedMs_ = Clock::I().nowMs();
        // Twice a second, so the displayed seconds lag by about half a second at most.
        tick_ = Clock::I().periodic(500, this, [this] { refresh(); });
        device_->startRecording(media::tempPath(QStringLiteral("mp4")));
    } else {
        // The recorder finishes the file; the result arrives as videoRecorded.
        recording_ = false;
        busy_ = true;
        tick_.cancel();
        device_->stopRecording();
    }
    refresh();
}

QString CaptureWindow::elapsedText() const {
    if (!recording_) return {};
    // Whole seconds, rounded down: 2999 ms count as 2.
    return media::durationLabel((Clock::I().nowMs() - startedMs_) / 1000);
}

void CaptureWindow::refresh() {
    if (mode_ == CameraMode::photo)
        shutter_->setText(i18n::t("camera.shutter"));
    else
        shutter_->setText(i18n::t(recording_ ? "camera.stop" : "camera.record"));
    shutter_->setEnabled(!busy_);
    // Recording takes precedence over saving, and in the idle state the status is empty.
    status_->setText(recording_ ? "● " + elapsedText() : busy_ ? i18n::t("camera.saving") : QString());
}

void CaptureWindow::finish(const QString& path) {
    tick_.cancel();
    closeModal(this, path);
}

void CaptureWindow::fail(const QString& why) {
    tick_.cancel();
    // The toast is requested while the window is still open, then the dialog ends without a path.
    common::toast(this, i18n::t("camera.failed", {{"err", why}}));
    closeModal(this, std::any{});
}

QCoro::Task<std::optional<QString>> captureWithCamera(QWidget* context, CameraMode mode) {
    // Calling an empty std::function throws, so the factory is tested first.
    std::unique_ptr<CameraDevice> device = cameraDeviceFactory() ? cameraDeviceFactory()() : nullptr;
    if (!device || !device->available()) {
        common::toast(context, i18n::t("camera.none"));
        // A device that reports no camera is freed here by its unique_ptr.
        co_return std::nullopt;
    }
    // Ownership passes from the unique_ptr to the window, which makes itself the device's parent.
    auto* window = new CaptureWindow(device.release(), mode);
    ModalOptions options;
    options.maxWidth = 640;
    auto showing = showDialog<QString>(context, window, options);
    co_return co_await std::move(showing);
}

}  // namespace fenk::ui::camera

#include "moc_capture_window.cpp"
