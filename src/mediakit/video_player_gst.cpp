// The feed's video player on a GStreamer playbin of its own. Qt
// Multimedia's video sink needs the main thread within a second each time
// its renderer starts, and a player opening or stopping blocks the main
// thread while it waits for its own pipeline: with the videos pane's three
// players the pictures failed ("main thread blocked"). Here frames come from
// an appsink on the streaming threads and only notices go to the main thread.
#include "media/video_player.h"

#include "calls/gst/gst_streams.h"
#include "mediakit/gst_playbin.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <QAudioDevice>
#include <QMediaDevices>
#include <QMutex>
#include <QPointer>

#include <atomic>

#include "util/signal_wait.h"

namespace fenk::mediakit {

using namespace fenk::media;
namespace {

// Plays one video by letting GStreamer's threads decode and pace it while the main thread keeps
// the state. Pictures and bus messages go into a locked inbox, and one queued takeInbox() call
// moves them into frame_, loaded_, ended_, buffering_ and error_, then emits changed().
// initialize() builds the pipeline and waits on that signal until it has loaded or failed. play(),
// pause() and the messages only alter flags, from which applyState() works out the pipeline's
// state.
class GstFeedPlayer final : public VideoPlayer {
public:
    explicit GstFeedPlayer(QString source) : source_(std::move(source)) {
        gst_init(nullptr, nullptr);
        inbox_->owner = this;
        // Buffering notices are wanted besides the default kinds. The streaming threads read this
        // mask without the lock, so it is set before any pipeline is watched.
        inbox_->kinds = GstMessageType(inbox_->kinds | GST_MESSAGE_BUFFERING);
    }

    // Stops the streaming threads while the inbox they write to still exists; a takeInbox() call
    // still queued is discarded with the QObject.
    ~GstFeedPlayer() override { teardown(); }

    QCoro::Task<bool> initialize() override {
        // The player may be deleted while the coroutine is suspended, so self is checked after
        // each wait before any member is touched.
        QPointer<GstFeedPlayer> self(this);
        // The sound goes to an output only where one exists: with no sound
        // server or card it goes nowhere, so the picture still plays.
        bool ok = co_await load(!QMediaDevices::audioOutputs().isEmpty());
        if (!self) co_return false;
        if (!ok && sound_) {
            // An output that is listed but cannot be opened (a sound server
            // gone away) fails the whole load: once more, without sound.
            qInfo("video: %s; playing without sound", qPrintable(error_));
            ok = co_await load(false);
            if (!self) co_return false;
        }
        initialized_ = ok;
        if (ok) emit changed();
        co_return ok;
    }
    void play() override {
        wantPlay_ = true;
        ended_ = false;
        applyState();
        emit changed();
    }
    void pause() override {
        wantPlay_ = false;
        applyState();
        emit changed();
    }
    // A key-unit seek lands on a key frame near the requested time, which is quick but not exact.
    // Negative times become 0, and 1500 ms is passed on as 1,500,000,000 ns.
    void seek(qint64 ms) override {
        if (pipeline_)
            gst_element_seek_simple(pipeline_, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT),
                                    std::max<qint64>(0, ms) * GST_MSECOND);
    }
    // Tells what was asked for, not the pipeline's state: it stays true while playback is held
    // back for buffering.
    bool playing() const override { return wantPlay_ && !ended_ && pipeline_; }
    qint64 positionMs() const override {
        gint64 at = 0;
        // The query can fail, for example while a seek is settling; the last known position is
        // then returned instead of a jump to 0.
        if (pipeline_ && gst_element_query_position(pipeline_, GST_FORMAT_TIME, &at) && at >= 0) lastPosition_ = at / GST_MSECOND;
        return lastPosition_;
    }
    qint64 durationMs() const override {
        gint64 length = 0;
        // Asked only until a positive length is known, then answered from the cached value.
        if (duration_ <= 0 && pipeline_ && gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &length) && length > 0)
            duration_ = length / GST_MSECOND;
        return std::max<qint64>(0, duration_);
    }
    QSize videoSize() const override { return frame_.isNull() ? QSize() : frame_.size(); }
    QImage frame() const override { return frame_; }
    bool initialized() const override { return initialized_; }
    void setLooping(bool endless) override { looping_ = endless; }
    void setVolume(double level) override {
        // Remembered even without a pipeline, because build() applies it to the next one that has
        // sound. A level of 1.4 is kept as 1.0.
        volume_ = std::clamp(level, 0.0, 1.0);
        if (pipeline_ && sound_) g_object_set(pipeline_, "volume", volume_, nullptr);
    }
    bool buffering() const override { return pipeline_ && (!loaded_ || buffering_ < 100); }
    QString errorText() const override { return error_; }

private:
    // What the streaming threads hand over (bus messages and the newest
    // picture); the main thread takes it.
    friend struct GstInbox<GstFeedPlayer>;
    // The bus handler gets this object as a GstInbox pointer and the appsink callbacks get it as
    // an Inbox pointer; each must cast back to the same type it was given.
    struct Inbox : GstInbox<GstFeedPlayer> {
        QImage frame;
    };

