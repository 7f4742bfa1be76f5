#pragma once
// The camera's capture window: the live picture, and a shutter for a photo or
// a record / stop button for a video. Its result is the captured file's path,
// which the chat puts into the send preview like a picked file.
#include "engine/clock.h"
#include "ui/composer/attach/attach_pickers.h"

#include <qcoro/qcorotask.h>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace fenk::ui::camera {

class CameraDevice;

class CaptureWindow : public QWidget {
    Q_OBJECT
public:
    // Takes the device over (it becomes a child of the window) and starts it.
    CaptureWindow(CameraDevice* device, CameraMode mode, QWidget* parent = nullptr);

    // Photo: takes it. Video: starts recording, or stops and hands it over.
    void shutter();
    bool recording() const { return recording_; }
    QString elapsedText() const;

private:
    void finish(const QString& path);
    void fail(const QString& why);
    void refresh();

    CameraDevice* device_;
    CameraMode mode_;
    bool recording_ = false;
    bool busy_ = false;
    qint64 startedMs_ = 0;
    TimerHandle tick_;
    QLabel* status_ = nullptr;
    QPushButton* shutter_ = nullptr;
};

// Opens the capture window with a device from cameraDeviceFactory(); without
// a camera it says so at once and gives nothing.
QCoro::Task<std::optional<QString>> captureWithCamera(QWidget* context, CameraMode mode);

}  // namespace fenk::ui::camera
