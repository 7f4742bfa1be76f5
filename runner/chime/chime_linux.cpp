// The notification chime on Qt Multimedia, in a library of its own that the
// runner loads on the first chime: start-up maps no sound library.
#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QString>
#include <QUrl>

#include <memory>

namespace {

std::unique_ptr<QSoundEffect>& effect() {
    static std::unique_ptr<QSoundEffect> playing;
    return playing;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void fenk_chime_play(const char* utf8Path) {
    const QString path = QString::fromUtf8(utf8Path);
    if (!QFileInfo(path).isFile()) return;
    // Without an output there is nothing to play on: each new player would
    // only look for one again and warn, once per message of a burst.
    if (QMediaDevices::audioOutputs().isEmpty()) return;
    // One player for every chime: a new chime restarts it (replacing one
    // still playing), and the file is loaded once, not per message.
    if (!effect()) effect() = std::make_unique<QSoundEffect>();
    QSoundEffect& chime = *effect();
    chime.stop();
    const QUrl source = QUrl::fromLocalFile(path);
    if (chime.source() != source) chime.setSource(source);
    chime.play();  // plays once the file is loaded, without blocking
}

// Ends the chime while the application still runs (the player's clean-up
// needs its event loop); called when the runner's sound service goes.
extern "C" __attribute__((visibility("default"))) void fenk_chime_release() {
    effect().reset();
}