    // PAUSED makes the pipeline open the source and decode up to its first picture, and ASYNC_DONE
    // then sets loaded_. changed() is also emitted by play() and pause(), so the loop checks the
    // flags again after each signal.
    QCoro::Task<bool> load(bool withSound) {
        QPointer<GstFeedPlayer> self(this);
        build(withSound);
        if (!pipeline_) co_return false;
        if (gst_element_set_state(pipeline_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE && error_.isEmpty())
            error_ = QStringLiteral("cannot open");
        while (self && !loaded_ && error_.isEmpty()) co_await nextSignal(this, &VideoPlayer::changed);
        if (!self) co_return false;
        co_return loaded_ && error_.isEmpty();
    }

    void build(bool withSound) {
        teardown();
        error_.clear();
        loaded_ = false;
        // Sources that send no buffering messages must count as full, or applyState() would never
        // let them play.
        buffering_ = 100;
        sound_ = withSound;
        pipeline_ = gst_element_factory_make("playbin", nullptr);
        GstElement* sink = gst_element_factory_make("appsink", nullptr);
        if (!pipeline_ || !sink) {
            if (sink) gst_object_unref(sink);
            error_ = QStringLiteral("no GStreamer playbin");
            return;
        }
        // A new element carries a floating reference; sinking it makes it ours, to match the unref
        // in release().
        gst_object_ref_sink(pipeline_);
        const QByteArray uri = playbinUri(source_);
        GstCaps* caps = gst_caps_from_string("video/x-raw,format=BGRx");
        // At most two pictures wait in the sink and the oldest is dropped, so a slow reader does
        // not hold up decoding. With sync on, pictures come out at their display time rather than
        // as fast as they decode.
        g_object_set(sink, "caps", caps, "max-buffers", 2, "drop", TRUE, "sync", TRUE, nullptr);
        gst_caps_unref(caps);
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = &GstFeedPlayer::onSample;
        callbacks.new_preroll = &GstFeedPlayer::onPreroll;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, inbox_.get(), nullptr);
        g_object_set(pipeline_, "uri", uri.constData(), "video-sink", sink, nullptr);
        if (withSound) {
            g_object_set(pipeline_, "volume", volume_, nullptr);
        } else {
            GstElement* quiet = gst_element_factory_make("fakesink", nullptr);
            if (quiet) {
                // A fakesink does not follow the clock by default; with sync on, the unheard sound
                // is used up at playing speed.
                g_object_set(quiet, "sync", TRUE, nullptr);
                g_object_set(pipeline_, "audio-sink", quiet, nullptr);
            }
        }
        // Done before load() changes the state, so no early error or ASYNC_DONE is missed.
        inbox_->watch(pipeline_);
    }

    void teardown() {
        if (!pipeline_) return;
        // The streaming threads have ended once this returns, so no late picture can refill the
        // inbox after it is cleared. frame_ is kept, and the last picture stays available.
        inbox_->release(pipeline_);
        QMutexLocker hold(&inbox_->lock);
        inbox_->frame = {};
    }

