#pragma once
// One group call's media at the relay: a pipeline with one webrtcbin per
// participant. What a participant publishes arrives as RTP on its webrtcbin
// and goes into a tee per track; each participant who pulls the track gets a
// branch of that tee into its own webrtcbin, with the payload type and SSRC
// its connection expects. Nothing is decoded or encoded again.
#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// GStreamer's types, named without its headers (users of the relay need none).
typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;
class QObject;

namespace fenk::backend::relay {

// What a pull gives for one asked track.
struct Served {
    QString uid{}, kind{}, mid{}, error{};
};

class RelayCall {
public:
    RelayCall();
    ~RelayCall();
    RelayCall(const RelayCall&) = delete;
    RelayCall& operator=(const RelayCall&) = delete;

    struct Published {
        QString mid{}, kind{};
    };
    // The participant's offer of its tracks; the answer, or nothing when refused.
    std::optional<std::string> push(const QString& uid, const std::string& offer, const std::vector<Published>& tracks);
    // Subscribes uid to the asked tracks; the relay's offer when anything new is sent.
    std::optional<std::string> pull(const QString& uid, const std::vector<std::pair<QString, QString>>& asked,
                                    std::vector<Served>& served);
    // The participant's answer to the relay's last offer.
    bool answer(const QString& uid, const std::string& sdp);
    // Asks each publisher the participant receives video from for a key frame.
    void refreshKeyFrames(const QString& uid);
    // Kinds the participant has published so far.
    QStringList kindsOf(const QString& uid) const;
    void drop(const QString& uid);
    QStringList participants() const;
    // Key frames asked of publishers for new subscribers (counted for tests).
    int keyFramesAsked() const { return keyFrames_; }
    // Media sections the participant's connection has been given for others' tracks.
    int sectionsOf(const QString& uid) const;

    // The thread's object the call's own later work is queued on (its lane);
    // the application's when unset.
    QObject* home = nullptr;

    struct Peer;
    struct Track;
    struct Sub;

private:
    Peer* peerOf(const QString& uid, const std::string& ufrag);
    Peer* makePeer(const QString& uid);
    void removePeer(std::unique_ptr<Peer> peer);
    void unlinkSub(Sub& sub);
    std::unique_ptr<Sub> newSection(Peer& peer, const Track& track, unsigned char pt);
    bool startBranch(Sub& sub, const Track& track);
    void askKeyFrame(const QString& trackKey);
    static void onPad(GstElement* webrtc, GstPad* pad, void* peer);
    static void onState(GstElement* webrtc, void* property, void* peer);

    GstElement* pipeline_ = nullptr;
    mutable std::mutex mutex_;  // peers' tracks: pads arrive on streaming threads
    std::map<QString, std::unique_ptr<Peer>> peers_;
    std::atomic<int> keyFrames_ = 0;
    // Calls back from webrtcbin's threads reach the UI thread only while the call lives.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace fenk::backend::relay
