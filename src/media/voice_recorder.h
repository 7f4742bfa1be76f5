#pragma once
// The microphone behind voice notes: a small interface so the composer can be
// driven in tests without a sound device; the real one uses Qt Multimedia and
// records AAC-LC, 64 kbit/s, 44.1 kHz mono into an .m4a file.
#include <qcoro/qcorotask.h>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace fenk::media {

class VoiceRecorder {
public:
    enum class Access { granted, denied, noDevice };
    virtual ~VoiceRecorder() = default;
    // May ask the user; noDevice when the machine has no microphone.
    virtual QCoro::Task<Access> access() = 0;
    // Starts recording into path; false when the recorder refused to start.
    virtual bool start(const QString& path) = 0;
    // Stops; the finished file, or none when nothing was written.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
};

using VoiceRecorderFactory = std::function<std::unique_ptr<VoiceRecorder>()>;
std::unique_ptr<VoiceRecorder> makeVoiceRecorder();
// Replaces the factory (tests); empty restores the Qt Multimedia recorder.
void setVoiceRecorderFactory(VoiceRecorderFactory factory);

// A recorder without a device: writes a few bytes on stop (tests, shots).
class FakeVoiceRecorder : public VoiceRecorder {
public:
    Access answer = Access::granted;
    bool refuseStart = false;
    bool writeNothing = false;
    QString path;
    int starts = 0;
    int stops = 0;
    QCoro::Task<Access> access() override;
    bool start(const QString& file) override;
    QCoro::Task<std::optional<QString>> stop() override;
};

}  // namespace fenk::media
