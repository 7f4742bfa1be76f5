/*
 * Plays a chime through a library beside the program, whose entry points are looked up by name on
 * the first Play that is given an existing file. Play and the destructor share the resolved
 * pointers.
 */
#include "runner/notification_sound.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace fenk::runner {

// The chime player (Qt Multimedia) is loaded on the first chime.
struct NotificationSound::Impl {
    using Play = void (*)(const char*);
    using Release = void (*)();
    Play play = nullptr;
    Release release = nullptr;
    // Set before loading, so a failed load is neither retried nor logged again.
    bool tried = false;
};

NotificationSound::NotificationSound() : d_(std::make_unique<Impl>()) {}

NotificationSound::~NotificationSound() {
    if (d_->release) d_->release();
}

void NotificationSound::Play(const std::string& file) {
    if (!QFileInfo(QString::fromStdString(file)).isFile()) return;
    if (!d_->tried) {
        d_->tried = true;
        // QLibrary's destructor does not unload, so the pointers outlive lib.
        QLibrary lib(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("fenk_chime")));
        d_->play = reinterpret_cast<Impl::Play>(lib.resolve("fenk_chime_play"));
        d_->release = reinterpret_cast<Impl::Release>(lib.resolve("fenk_chime_release"));
        if (!d_->play) qWarning("chime: %s", qPrintable(lib.errorString()));
    }
    if (d_->play) d_->play(file.c_str());
}

}  // namespace fenk::runner
