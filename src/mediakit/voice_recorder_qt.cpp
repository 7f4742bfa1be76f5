// The Qt Multimedia recorder: a capture session with the default microphone
// and a media recorder writing AAC into an MPEG-4 audio file.
#include "media/voice_recorder.h"

#include <qcoro/qcorofuture.h>
#include <QAudioDevice>
#include <QAudioInput>
#include <QFileInfo>
#include <QFuture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QPromise>
#include <QTimer>
#include <QUrl>

namespace fenk::mediakit {

using namespace fenk::media;

namespace {

// One recording at a time: start() builds input, session and recorder anew, stop() takes them down
// again. A non-null recorder_ is what tells stop() that there is something to end, and failed_
// carries an error from the recorder's signal to whichever of the two methods reads it next.
class QtVoiceRecorder final : public VoiceRecorder {
public:
    QCoro::Task<Access> access() override {
        // Qt 6.4 has no permission query; on the desktop a missing device is
        // what keeps a recording from starting.
        co_return QMediaDevices::audioInputs().isEmpty() ? Access::noDevice : Access::granted;
    }

    bool start(const QString& path) override {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull()) return false;
        input_ = std::make_unique<QAudioInput>(device);
        session_ = std::make_unique<QMediaCaptureSession>();
        recorder_ = std::make_unique<QMediaRecorder>();
        // The session only refers to the input and the recorder; the unique_ptr members own them
        // and must keep them alive while it records.
        session_->setAudioInput(input_.get());
        session_->setRecorder(recorder_.get());
        QMediaFormat format(QMediaFormat::Mpeg4Audio);
        format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
        recorder_->setMediaFormat(format);
        recorder_->setAudioBitRate(64000);
        recorder_->setAudioSampleRate(44100);
        recorder_->setAudioChannelCount(1);
        recorder_->setQuality(QMediaRecorder::NormalQuality);
        recorder_->setOutputLocation(QUrl::fromLocalFile(path));
        // Cleared before the handler is connected and record() is called, so an error from an
        // earlier recording does not count against this one.
        failed_ = false;
        QObject::connect(recorder_.get(), &QMediaRecorder::errorOccurred, recorder_.get(),
                         [this](QMediaRecorder::Error, const QString& why) {
                             failed_ = true;
                             qWarning("voice recorder: %s", qPrintable(why));
                         });
        path_ = path;
        recorder_->record();
        // Catches only errors reported during record() itself. A later one still sets failed_, and
        // then stop() returns no file.
        return !failed_;
    }

    QCoro::Task<std::optional<QString>> stop() override {
        if (!recorder_) co_return std::nullopt;
        if (recorder_->recorderState() != QMediaRecorder::StoppedState) {
            // The promise and the flag are shared between the state handler and the timer,
            // whichever comes first. The flag makes the second call do nothing, so the promise is
            // finished once.
            auto promise = std::make_shared<QPromise<void>>();
            promise->start();
            auto done = std::make_shared<bool>(false);
            auto finish = [promise, done] {
                if (*done) return;
                *done = true;
                promise->finish();
            };
            // Connected before recorder_->stop(), so the change to StoppedState is seen even if it
            // is reported during that call.
            QObject::connect(recorder_.get(), &QMediaRecorder::recorderStateChanged, recorder_.get(),
                             [finish](QMediaRecorder::RecorderState s) {
                                 if (s == QMediaRecorder::StoppedState) finish();
                             });
            // The muxer finishing the file must not hold the composer forever.
            QTimer::singleShot(3000, recorder_.get(), finish);
            recorder_->stop();
            QFuture<void> stopped = promise->future();
            co_await std::move(stopped);
        }
        // Must be read before the recorder is destroyed. The recorder may have written to another
        // name than the one asked for; path_ serves when it reports no local file.
        const QUrl actual = recorder_->actualLocation();
        const QString file = actual.isLocalFile() ? actual.toLocalFile() : path_;
        // Reverse of the order in which start() made them. Destroying the recorder also cancels a
        // timer still pending, since the recorder is its context object, and makes another stop()
        // return nullopt at once.
        recorder_.reset();
        session_.reset();
        input_.reset();
        // A recording counts only if no error was reported and a non-empty file exists; an error
        // late in the recording discards it even when some data was written.
        if (failed_ || !QFileInfo(file).isFile() || QFileInfo(file).size() == 0) co_return std::nullopt;
        co_return file;
    }

private:
    std::unique_ptr<QAudioInput> input_;
    std::unique_ptr<QMediaCaptureSession> session_;
    std::unique_ptr<QMediaRecorder> recorder_;
    QString path_;
    bool failed_ = false;
};

}  // namespace

std::unique_ptr<VoiceRecorder> kitVoiceRecorder() {
    return std::make_unique<QtVoiceRecorder>();
}

}  // namespace fenk::mediakit