    void applyState() {
        // Before loading is done the wish is only remembered; ASYNC_DONE calls this again. With
        // play() asked and buffering at 40 the pipeline is held in PAUSED, and at 100 it goes to
        // PLAYING.
        if (!pipeline_ || !loaded_) return;
        const bool run = wantPlay_ && !ended_ && buffering_ >= 100;
        gst_element_set_state(pipeline_, run ? GST_STATE_PLAYING : GST_STATE_PAUSED);
    }

    static GstFlowReturn takeSample(GstAppSink* sink, void* data, bool preroll) {
        auto* inbox = static_cast<Inbox*>(data);
        // The preroll picture is the one available while paused, at loading or after a seek, and
        // has its own pull call. A null sample comes at the end of the stream or on stopping and
        // is no error.
        GstSample* sample = preroll ? gst_app_sink_pull_preroll(sink) : gst_app_sink_pull_sample(sink);
        if (!sample) return GST_FLOW_OK;
        // Converted before taking the lock, so the main thread never waits for a picture
        // conversion.
        QImage copy = rtc::gst::imageOf(sample);
        gst_sample_unref(sample);
        if (copy.isNull()) return GST_FLOW_OK;
        {
            QMutexLocker hold(&inbox->lock);
            // Replaces a picture not yet taken: if three arrive before the main thread runs, it
            // sees just the third.
            inbox->frame = std::move(copy);
        }
        inbox->wake();
        return GST_FLOW_OK;
    }
    static GstFlowReturn onSample(GstAppSink* sink, void* data) { return takeSample(sink, data, false); }
    static GstFlowReturn onPreroll(GstAppSink* sink, void* data) { return takeSample(sink, data, true); }

    void takeInbox() {
        // take() comes first because it clears woken: a picture stored after that queues a new
        // call, so none is left lying in the inbox.
        const QList<GstMessage*> messages = inbox_->take();
        QImage frame;
        {
            QMutexLocker hold(&inbox_->lock);
            frame = std::exchange(inbox_->frame, QImage());
        }
        if (!frame.isNull()) frame_ = std::move(frame);
        for (GstMessage* m : std::as_const(messages)) {
            switch (GST_MESSAGE_TYPE(m)) {
            case GST_MESSAGE_ERROR:
                error_ = gstErrorText(m);
                break;
            case GST_MESSAGE_EOS:
                if (looping_) {
                    // The pipeline is still in its playing state at the end, so the flushing seek
                    // alone makes it run on from the start.
                    seek(0);
                } else {
                    ended_ = true;
                    applyState();
                }
                break;
            case GST_MESSAGE_ASYNC_DONE:
                // Later seeks also finish with ASYNC_DONE; only the first one marks the load as
                // done.
                if (!loaded_) {
                    loaded_ = true;
                    applyState();
                }
                break;
            case GST_MESSAGE_BUFFERING: {
                gint percent = 100;
                gst_message_parse_buffering(m, &percent);
                buffering_ = percent;
                applyState();
                break;
            }
            default: break;
            }
            gst_message_unref(m);
        }
        // Sent once per batch, after all flags are up to date; load() waits for this signal.
        emit changed();
    }

    QString source_;
    GstElement* pipeline_ = nullptr;
    std::unique_ptr<Inbox> inbox_ = std::make_unique<Inbox>();
    QImage frame_;
    QString error_;
    bool sound_ = false;
    bool loaded_ = false;
    bool initialized_ = false;
    bool wantPlay_ = false;
    bool ended_ = false;
    bool looping_ = false;
    int buffering_ = 100;
    double volume_ = 1.0;
    // Mutable because the const getters refresh these two caches.
    mutable qint64 lastPosition_ = 0;
    mutable qint64 duration_ = 0;
};

}  // namespace

// The source is not opened here; that waits for initialize().
std::unique_ptr<VideoPlayer> kitVideoPlayer(QString source) {
    return std::make_unique<GstFeedPlayer>(std::move(source));
}

}  // namespace fenk::mediakit
