/*
 * Hands out voice recorders from a replaceable factory, falling back to the Qt one when none is
 * set, and implements the fake recorder, which counts its calls and writes a tiny file on stop.
 */
#include "media/voice_recorder.h"

#include <QFile>

namespace fenk::media {

std::unique_ptr<VoiceRecorder> makeQtVoiceRecorder();  // media_kit.cpp: the media library's recorder

namespace {
VoiceRecorderFactory& recorderFactorySlot() {
    static VoiceRecorderFactory factory;
    return factory;
}
}  // namespace

std::unique_ptr<VoiceRecorder> makeVoiceRecorder() {
    return recorderFactorySlot() ? recorderFactorySlot()() : makeQtVoiceRecorder();
}

void setVoiceRecorderFactory(VoiceRecorderFactory factory) {
    recorderFactorySlot() = std::move(factory);
}

QCoro::Task<VoiceRecorder::Access> FakeVoiceRecorder::access() {
    co_return answer;
}

bool FakeVoiceRecorder::start(const QString& file) {
    ++starts;
    if (refuseStart) return false;
    path = file;
    return true;
}

QCoro::Task<std::optional<QString>> FakeVoiceRecorder::stop() {
    ++stops;
    // Without an accepted start the path is still empty, so there is no file to return.
    if (writeNothing || path.isEmpty()) co_return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) co_return std::nullopt;
    // The length is given because the data begins with zero bytes, which would otherwise end the
    // string at once.
    f.write(QByteArray("\0\0\0\x18" "ftypM4A ", 12));
    f.close();
    co_return path;
}

}  // namespace fenk::media
