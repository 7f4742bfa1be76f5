#pragma once
// Everything that rings: the ten ringtones, the ringback tone, and Ringer,
// which plays one of them at a time through one player. The newest request
// wins: a stop or a new play issued while an earlier play still prepares
// makes the earlier one end without sound.
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace fenk::calls {

namespace ringtones {

// The tone ids in the picker's order.
const QStringList& toneIDs();
inline const QString kDefaultTone = QStringLiteral("moonlit_night");
bool knownTone(const QString& id);
// "assets/ringtones/<id>.wav"; the ringback: "assets/ringtones/ringback.wav".
QString toneAsset(const QString& id);
QString ringbackAsset();
// The playable file of an asset path: made on first use in the cache folder
// (ring_sounds.cpp synthesises them; nothing large ships with the app).
QString toneFile(const QString& asset);
// The WAV bytes of an asset (44.1 kHz mono 16-bit); empty for an unknown one.
QByteArray synthesise(const QString& asset);

}  // namespace ringtones

// What plays the sound; the app uses Qt Multimedia, tests a recorder.
class RingPlayer {
public:
    virtual ~RingPlayer() = default;
    virtual void play(const QString& file, bool loop) = 0;
    virtual void stop() = 0;
};

class Ringer : public QObject {
public:
    static Ringer& I();

    // Rings with a tone ("moonlit_night" for an unknown id).
    void play(const QString& toneID, bool loop = true);
    // The ringback of an outgoing call, always looping.
    void ringback(bool video);
    void stop();

    // Replaces the player (tests); nullptr goes back to the default one.
    void setPlayer(std::shared_ptr<RingPlayer> player);
    // Requests so far (the newest wins).
    int generation() const { return gen_; }
    // What plays now ("" when silent): the asset path.
    QString playing() const { return playing_; }

private:
    void start(const QString& asset, bool loop);
    void halt();
    RingPlayer& player();

    int gen_ = 0;
    QString playing_;
    std::shared_ptr<RingPlayer> player_;
};

}  // namespace fenk::calls
