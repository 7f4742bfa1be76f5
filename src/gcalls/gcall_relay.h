#pragma once
// The one connection of a group call to the back end's media relay, as the
// group-call service drives it: send-only tracks published by an offer the
// relay answers, others' tracks received by offers the relay makes. The app
// hands in an engine over its WebRTC stack; tests hand in a fake relay that
// speaks SDP and media ids only.
#include "calls/rtc/rtc_engine.h"
#include "util/json.h"

#include <qcoro/qcorotask.h>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace fenk::gcalls {

// One local track to publish and its kind at the relay ("audio", "video", "screen").
struct LocalTrack {
    rtc::TrackPtr track{};
    QString kind{};
    rtc::StreamPtr stream{};
};

// What publishing made: the offer and the media id of each published item.
struct PublishOffer {
    QString sdp{};
    QStringList mids{};  // in item order; "" where the stack reports none
};

// One loudness report of the statistics (inbound: by mid or track id).
struct LevelReport {
    bool local = false;
    QString mid{};
    QString trackID{};
    double level = 0;
};

class RelayConnection {
public:
    virtual ~RelayConnection() = default;
    // Adds a send-only transceiver per item, creates the offer and sets it as local.
    virtual QCoro::Task<PublishOffer> publish(std::vector<LocalTrack> items) = 0;
    virtual QCoro::Task<> setAnswer(QString sdp) = 0;
    // The relay's offer as remote, then our answer as local; the answer's SDP.
    virtual QCoro::Task<QString> answerOffer(QString sdp) = 0;
    // The track now received on a media id (after answerOffer); null when none.
    virtual rtc::TrackPtr receiverTrack(const QString& mid) const = 0;
    // A received media id now carries another participant's track (the relay
    // reuses the section): the last picture of the one before goes.
    virtual void restart(const QString& mid) { (void)mid; }
    // The sender of a kind stops sending (its track detached).
    virtual void detach(const QString& kind) = 0;
    virtual QCoro::Task<std::vector<LevelReport>> levels() = 0;
    // Whether the selected path runs through a relay (TURN) server.
    virtual QCoro::Task<bool> relayed() { co_return false; }
    virtual void setIceServers(const Json& iceServers) = 0;
    virtual void close() = 0;

    std::function<void(rtc::ConnectionState)> onState;
    // A remote track on a media id, with its stream when the stack gave one.
    std::function<void(const QString& mid, const rtc::TrackPtr& track, const rtc::StreamPtr& stream)> onTrack;
};

// Local capture and connections of group calls.
class RelayEngine {
public:
    virtual ~RelayEngine() = default;
    // Microphone (video false) or camera only (video true); throws when refused.
    virtual QCoro::Task<rtc::StreamPtr> userMedia(bool video) = 0;
    // The first screen, at most 1280 x 720 at 15 frames; throws "no screen".
    virtual QCoro::Task<rtc::StreamPtr> screenMedia() = 0;
    virtual std::unique_ptr<RelayConnection> connect(const Json& iceServers) = 0;
    // A stream of one remote track (a track that came without one).
    virtual rtc::StreamPtr wrap(const rtc::TrackPtr& track, const QString& label) = 0;
    virtual void setSpeaker(bool on) = 0;
};

}  // namespace fenk::gcalls
