// The notification chime on Qt Multimedia, in a library of its own that the
// runner loads on the first chime: start-up maps no sound library.
#include <QFileInfo>
#include <QSoundEffect>
#include <QString>
#include <QUrl>

#include <memory>

extern "C" __attribute__((visibility("default"))) void fenk_chime_play(const char* utf8Path) {
    // A new chime replaces one that is still playing.
    static std::unique_ptr<QSoundEffect> effect;
    const QString path = QString::fromUtf8(utf8Path);
    if (!QFileInfo(path).isFile()) return;
    if (effect) effect->stop();
    effect = std::make_unique<QSoundEffect>();
    effect->setSource(QUrl::fromLocalFile(path));
    effect->play();  // plays once the file is loaded, without blocking
}
