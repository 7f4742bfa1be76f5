/*
 * Plays one voice at a time and publishes its id. toggle() claims playing() first, downloads a
 * link if needed, starts the shared player, and waits for its own playback to end. Since other
 * calls can run during each wait, the id and the player's generation tell it whether it is still
 * in charge.
 */
#include "media/voice_playback.h"

#include "util/signal_wait.h"
#include <QPointer>

#include <memory>

#include "media/download_cache.h"
#include "media/media_rules.h"

namespace fenk::media {
namespace {

AudioPlayer*& playerSlot() {
    static AudioPlayer* player = nullptr;
    return player;
}

// Matches "/tmp/a.m4a" and "C:\a.m4a".
bool isLocalPath(const QString& source) {
    return source.startsWith('/') || source.contains(QStringLiteral(":\\"));
}

bool stillPlaying(const QString& id) {
    return VoicePlayback::playing().get() == std::optional<QString>(id);
}

}  // namespace

Observable<std::optional<QString>>& VoicePlayback::playing() {
    static Observable<std::optional<QString>> value;
    return value;
}

AudioPlayer& VoicePlayback::player() {
    if (!playerSlot()) playerSlot() = makeQtAudioPlayer();
    return *playerSlot();
}

void VoicePlayback::setPlayer(AudioPlayer* player) {
    // The slot gets its new value before the old player is deleted, so it never points at a
    // deleted one.
    delete std::exchange(playerSlot(), player);
}

QCoro::Task<> VoicePlayback::toggle(QString id, QString source) {
    if (stillPlaying(id)) {
        player().stop();
        playing().set(std::nullopt);
        co_return;
    }
    playing().set(id);
    try {
        QString path = source;
        if (!isLocalPath(source)) {
            const auto safe = safeMediaUrl(source);
            if (!safe) throw api::Error("refused media link");
            const QString name = voiceFileName(*safe);
            auto download = cachedDownload(*safe, name);
            path = co_await download;
        }
        // A second toggle during the download may have stopped this voice or chosen another; then
        // nothing is played.
        if (stillPlaying(id)) {
            QPointer<AudioPlayer> p = &player();
            p->setSource(path);
            const quint64 mine = p->generation();
            p->play();
            // Noted as it is emitted: several ends (an older playback's,
            // then this one's) can come before this coroutine runs again.
            auto over = std::make_shared<bool>(false);
            const auto noting = QObject::connect(p.data(), &AudioPlayer::ended, p.data(),
                                                 [over, mine](quint64 which) {
                                                     if (which == mine) *over = true;
                                                 });
            // Each ended signal only wakes the loop. It finishes when this playback's own end was
            // noted, the generation has moved on, or the player was deleted.
            while (p && p->generation() == mine && !*over) {
                auto ended = nextSignal(p.data(), &AudioPlayer::ended);
                co_await std::move(ended);
            }
            QObject::disconnect(noting);
        }
    } catch (...) {
        // A voice that cannot play just stops showing as playing.
    }
    // If another voice has taken over, its id must stay.
    if (stillPlaying(id)) playing().set(std::nullopt);
}

QCoro::Task<> VoicePlayback::toggleMessage(QString id, std::optional<QString> localPath,
                                           QString url, bool isOwn) {
    const QString source = ownLocalPath(localPath, isOwn).value_or(url);
    if (!ownLocalPath(localPath, isOwn) && isLocalPath(source)) co_return;  // never a peer's path
    auto run = toggle(id, source);
    co_await run;
}

}  // namespace fenk::media
