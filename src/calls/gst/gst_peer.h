#pragma once
// One call's peer connection: a pipeline around one webrtcbin. Our samples
// enter through app sources (fed by the local capture) and leave as Opus and
// VP8; the peer's media is decoded into the player, the recorder and the
// picture feed. webrtcbin answers on its own threads: each answer or event is
// posted to the UI thread with the connection's generation and dropped there
// when the connection was closed meanwhile. Only close() (UI thread) stops
// the pipeline. A restart builds the link anew (webrtcbin cannot restart ICE)
// while the connection object, its tracks, the peer's stream and the
// recording stay.
#include "calls/gst/gst_streams.h"
#include "engine/clock.h"

#include <QFuture>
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
    // Plays the peer's sound on the listed output of that index (the first
    // with fewer than two outputs); moved between two samples.
    void setOutput(int index);
    // The current link's webrtcbin (a new one after a restart); null once closed.
    GstElement* webrtcbin() const { return webrtc_; }
    // Links built so far: one, and one more for each restart.
    int links() const { return links_; }

    // A connected link that hears nothing of the peer for this long is
    // disconnected, then failed (checked on the app's clock).
    static constexpr qint64 kWatchMs = 1'000;
    static constexpr qint64 kDisconnectedAfterMs = 2'000;
    static constexpr qint64 kFailedAfterMs = 5'000;

private:
    struct Reply;
    // Waits on the UI thread for a webrtcbin promise; null when it failed.
    class Await;
    Await promise(const char* signal, GstStructure* options);
    QCoro::Task<> describe(const char* signal, SessionDescription d);

    template <class F>
    void post(F f);
    void start();
    void build();
    // Stops and forgets the current link (pipeline and webrtcbin); aside: on a worker.
    void dropLink(bool aside = false);
    // A fresh link with the same tracks, for an ICE restart.
    void rebuild();
    void giveIce(const QString& text, guint mline);
    void onLinkState(ConnectionState state);
    void changeState(ConnectionState state);
    void watch();
    GstElement* sendChain(const QString& description);
    static void onIce(GstElement*, guint mline, gchar* candidate, gpointer self);
    static void onState(GObject*, GParamSpec*, gpointer self);
    static void onPad(GstElement*, GstPad* pad, gpointer self);
    static GstBusSyncReply onBus(GstBus*, GstMessage* message, gpointer self);
    static GstFlowReturn onHeard(GstElement* sink, gpointer self);
    static GstFlowReturn onPicture(GstElement* sink, gpointer self);
    void playAudio(GstPad* pad);
    GstElement* makeOutput(int index) const;
    static GstPadProbeReturn onSwapOutput(GstPad*, GstPadProbeInfo*, gpointer self);
    void showVideo(GstPad* pad);

    MediaOptions options_;
    PeerConfig config_;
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
    int links_ = 0;
    bool sendsAudio_ = false;
    bool negotiated_ = false;  // a local description of this link is set
    QString remoteUfrag_;
    bool settingLocal_ = false;
    std::vector<std::pair<QString, guint>> heldIce_;
    std::atomic<qint64> heard_{0};  // the peer's packets that came out of this link
    qint64 lastHeard_ = 0, quietSince_ = 0;
    TimerHandle watch_;
    // The sound's outputs and the play branch's end (streaming threads build
    // it, the UI thread switches it).
    std::vector<MediaDevice> outputs_;
    std::mutex playMutex_;
    int output_ = 0;
    GstElement* playConvert_ = nullptr;
    GstElement* playSink_ = nullptr;
    bool swapping_ = false;
    // Old links stopping on workers (close() waits for them).
    std::vector<QFuture<void>> retiring_;
};

}  // namespace fenk::rtc::gst
