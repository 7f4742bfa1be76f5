#include "calls/ringtones.h"

#include "media/media_kit.h"

#include "util/app_paths.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <QUrl>

namespace fenk::calls {

namespace ringtones {

const QStringList& toneIDs() {
    static const QStringList ids = {"moonlit_night", "dawn_piano",  "starlight_musicbox", "bamboo_marimba",
                                    "wind_chimes",   "handbells",   "spring_pluck",       "warm_epiano",
                                    "clear_ping",    "retro_bells"};
    return ids;
}

bool knownTone(const QString& id) {
    return toneIDs().contains(id);
}

QString toneAsset(const QString& id) {
    return QStringLiteral("assets/ringtones/") + id + QStringLiteral(".wav");
}

QString ringbackAsset() {
    return QStringLiteral("assets/ringtones/ringback.wav");
}

QString toneFile(const QString& asset) {
    // Made on workers: two rings of one tone at once make its file once.
    static QMutex making;
    QMutexLocker hold(&making);
    const QString dir = paths::tempDir() + QStringLiteral("/ringtones");
    const QString file = dir + QLatin1Char('/') + asset.section(QLatin1Char('/'), -1);
    if (QFile::exists(file)) return file;
    const QByteArray wav = synthesise(asset);
    if (wav.isEmpty() || !QDir().mkpath(dir)) return {};
    QFile out(file + QStringLiteral(".part"));
    if (!out.open(QIODevice::WriteOnly) || out.write(wav) != wav.size()) return {};
    out.close();
    QFile::remove(file);
    return out.rename(file) ? file : QString();
}

}  // namespace ringtones

Ringer& Ringer::I() {
    static Ringer* r = new Ringer;  // lives for the process
    return *r;
}

void Ringer::setPlayer(std::shared_ptr<RingPlayer> player) {
    halt();
    player_ = std::move(player);
}

RingPlayer& Ringer::player() {
    if (!player_) player_ = media::mediaKit().ringPlayer();
    return *player_;
}

void Ringer::play(const QString& toneID, bool loop) {
    start(ringtones::toneAsset(ringtones::knownTone(toneID) ? toneID : ringtones::kDefaultTone), loop);
}

void Ringer::ringback(bool video) {
    (void)video;  // the loudspeaker route is the call's (desktop audio has one output)
    start(ringtones::ringbackAsset(), true);
}

void Ringer::stop() {
    ++gen_;
    halt();
}

void Ringer::start(const QString& asset, bool loop) {
    const int mine = ++gen_;
    halt();
    // The file is made on a worker the first time (tens of milliseconds of
    // synthesis); a newer request meanwhile wins. The answer always comes in
    // a later turn, even when the file was ready at once (a continuation on
    // a finished future runs right here): a stop or a newer tone asked in the
    // same turn then plays nothing of this one.
    QtConcurrent::run([asset] { return ringtones::toneFile(asset); })
        .then([this, mine, asset, loop](const QString& file) {
            QMetaObject::invokeMethod(this, [this, mine, asset, loop, file] {
                if (gen_ != mine || file.isEmpty()) return;
                try {
                    player().play(file, loop);
                    playing_ = asset;
                } catch (...) {
                }
            }, Qt::QueuedConnection);
        });
}

void Ringer::halt() {
    playing_.clear();
    try {
        if (player_) player_->stop();
    } catch (...) {
    }
}

}  // namespace fenk::calls
