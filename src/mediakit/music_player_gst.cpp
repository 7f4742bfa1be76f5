// The background music on a GStreamer playbin of its own. Qt Multimedia's
// player (GStreamer back end) went silent for good after a seek made while
// playing and after its own loop, though it still reported playing: a note's
// music stopped at the first restart with its video or at the track's end.
#include "media/music_player.h"

#include <gst/gst.h>

#include <QAudioDevice>
#include <QMediaDevices>
#include <QMutex>
#include <QUrl>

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
    }
    void pause() override {
        wantPlay_ = false;
        applyState();
    }
    void stop() override {
        wantPlay_ = false;
        applyState();
        seek(0);
    }
    bool playing() const override { return wantPlay_ && pipeline_ && error_.isEmpty(); }
    qint64 positionMs() const override {
        gint64 at = 0;
        return pipeline_ && gst_element_query_position(pipeline_, GST_FORMAT_TIME, &at) && at >= 0 ? at / GST_MSECOND : -1;
    }

private:
    // What the streaming threads hand over; the main thread takes it.
    struct Inbox {
        GstMusicPlayer* owner = nullptr;
        std::atomic<bool> woken{false};
        QMutex lock;
        QList<GstMessage*> messages;
        void wake() {
            if (woken.exchange(true)) return;
            GstMusicPlayer* player = owner;
            QMetaObject::invokeMethod(player, [player] { player->takeInbox(); }, Qt::QueuedConnection);
        }
    };

    void build(const QString& source) {
        teardown();
        error_.clear();
        loaded_ = false;
        pipeline_ = gst_element_factory_make("playbin", nullptr);
        if (!pipeline_) return;
        gst_object_ref_sink(pipeline_);
        const bool web = source.startsWith(QLatin1String("http://")) || source.startsWith(QLatin1String("https://"));
        const QByteArray uri = web ? source.toUtf8() : QUrl::fromLocalFile(source).toEncoded();
        g_object_set(pipeline_, "uri", uri.constData(), "volume", volume_, nullptr);
        if (GstElement* quiet = gst_element_factory_make("fakesink", nullptr)) g_object_set(pipeline_, "video-sink", quiet, nullptr);
        GstBus* bus = gst_element_get_bus(pipeline_);
        gst_bus_set_sync_handler(bus, &GstMusicPlayer::onMessage, inbox_.get(), nullptr);
        gst_object_unref(bus);
    }

    // Stopping joins the streaming threads, so no hand-over runs after it.
    void teardown() {
        if (!pipeline_) return;
        GstBus* bus = gst_element_get_bus(pipeline_);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
        pipeline_ = nullptr;
        QMutexLocker hold(&inbox_->lock);
        for (GstMessage* m : std::as_const(inbox_->messages)) gst_message_unref(m);
        inbox_->messages.clear();
    }

    void applyState() {
        if (pipeline_ && error_.isEmpty()) gst_element_set_state(pipeline_, wantPlay_ ? GST_STATE_PLAYING : GST_STATE_PAUSED);
    }

    static GstBusSyncReply onMessage(GstBus*, GstMessage* message, void* data) {
        auto* inbox = static_cast<Inbox*>(data);
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR:
        case GST_MESSAGE_EOS:
        case GST_MESSAGE_ASYNC_DONE: {
            {
                QMutexLocker hold(&inbox->lock);
                inbox->messages.append(message);  // the main thread drops it
            }
            inbox->wake();
            return GST_BUS_DROP;
        }
        default: break;
        }
        gst_message_unref(message);
        return GST_BUS_DROP;
    }

    void takeInbox() {
        inbox_->woken = false;
        QList<GstMessage*> messages;
        {
            QMutexLocker hold(&inbox_->lock);
            messages.swap(inbox_->messages);
        }
        for (GstMessage* m : std::as_const(messages)) {
            switch (GST_MESSAGE_TYPE(m)) {
            case GST_MESSAGE_ERROR: {
                GError* err = nullptr;
                gst_message_parse_error(m, &err, nullptr);
                error_ = err && err->message ? QString::fromUtf8(err->message) : QStringLiteral("error");
                qInfo("music: %s", qPrintable(error_));
                if (err) g_error_free(err);
                break;
            }
            case GST_MESSAGE_EOS:
                if (looping_) seek(0);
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

    GstElement* pipeline_ = nullptr;
    std::unique_ptr<Inbox> inbox_ = std::make_unique<Inbox>();
    QString error_;
    std::optional<qint64> pendingSeek_;
    double volume_ = 1.0;
    bool loaded_ = false;
    bool looping_ = false;
    bool wantPlay_ = false;
};

}  // namespace

std::unique_ptr<MusicPlayer> kitMusicPlayer() {
    return std::make_unique<GstMusicPlayer>();
}

}  // namespace fenk::mediakit
