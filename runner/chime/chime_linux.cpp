// The notification chime on Qt Multimedia, in a library of its own that the
// runner loads on the first chime: start-up maps no sound library.
#include <QFileInfo>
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
    // A new chime replaces one that is still playing.
    if (effect()) effect()->stop();
    effect() = std::make_unique<QSoundEffect>();
    effect()->setSource(QUrl::fromLocalFile(path));
    effect()->play();  // plays once the file is loaded, without blocking
}

// Ends the chime while the application still runs (the player's clean-up
// needs its event loop); called when the runner's sound service goes.
extern "C" __attribute__((visibility("default"))) void fenk_chime_release() {
    effect().reset();
}
