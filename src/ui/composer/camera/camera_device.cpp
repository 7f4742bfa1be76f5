/*
 * Keeps the one shared function that creates cameras, and implements a camera without hardware
 * that draws its preview and writes small files as results.
 */
#include "ui/composer/camera/camera_device.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>

namespace fenk::ui::camera {

CameraDeviceFactory& cameraDeviceFactory() {
    // Handed out by reference, so assigning to the result installs a camera for all later callers.
    static CameraDeviceFactory factory;
    return factory;
}

QWidget* FakeCameraDevice::makePreview() {
    QImage frame(640, 480, QImage::Format_RGB32);
    QPainter p(&frame);
    QLinearGradient sky(0, 0, 0, 480);
    sky.setColorAt(0, QColor(0x5b, 0x9b, 0xd5));
    sky.setColorAt(1, QColor(0xf4, 0xd0, 0x8a));
    p.fillRect(frame.rect(), sky);
    p.setBrush(QColor(0x3c, 0x6e, 0x47));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(320, 620), 420, 260);
    // Ends painting before the image is read for the pixmap.
    p.end();
    auto* label = new QLabel;
    label->setObjectName("fakeCameraPreview");
    label->setPixmap(QPixmap::fromImage(frame));
    label->setScaledContents(true);
    return label;
}

void FakeCameraDevice::start(bool video) {
    ++starts;
    videoMode = video;
    // Posted to the event loop, so the failure arrives after start() has returned, as a late
    // hardware error would.
    if (failStart) QTimer::singleShot(0, this, [this] { emit failed(QStringLiteral("camera busy")); });
}

void FakeCameraDevice::takePhoto(const QString& path) {
    QImage shot(64, 48, QImage::Format_RGB32);
    shot.fill(QColor(0x5b, 0x9b, 0xd5));
    if (!shot.save(path, "JPG")) {
        emit failed(QStringLiteral("cannot write"));
        return;
    }
    emit photoTaken(path);
}

void FakeCameraDevice::startRecording(const QString& path) {
    recordingTo = path;
}

void FakeCameraDevice::stopRecording() {
    QFile f(recordingTo);
    // The path is tested first. The file is created only here; startRecording() merely notes where
    // it goes.
    if (recordingTo.isEmpty() || !f.open(QIODevice::WriteOnly) || f.write(QByteArray(256, '\0')) != 256) {
        emit failed(QStringLiteral("cannot write"));
        return;
    }
    // Closed before the signal, so a receiver finds all 256 bytes on disk.
    f.close();
    emit videoRecorded(recordingTo);
}

}  // namespace fenk::ui::camera

#include "moc_camera_device.cpp"
