#pragma once
// A group call's one connection to the back end's media relay on GStreamer:
// one webrtcbin that sends our microphone, camera and screen (Opus and VP8,
// each on its own payload type) and receives every track the relay offers.
// No candidates trickle: each description leaves with its candidates in it.
// webrtcbin's replies and events reach the UI thread first and are dropped
// there once the connection is closed.
#include "calls/gst/gst_streams.h"
#include "gcalls/gcall_relay.h"

#include <QHash>
#include <QObject>

#include <memory>

namespace fenk::rtc::gst {

// A received track; its stream (and picture feed) is the one the relay's offer made for it.
class RelayTrack final : public MediaTrack {
public:
    explicit RelayTrack(QString kind) : kind_(std::move(kind)) {}
    QString kind() const override { return kind_; }
    bool enabled() const override { return enabled_; }
    void setEnabled(bool on) override { enabled_ = on; }
    void stop() override { stopped_ = true; }
    bool stopped() const override { return stopped_; }
    std::weak_ptr<RemoteStream> stream;

private:
    QString kind_;
    bool enabled_ = true, stopped_ = false;
};

class GstRelayConnection final : public QObject, public gcalls::RelayConnection {
public:
    GstRelayConnection(const MediaOptions& options, const Json& iceServers);
    ~GstRelayConnection() override;

    QCoro::Task<gcalls::PublishOffer> publish(std::vector<gcalls::LocalTrack> items) override;
    QCoro::Task<> setAnswer(QString sdp) override;
    QCoro::Task<QString> answerOffer(QString sdp) override;
    TrackPtr receiverTrack(const QString& mid) const override;
    void restart(const QString& mid) override;
    void detach(const QString& kind) override;
    QCoro::Task<std::vector<gcalls::LevelReport>> levels() override;
    void setIceServers(const Json& iceServers) override;
    void close() override;

    // Pictures decoded so far of every received video (any thread).
    qint64 framesReceived() const;
    // Key frames asked of our video encoders (a receiver's PLI or FIR at the relay).
    int keyFramesAsked() const { return keyFramesAsked_; }

private:
    struct Received;
    struct Sent {
        std::shared_ptr<LocalStream> local{};
        GstElement* src = nullptr;  // owned ref
    };
    template <class F>
    void post(F f);
    QCoro::Task<GstStructure*> step(const char* signal, gpointer argument);
    QCoro::Task<> setDescription(bool local, const QString& type, QString sdp);
    QCoro::Task<QString> describeLocal(bool offer);
    void startPipeline();
    GstElement* sendChain(const QString& kind, const MediaOptions& size, GstPad** webrtcPad);
    void receive(GstPad* pad);
    static void padAdded(GstElement*, GstPad* pad, gpointer self);
    static void stateChanged(GObject*, GParamSpec*, gpointer self);
    static GstBusSyncReply onBus(GstBus*, GstMessage* message, gpointer self);

    MediaOptions options_;
    GstElement* pipeline_ = nullptr;
    GstElement* webrtc_ = nullptr;
    bool started_ = false;
    bool gathered_ = false;
    QString fingerprint_;  // the "a=fingerprint:" line of the first description
    std::atomic<bool> closed_{false};
    QHash<QString, Sent> sent_;  // by kind
    mutable std::mutex mutex_;   // received_ and levels: streaming threads read them
    std::map<QString, std::shared_ptr<Received>> received_;  // by mid
    double localLevel_ = 0;
    std::atomic<int> keyFramesAsked_{0};
};

}  // namespace fenk::rtc::gst
