// The background music on a GStreamer playbin of its own. Qt Multimedia's
// player (GStreamer back end) went silent for good after a seek made while
// playing and after its own loop, though it still reported playing: a note's
// music stopped at the first restart with its video or at the track's end.
//
// GStreamer's PulseAudio sink can wedge too when the sound server is starved
// of CPU: after a flushing seek its write waits for room the server never
// grants, and at the track's end its drain waits on a stream clock that
// stopped, so the end never comes. The pipeline still says PLAYING and
// nothing is heard. While the music should play its position must move; when
// it stands still the player seeks again to where it stands, then starts the
// pipeline over from there (PlaybackStall).
#include "media/music_player.h"
#include "media/playback_stall.h"

#include "engine/clock.h"
#include "mediakit/gst_playbin.h"

#include <gst/gst.h>

#include <QAudioDevice>
#include <QMediaDevices>
#include <QMutex>

#include <atomic>
#include <optional>

namespace fenk::mediakit {

using namespace fenk::media;
namespace {

class GstMusicPlayer final : public MusicPlayer {
public:
    GstMusicPlayer() {
        gst_init(nullptr, nullptr);
        inbox_->owner = this;
    }
    ~GstMusicPlayer() override { teardown(); }

    // Loading goes on in the pipeline; a source it refuses at once counts as
    // refused, later errors stop the music. Where no sound output exists
    // nothing could be heard: every source is refused, so nobody shows
    // music as playing.
    QCoro::Task<bool> setSource(QString source) override {
        if (QMediaDevices::audioOutputs().isEmpty()) co_return false;
        build(source);
        co_return pipeline_ && gst_element_set_state(pipeline_, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE;
    }
    void setLooping(bool endless) override { looping_ = endless; }
    // Before the pipeline has its data a seek waits for it.
    void seek(qint64 ms) override {
        ms = std::max<qint64>(0, ms);
        ended_ = false;
        if (!pipeline_ || !loaded_) {
            pendingSeek_ = ms;
            return;
        }
        gst_element_seek_simple(pipeline_, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                ms * GST_MSECOND);
    }
    void setVolume(double level) override {
        volume_ = std::clamp(level, 0.0, 1.0);
        if (pipeline_) g_object_set(pipeline_, "volume", volume_, nullptr);
    }
    void play() override {
        wantPlay_ = true;
        applyState();
        if (!stallCheck_.isActive()) stallCheck_ = Clock::I().periodic(kStallCheckMs, this, [this] { checkStall(); });
    }
    void pause() override {
        wantPlay_ = false;
        stallCheck_.cancel();
        applyState();
    }
    void stop() override {
        pause();
        seek(0);
    }
    bool playing() const override { return wantPlay_ && pipeline_ && error_.isEmpty(); }
    qint64 positionMs() const override {
        gint64 at = 0;
        return pipeline_ && gst_element_query_position(pipeline_, GST_FORMAT_TIME, &at) && at >= 0 ? at / GST_MSECOND : -1;
    }

private:
    friend struct GstInbox<GstMusicPlayer>;
    using Inbox = GstInbox<GstMusicPlayer>;

    static constexpr qint64 kStallCheckMs = 500;
    // How near the end a stalled track counts as at its end.
    static constexpr qint64 kEndSlackMs = 500;

    void build(const QString& source) {
        teardown();
        error_.clear();
        loaded_ = false;
        ended_ = false;
        pipeline_ = gst_element_factory_make("playbin", nullptr);
        if (!pipeline_) return;
        gst_object_ref_sink(pipeline_);
        const QByteArray uri = playbinUri(source);
        g_object_set(pipeline_, "uri", uri.constData(), "volume", volume_, nullptr);
        if (GstElement* quiet = gst_element_factory_make("fakesink", nullptr)) g_object_set(pipeline_, "video-sink", quiet, nullptr);
        inbox_->watch(pipeline_);
    }

    void teardown() {
        if (!pipeline_) return;
        inbox_->release(pipeline_);
    }

    void applyState() {
        if (pipeline_ && error_.isEmpty()) gst_element_set_state(pipeline_, wantPlay_ ? GST_STATE_PLAYING : GST_STATE_PAUSED);
    }

    void takeInbox() {
        const QList<GstMessage*> messages = inbox_->take();
        for (GstMessage* m : std::as_const(messages)) {
            switch (GST_MESSAGE_TYPE(m)) {
            case GST_MESSAGE_ERROR:
                error_ = gstErrorText(m);
                qInfo("music: %s", qPrintable(error_));
                break;
            case GST_MESSAGE_EOS:
                if (looping_) seek(0);
                else ended_ = true;
                break;
            case GST_MESSAGE_ASYNC_DONE:
                if (!loaded_) {
                    loaded_ = true;
                    if (const auto at = std::exchange(pendingSeek_, std::nullopt)) seek(*at);
                }
                break;
            default: break;
            }
            gst_message_unref(m);
        }
    }

    void checkStall() {
        const bool shouldMove = wantPlay_ && pipeline_ && loaded_ && error_.isEmpty() && !ended_;
        const PlaybackStall::Step step = stall_.check(Clock::I().nowMs(), positionMs(), shouldMove);
        if (step == PlaybackStall::Step::None) return;
        qint64 at = std::max<qint64>(0, stall_.lastPositionMs());
        gint64 duration = 0;
        if (gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &duration) && duration > 0 &&
            at >= duration / GST_MSECOND - kEndSlackMs) {
            // The end never came: loop as the end would have, or let it rest.
            if (!looping_) {
                ended_ = true;
                return;
            }
            at = 0;
        }
        if (step == PlaybackStall::Step::Reseek) {
            qInfo("music: stalled at %lld ms; seeking there again", qlonglong(at));
            seek(at);
            return;
        }
        qInfo("music: still stalled at %lld ms; starting over from there", qlonglong(at));
        // Leaving PAUSED joins the streaming threads and closes the sound
        // stream; what they handed over belongs to the run that stalled.
        gst_element_set_state(pipeline_, GST_STATE_READY);
        for (GstMessage* m : inbox_->take()) gst_message_unref(m);
        loaded_ = false;
        pendingSeek_ = at;
        gst_element_set_state(pipeline_, GST_STATE_PAUSED);
        applyState();
    }

    GstElement* pipeline_ = nullptr;
    std::unique_ptr<Inbox> inbox_ = std::make_unique<Inbox>();
    QString error_;
    std::optional<qint64> pendingSeek_;
    PlaybackStall stall_;
    TimerHandle stallCheck_;
    double volume_ = 1.0;
    bool loaded_ = false;
    bool looping_ = false;
    bool wantPlay_ = false;
    bool ended_ = false;  // a track that does not loop reached its end
};

}  // namespace

std::unique_ptr<MusicPlayer> kitMusicPlayer() {
    return std::make_unique<GstMusicPlayer>();
}

}  // namespace fenk::mediakit
