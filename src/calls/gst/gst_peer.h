#pragma once
// One call's peer connection: a pipeline around one webrtcbin. Our samples
// enter through app sources (fed by the local capture) and leave as Opus and
// VP8; the peer's media is decoded into the player, the recorder and the
// picture feed. webrtcbin answers on its own threads: each answer or event is
// posted to the UI thread with the connection's generation and dropped there
// when the connection was closed meanwhile. Only close() (UI thread) stops
// the pipeline.
#include "calls/gst/gst_streams.h"

#include <QPointer>

#include <coroutine>

namespace fenk::rtc::gst {

class GstPeer final : public QObject, public PeerConnection {
public:
    GstPeer(const MediaOptions& options, const PeerConfig& config);
    ~GstPeer() override;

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

    std::shared_ptr<RemoteStream> remote() const { return remote_; }
    // Loudness of what is heard now, 0..1 (any thread).
    double level() const { return level_.load(); }

private:
    struct Reply;
    // Waits on the UI thread for a webrtcbin promise; null when it failed.
    class Await;
    Await promise(const char* signal, GstStructure* options);
    QCoro::Task<> describe(const char* signal, SessionDescription d);

    template <class F>
    void post(F f);
    void start();
    GstElement* sendChain(const QString& description);
    static void onIce(GstElement*, guint mline, gchar* candidate, gpointer self);
    static void onState(GObject*, GParamSpec*, gpointer self);
    static void onPad(GstElement*, GstPad* pad, gpointer self);
    static GstBusSyncReply onBus(GstBus*, GstMessage* message, gpointer self);
    static GstFlowReturn onHeard(GstElement* sink, gpointer self);
    static GstFlowReturn onPicture(GstElement* sink, gpointer self);
    void playAudio(GstPad* pad);
    void showVideo(GstPad* pad);

    MediaOptions options_;
    GstElement* pipeline_ = nullptr;
    GstElement* webrtc_ = nullptr;
    bool started_ = false;
    std::atomic<int> generation_{0};
    std::atomic<bool> closed_{false};
    ConnectionState state_ = ConnectionState::fresh;
    std::shared_ptr<LocalStream> local_;
    GstElement* videoSrc_ = nullptr;
    std::shared_ptr<RemoteStream> remote_ = std::make_shared<RemoteStream>();
    FeedPtr remoteFeed_ = remote_->feed();
    std::unique_ptr<WavWriter> recorder_;
    GstElement* probe_ = nullptr;  // the echo canceller's reference, taken from the capture
    std::atomic<double> level_{0};
    std::vector<QString> mids_;
};

}  // namespace fenk::rtc::gst
