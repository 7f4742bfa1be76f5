#pragma once
// The streams of the GStreamer engine: the local capture (its own pipeline,
// whose samples are handed to the call's pipeline through "outlets") and the
// peer's incoming media. Pictures reach the UI thread through a FrameFeed,
// which keeps only the newest one so a slow screen never queues frames.
#include "calls/gst/gst_engine.h"

#include <gst/gst.h>
#include <qcoro/qcorotask.h>

#include <QFile>
#include <QObject>

#include <atomic>
#include <map>
#include <mutex>

namespace fenk::rtc::gst {

// Starts GStreamer once (on first use, never at app start).
void ensureGst();

class FrameFeed final : public QObject {
public:
    // Any thread: keeps the picture and wakes the UI thread once.
    void push(QImage image);
    // UI thread.
    QImage latest() const;
    // No picture until the next one (the feed shows someone else next).
    void clear();
    int listen(std::function<void()> f);
    void unlisten(int id);
    qint64 frames() const { return frames_; }

private:
    mutable std::mutex mutex_;
    QImage latest_;
    bool posted_ = false;
    std::atomic<qint64> frames_{0};
    std::map<int, std::function<void()>> listeners_;
    int nextId_ = 0;
};

using FeedPtr = std::shared_ptr<FrameFeed>;

// What a renderer can show.
class HasFeed {
public:
    virtual ~HasFeed() = default;
    virtual FeedPtr feed() const = 0;
};

// 48 kHz mono 16-bit samples to a WAV file; the sizes are written on close.
class WavWriter {
public:
    explicit WavWriter(const QString& path);
    ~WavWriter();
    void write(const char* data, qsizetype bytes);  // any thread
    void close();

private:
    std::mutex mutex_;
    QFile file_;
    qint64 bytes_ = 0;
};

// The back end's ICE servers ({"urls", "username", "credential"}) on a webrtcbin.
void applyIceServers(GstElement* webrtc, const Json& servers);
// ICE offers 127.0.0.1 only (a back end on this machine; libnice leaves it out otherwise).
void keepIceToLoopback(GstElement* webrtc);
// webrtcbin's connection state (GstWebRTCPeerConnectionState) as the calls know it.
ConnectionState connectionStateOf(int state);

// A picture from a raw BGRx sample (a deep copy).
QImage imageOf(GstSample* sample);

class LocalStream;

class LocalTrack final : public MediaTrack {
public:
    LocalTrack(QString kind, LocalStream* stream) : kind_(std::move(kind)), stream_(stream) {}
    QString kind() const override { return kind_; }
    bool enabled() const override { return enabled_; }
    void setEnabled(bool on) override;
    void stop() override;
    bool stopped() const override { return stopped_; }
    bool switchCamera() override;
    void detach() { stream_ = nullptr; }

private:
    QString kind_;
    LocalStream* stream_;
    bool enabled_ = true;
    bool stopped_ = false;
};

class LocalStream final : public MediaStream, public HasFeed {
public:
    // audio false: the camera (or videoSource, a GStreamer source) alone.
    LocalStream(const MediaOptions& options, bool video, bool audio = true, QString videoSource = {});
    ~LocalStream() override;
    // Throws when the capture cannot start (no device, missing element).
    void start();
    // start() on a worker: opening devices takes long. Throws what start() threw.
    static QCoro::Task<> startOnWorker(std::shared_ptr<LocalStream> stream);

    std::vector<TrackPtr> tracks() const override { return tracks_; }
    void removeTrack(const TrackPtr& track) override { std::erase(tracks_, track); }
    FeedPtr feed() const override { return preview_; }
    // What the capture makes (size and rate of its pictures).
    const MediaOptions& options() const { return options_; }

    // The call's pipeline takes the samples through these sources (or none).
    void attachAudio(GstElement* appsrc);
    void attachVideo(GstElement* appsrc);
    // The far-end sound the echo canceller compares against (null without one).
    GstElement* echoProbe() const { return probe_; }
    std::string echoProbeName() const { return probeName_; }

    void setAudioOn(bool on);
    void setVideoOn(bool on) { videoOn_ = on; }
    void trackStopped(const QString& kind);
    // Whether the camera device is held (it is released when its track stops).
    bool cameraOpen() const;
    // Whether any capture still runs.
    bool capturing() const { return pipeline_ != nullptr; }
    // The next listed camera; false when there is no other one.
    bool switchCamera();
    // The listed camera in use (0 with the system's default one).
    int camera() const { return camera_; }

private:
    static GstFlowReturn onAudio(GstElement* sink, gpointer self);
    static GstFlowReturn onVideo(GstElement* sink, gpointer self);
    static GstFlowReturn onPreview(GstElement* sink, gpointer self);
    void shutDown();

    MediaOptions options_;
    bool video_;
    bool audio_ = true;
    QString videoSource_;
    std::vector<TrackPtr> tracks_;
    std::vector<std::shared_ptr<LocalTrack>> made_;
    GstElement* pipeline_ = nullptr;
    GstElement* mute_ = nullptr;
    GstElement* probe_ = nullptr;
    std::string probeName_;
    FeedPtr preview_ = std::make_shared<FrameFeed>();
    std::mutex outlets_;
    GstElement* audioOut_ = nullptr;
    GstElement* videoOut_ = nullptr;
    std::atomic<bool> videoOn_{true};
    bool videoStopped_ = false, audioStopped_ = false;
    // The cameras to switch between (empty: the system's default one).
    std::vector<MediaDevice> cameras_;
    int camera_ = 0;
    bool placeCamera();
};

// The peer's media: an audio track and, once its video arrives, a video one.
class RemoteTrack final : public MediaTrack {
public:
    explicit RemoteTrack(QString kind) : kind_(std::move(kind)) {}
    QString kind() const override { return kind_; }
    bool enabled() const override { return enabled_; }
    void setEnabled(bool on) override { enabled_ = on; }
    void stop() override { stopped_ = true; }
    bool stopped() const override { return stopped_; }

private:
    QString kind_;
    bool enabled_ = true, stopped_ = false;
};

class RemoteStream final : public MediaStream, public HasFeed {
public:
    std::vector<TrackPtr> tracks() const override { return tracks_; }
    void removeTrack(const TrackPtr& track) override { std::erase(tracks_, track); }
    FeedPtr feed() const override { return feed_; }
    bool has(const QString& kind) const { return !tracksOf(kind).empty(); }
    void add(const QString& kind) { tracks_.push_back(std::make_shared<RemoteTrack>(kind)); }
    void adopt(const TrackPtr& track) { tracks_.push_back(track); }

private:
    std::vector<TrackPtr> tracks_;
    FeedPtr feed_ = std::make_shared<FrameFeed>();
};

}  // namespace fenk::rtc::gst
