#pragma once
// The camera behind the capture window, as a small interface: the platform's
// Qt Multimedia camera is installed at start-up (src/camera), tests put a fake
// here. Results and failures arrive as signals, never as a wait.
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace fenk::ui::camera {

class CameraDevice : public QObject {
    Q_OBJECT
public:
    // False when the machine has no camera; nothing else is called then.
    virtual bool available() const = 0;
    // The live picture; made once, before start, and owned by the window.
    virtual QWidget* makePreview() = 0;
    // Starts the camera for a photo (false) or a video (true).
    virtual void start(bool video) = 0;
    virtual void takePhoto(const QString& path) = 0;
    virtual void startRecording(const QString& path) = 0;
    virtual void stopRecording() = 0;

signals:
    void photoTaken(const QString& path);
    void videoRecorded(const QString& path);
    void failed(const QString& why);
};

using CameraDeviceFactory = std::function<std::unique_ptr<CameraDevice>()>;
// Empty until the platform installs its camera: capture then reports no camera.
CameraDeviceFactory& cameraDeviceFactory();

// A camera without hardware: a painted preview, a small PNG as the photo and
// a few bytes as the video (tests, shots).
class FakeCameraDevice : public CameraDevice {
    Q_OBJECT
public:
    bool present = true;
    bool failStart = false;
    bool videoMode = false;
    int starts = 0;
    QString recordingTo;

    bool available() const override { return present; }
    QWidget* makePreview() override;
    void start(bool video) override;
    void takePhoto(const QString& path) override;
    void startRecording(const QString& path) override;
    void stopRecording() override;
};

}  // namespace fenk::ui::camera
