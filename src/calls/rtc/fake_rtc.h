#pragma once
// An engine without devices or network: streams of fake tracks and peer
// connections that connect as soon as each side holds its own and the other
// side's description, whichever process the other side runs in. Two fake
// peers signalled through the back end therefore pair like real ones; tests
// also steer them (lost paths, refused media) by hand.
#include "calls/rtc/rtc_engine.h"

#include <QPointer>

namespace fenk::rtc {

class FakeTrack final : public MediaTrack {
public:
    explicit FakeTrack(QString kind) : kind_(std::move(kind)) {}
    QString kind() const override { return kind_; }
    bool enabled() const override { return enabled_; }
    void setEnabled(bool on) override { enabled_ = on; }
    void stop() override { stopped_ = true; }
    bool stopped() const override { return stopped_; }
    bool switchCamera() override {
        front_ = !front_;
        return kind_ == QLatin1String("video");
    }
    bool front() const { return front_; }

private:
    QString kind_;
    bool enabled_ = true;
    bool stopped_ = false;
    bool front_ = true;
};

class FakeStream final : public MediaStream {
public:
    std::vector<TrackPtr> tracks() const override { return tracks_; }
    void removeTrack(const TrackPtr& track) override { std::erase(tracks_, track); }
    void add(TrackPtr t) { tracks_.push_back(std::move(t)); }

private:
    std::vector<TrackPtr> tracks_;
};

class FakePeer final : public QObject, public PeerConnection {
public:
    explicit FakePeer(PeerConfig config);
    void addTrack(const TrackPtr& track, const StreamPtr& stream) override;
    QCoro::Task<SessionDescription> createOffer(bool iceRestart) override;
    QCoro::Task<SessionDescription> createAnswer() override;
    QCoro::Task<> setLocalDescription(SessionDescription d) override;
    QCoro::Task<> setRemoteDescription(SessionDescription d) override;
    QCoro::Task<bool> addIceCandidate(IceCandidate c) override;
    void dropVideoSenders() override;
    QCoro::Task<RtcStats> stats() override;
    void close() override;
    ConnectionState state() const override { return state_; }

    // Tells the call of a state as the engine would (a lost path, a recovery).
    void emitState(ConnectionState s);

    PeerConfig config;
    std::vector<TrackPtr> senders;
    std::vector<IceCandidate> added;  // remote candidates taken, in order
    int offers = 0, restarts = 0, answers = 0;
    bool hasLocal = false, hasRemote = false;

private:
    void maybeConnect();
    ConnectionState state_ = ConnectionState::fresh;
    int serial_ = 0;
};

class FakeRenderer final : public VideoRenderer {
public:
    void setStream(const StreamPtr& s) override { stream_ = s; }
    StreamPtr stream() const override { return stream_; }
    void setMirror(bool on) override { mirror = on; }
    void setCover(bool on) override { cover = on; }
    bool mirror = false, cover = false;

private:
    StreamPtr stream_;
};

class FakeRtcEngine final : public RtcEngine {
public:
    QCoro::Task<StreamPtr> openMedia(bool video) override;
    std::unique_ptr<PeerConnection> createPeer(const PeerConfig& config) override;
    std::unique_ptr<VideoRenderer> createRenderer() override { return std::make_unique<FakeRenderer>(); }
    void setSpeaker(bool on) override { speaker = on; }

    // openMedia fails while set (no device, access refused).
    bool refuseMedia = false;
    // createPeer throws this while set (a media stack without webrtcbin).
    QString missingPart;
    bool speaker = false;
    // Every stream opened and every connection made, newest last.
    std::vector<std::shared_ptr<FakeStream>> opened;
    std::vector<QPointer<FakePeer>> peers;
    FakePeer* lastPeer() const { return peers.empty() ? nullptr : peers.back().data(); }
};

}  // namespace fenk::rtc
