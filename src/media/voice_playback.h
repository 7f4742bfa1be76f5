#pragma once
// Voice messages play one at a time through a single player; `playing`
// holds the id of the message being played, for the voice views.
#include <qcoro/qcorotask.h>
#include <QString>

#include <optional>

#include "media/audio_player.h"
#include "util/observable.h"

namespace fenk::media {

class VoicePlayback {
public:
    static Observable<std::optional<QString>>& playing();
    // Plays the voice, or stops it when it is the one playing. A source that
    // is not a local path is a link: refused unless safeMediaUrl allows it,
    // then downloaded to the cache. Completes when playback ends; never throws.
    static QCoro::Task<> toggle(QString id, QString source);
    // The same for a message: its own local file only for the user's own
    // messages, else its link.
    static QCoro::Task<> toggleMessage(QString id, std::optional<QString> localPath, QString url,
                                       bool isOwn);

    static AudioPlayer& player();
    // Replaces the player (tests); the old one is deleted. nullptr: the real one on next use.
    static void setPlayer(AudioPlayer* player);
};

}  // namespace fenk::media
