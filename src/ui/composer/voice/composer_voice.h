#pragma once
// Voice notes in the composer: the "voice" tool starts a recording, a row in
// place of the text field shows the elapsed time, send-voice or the 60 s
// limit hands a VoiceNote to the chat, cancel or Escape throws it away, and
// under one second it is discarded with a notice.
#include "engine/clock.h"

#include <QObject>

#include <memory>

namespace fenk::media {
class VoiceRecorder;
}

namespace fenk::ui {

class Composer;

class ComposerVoice : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickMs = 250;
    static constexpr int kMaxSeconds = 60;
    static constexpr qint64 kMinMs = 1000;

    explicit ComposerVoice(Composer& composer);
    ~ComposerVoice() override;
    // The one per composer, made on first use.
    static ComposerVoice& of(Composer& composer);

    void startRec();
    void stopRec();
    void cancelRec();
    bool recording() const { return recording_; }
    int seconds() const { return seconds_; }

    // The length sent for a recording of ms milliseconds (1..60), or 0 when too short.
    static int lengthOf(qint64 ms);

private:
    QCoro::Task<> starting();
    QCoro::Task<> stopping(bool cancelled, qint64 elapsedMs);
    void tick();
    void showRow();

    Composer& composer_;
    std::unique_ptr<media::VoiceRecorder> recorder_;
    bool starting_ = false;
    bool recording_ = false;
    bool cancelled_ = false;
    qint64 startMs_ = 0;
    int seconds_ = 0;
    TimerHandle timer_;
    QString path_;
    class RecordingRow* row_ = nullptr;
};

// Registers the recording with the composer's extensions (start-up, tests).
void installComposerVoice();

}  // namespace fenk::ui
