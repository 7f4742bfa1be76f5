// The default camera through a capture session: QImageCapture writes photos
// as JPEG, QMediaRecorder writes H.264/AAC video into MPEG-4, and a
// QVideoWidget shows the live picture.
#include "mediakit/kit_entry.h"
#include "ui/composer/camera/camera_device.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QCamera>
#include <QCameraDevice>
#include <QFileInfo>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QUrl>
#include <QVideoWidget>

namespace fenk::mediakit {

namespace {

// Runs one camera in one of two modes chosen by start(): photos through an image capture, or video
// through a recorder. The session joins the camera, the preview widget and whichever of the two
// was made; the other pointer stays null, which turns its calls into no-ops. Results come back
// later as signals: photoTaken or videoRecorded with the file, or failed with a reason. start()
// has to come before takePhoto() or startRecording().
class QtCameraDevice final : public ui::camera::CameraDevice {
public:
    // A recording cut off here without stopRecording() is not reported, because stopping_ is still
    // false when the recorder stops.
    ~QtCameraDevice() override {
        if (recorder_) recorder_->stop();
        if (camera_) camera_->stop();
    }

    bool available() const override { return !QMediaDevices::videoInputs().isEmpty(); }

    // The widget has no parent and the session does not own it, so it belongs to whoever receives
    // it.
    QWidget* makePreview() override {
        auto* view = new QVideoWidget;
        view->setAspectRatioMode(Qt::KeepAspectRatio);
        session_.setVideoOutput(view);
        return view;
    }

    void start(bool video) override {
        camera_ = std::make_unique<QCamera>(QMediaDevices::defaultVideoInput());
        session_.setCamera(camera_.get());
        connect(camera_.get(), &QCamera::errorOccurred, this,
                [this](QCamera::Error, const QString& why) { emit failed(why); });
        if (video) {
            recorder_ = std::make_unique<QMediaRecorder>();
            session_.setRecorder(recorder_.get());
            // The microphone is optional: with no audio input the session gets none and the video
            // is recorded without sound.
            if (!QMediaDevices::audioInputs().isEmpty()) {
                audio_ = std::make_unique<QAudioInput>(QMediaDevices::defaultAudioInput());
                session_.setAudioInput(audio_.get());
            }
            QMediaFormat format(QMediaFormat::MPEG4);
            format.setVideoCodec(QMediaFormat::VideoCodec::H264);
            format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
            recorder_->setMediaFormat(format);
            recorder_->setQuality(QMediaRecorder::HighQuality);
            connect(recorder_.get(), &QMediaRecorder::errorOccurred, this,
                    [this](QMediaRecorder::Error, const QString& why) { emit failed(why); });
            connect(recorder_.get(), &QMediaRecorder::recorderStateChanged, this,
                    [this](QMediaRecorder::RecorderState state) {
                        // The recorder can also stop by itself, for instance after an error, which
                        // has its own signal. Only a stop asked for by stopRecording() gives a
                        // result here, and clearing the flag keeps it to one result per request.
                        if (state != QMediaRecorder::StoppedState || !stopping_) return;
                        stopping_ = false;
                        // The recorder may write to another name than the one asked for, such as
                        // one with an extension added, so its own answer is preferred and path_ is
                        // the fallback.
                        const QUrl actual = recorder_->actualLocation();
                        const QString file = actual.isLocalFile() ? actual.toLocalFile() : path_;
                        // A missing or zero-byte file counts as a failure, even though the
                        // recorder stopped normally.
                        if (QFileInfo(file).isFile() && QFileInfo(file).size() > 0)
                            emit videoRecorded(file);
                        else
                            emit failed(QStringLiteral("no video was written"));
                    });
        } else {
            capture_ = std::make_unique<QImageCapture>();
            capture_->setFileFormat(QImageCapture::JPEG);
            capture_->setQuality(QImageCapture::HighQuality);
            session_.setImageCapture(capture_.get());
            connect(capture_.get(), &QImageCapture::imageSaved, this,
                    [this](int, const QString& file) { emit photoTaken(file); });
            connect(capture_.get(), &QImageCapture::errorOccurred, this,
                    [this](int, QImageCapture::Error, const QString& why) { emit failed(why); });
        }
        // Started after the signals are connected, so an error raised while the camera opens still
        // reaches failed().
        camera_->start();
    }

    void takePhoto(const QString& path) override {
        if (!capture_) return;
        capture_->captureToFile(path);
    }

    void startRecording(const QString& path) override {
        if (!recorder_) return;
        path_ = path;
        recorder_->setOutputLocation(QUrl::fromLocalFile(path));
        recorder_->record();
    }

    void stopRecording() override {
        if (!recorder_) return;
        // Set before stop(), since the state change may be signalled from inside that call and
        // would otherwise be ignored.
        stopping_ = true;
        recorder_->stop();
    }

private:
    // The session goes last: the camera, recorder and capture detach from it.
    QMediaCaptureSession session_;
    std::unique_ptr<QCamera> camera_;
    std::unique_ptr<QAudioInput> audio_;
    std::unique_ptr<QImageCapture> capture_;
    std::unique_ptr<QMediaRecorder> recorder_;
    QString path_;
    bool stopping_ = false;
};

}  // namespace

}  // namespace fenk::mediakit

// Nothing is opened yet: the QCamera is made in start(), so available() can be asked first.
extern "C" FENK_MEDIAKIT_EXPORT fenk::ui::camera::CameraDevice* fenk_media_camera() {
    return new fenk::mediakit::QtCameraDevice;
}
