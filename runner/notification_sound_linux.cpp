#include "runner/notification_sound.h"

#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

namespace fenk::runner {

struct NotificationSound::Impl {
    std::unique_ptr<QSoundEffect> effect;
};

NotificationSound::NotificationSound() : d_(std::make_unique<Impl>()) {}
NotificationSound::~NotificationSound() = default;

void NotificationSound::Play(const std::string& file) {
    const QString path = QString::fromStdString(file);
    if (!QFileInfo(path).isFile()) return;
    if (d_->effect) d_->effect->stop();
    d_->effect = std::make_unique<QSoundEffect>();
    d_->effect->setSource(QUrl::fromLocalFile(path));
    d_->effect->play();  // plays once the file is loaded, without blocking
}

}  // namespace fenk::runner
