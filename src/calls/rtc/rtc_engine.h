#pragma once
// The media engine the calls use: local media, one peer connection per call,
// statistics and video renderers. Everything is called and calls back on the
// UI thread; an engine that works on threads of its own posts its events
// here first. The calls never see which engine runs: the app hands one in
// (rtc::setEngine), tests hand in the fake (fake_rtc.h).
#include "util/json.h"

#include <qcoro/qcorotask.h>
#include <QFuture>
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace fenk::rtc {

// One microphone or camera track.
class MediaTrack {
public:
    virtual ~MediaTrack() = default;
    virtual QString kind() const = 0;  // "audio" or "video"
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool on) = 0;
    // Ends capture for good (the device is released at once).
    virtual void stop() = 0;
    virtual bool stopped() const = 0;
    // The other camera (a video track); false when there is none.
    virtual bool switchCamera() { return false; }
};

using TrackPtr = std::shared_ptr<MediaTrack>;

// The local capture or the peer's incoming media.
class MediaStream {
public:
    virtual ~MediaStream() = default;
    virtual std::vector<TrackPtr> tracks() const = 0;
    virtual void removeTrack(const TrackPtr& track) = 0;
    std::vector<TrackPtr> tracksOf(const QString& kind) const {
        std::vector<TrackPtr> out;
        for (const TrackPtr& t : tracks())
            if (t && t->kind() == kind) out.push_back(t);
        return out;
    }
    // Stops every track (failures inside an engine are its own).
    void stopAll() {
        for (const TrackPtr& t : tracks())
            if (t) t->stop();
    }
};

using StreamPtr = std::shared_ptr<MediaStream>;

// A session description ("offer" or "answer").
struct SessionDescription {
    QString sdp{};
    QString type{};
};

struct IceCandidate {
    QString candidate{};
    QString sdpMid{};
    int sdpMLineIndex = 0;
};

enum class ConnectionState { fresh, connecting, connected, disconnected, failed, closed };

struct PeerConfig {
    Json iceServers = Json::array();
    bool relayOnly = false;  // transport policy "relay"
};

// What a connection measured; engines fill what they know.
struct RtcStats {
    qint64 bytesSent = 0;
    qint64 bytesReceived = 0;
    double roundTripMs = 0;
    double peerLevel = 0;  // loudness of what is heard, 0..1
};

class PeerConnection {
public:
    virtual ~PeerConnection() = default;
    virtual void addTrack(const TrackPtr& track, const StreamPtr& stream) = 0;
    // Throw on failure; the call swallows it.
    virtual QCoro::Task<SessionDescription> createOffer(bool iceRestart) = 0;
    virtual QCoro::Task<SessionDescription> createAnswer() = 0;
    virtual QCoro::Task<> setLocalDescription(SessionDescription d) = 0;
    virtual QCoro::Task<> setRemoteDescription(SessionDescription d) = 0;
    // False when the connection refuses the candidate.
    virtual QCoro::Task<bool> addIceCandidate(IceCandidate c) = 0;
    // Senders whose track is video send nothing from now on.
    virtual void dropVideoSenders() = 0;
    virtual QCoro::Task<RtcStats> stats() = 0;
    virtual void close() = 0;
    virtual ConnectionState state() const = 0;

    std::function<void(const IceCandidate&)> onIceCandidate;
    std::function<void(const StreamPtr&)> onTrack;  // the remote stream (may be null)
    std::function<void(ConnectionState)> onConnectionState;
};

// Shows a stream (the call screen owns two).
class VideoRenderer {
public:
    virtual ~VideoRenderer() = default;
    virtual void setStream(const StreamPtr& stream) = 0;
    virtual StreamPtr stream() const = 0;
    virtual void setMirror(bool on) = 0;
    virtual void setCover(bool on) = 0;
    // The newest picture of the stream's video (null while there is none);
    // onFrame tells of a new one. The screen paints it itself.
    virtual QImage frame() const { return {}; }
    std::function<void()> onFrame;
};

class RtcEngine {
public:
    virtual ~RtcEngine() = default;
    // The microphone (and camera); throws when refused or there is no device.
    virtual QCoro::Task<StreamPtr> openMedia(bool video) = 0;
    virtual std::unique_ptr<PeerConnection> createPeer(const PeerConfig& config) = 0;
    virtual std::unique_ptr<VideoRenderer> createRenderer() = 0;
    // Routes the call's sound to the loudspeaker (or back).
    virtual void setSpeaker(bool on) = 0;
};

// The engine of the process: the one set last, else a fake one.
RtcEngine& engine();
// Takes no ownership; nullptr goes back to the fake engine.
void setEngine(RtcEngine* engine);
// Makes the engine when a call first needs it (the real one loads the media
// library); the engine set last wins over it. Empty: none.
void setEngineMaker(std::function<RtcEngine*()> make);
// Why the real engine could not be made (the media library or one of its
// parts is missing); empty when it was, or none was asked for. Calls are then
// refused with this reason rather than run without sound on the fake engine.
QString engineProblem();
void setEngineProblem(QString why);
// What the real engine needs loaded first (the media library, GStreamer, its
// plugins, the device list); thread-safe and slow. Set by the app.
void setEngineWarmer(std::function<void()> warm);
// Runs the warmer once, on a worker: after the first frame, and awaited by a
// call that comes before it is done, so no call loads it on the UI thread.
// Finished at once when there is nothing to load.
QFuture<void> warmEngine();
// The engine is made (or none is to be made): engine() returns at once.
bool engineMade();

}  // namespace fenk::rtc
