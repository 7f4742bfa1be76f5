// The ring and ring-back tones on a GStreamer playbin of their own, driven
// from a thread of their own: making the player, reaching the sound server
// and decoding the file never hold the UI thread (a ring starts as the
// ringing screen shows), and the steps keep the order they were asked in.
#include "calls/gst/gst_streams.h"
#include "calls/ringtones.h"
#include "mediakit/gst_playbin.h"

#include <QObject>
#include <QThread>

#include <atomic>

namespace fenk::mediakit {

namespace {

class GstRingPlayer final : public calls::RingPlayer {
public:
    GstRingPlayer() {
        home_->moveToThread(&thread_);
        QObject::connect(&thread_, &QThread::finished, home_, &QObject::deleteLater);
        thread_.setObjectName(QStringLiteral("ring"));
        thread_.start();
    }
    ~GstRingPlayer() override {
        QMetaObject::invokeMethod(home_, [this] {
            release();
            thread_.quit();
        });
        thread_.wait();
    }
    void play(const QString& file, bool loop) override {
        const int mine = ++asked_;
        onThread([this, file, loop, mine] {
            if (asked_ == mine) start(file, loop);
        });
    }
    void stop() override {
        ++asked_;
        onThread([this] { release(); });
    }

private:
    template <class F>
    void onThread(F f) {
        QMetaObject::invokeMethod(home_, std::move(f), Qt::QueuedConnection);
    }
    // The ring thread from here on.
    void start(const QString& file, bool loop) {
        release();
        rtc::gst::ensureGst();
        pipeline_ = gst_element_factory_make("playbin", nullptr);
        if (!pipeline_) return;
        const int serial = ++serial_;
        loop_ = loop;
        // Sound only: no window, no picture decoder.
        gst_util_set_object_arg(G_OBJECT(pipeline_), "flags", "audio");
        g_object_set(pipeline_, "uri", playbinUri(file).constData(), nullptr);
        GstBus* bus = gst_element_get_bus(pipeline_);
        gst_bus_set_sync_handler(bus, &GstRingPlayer::onBus, new Watch{this, serial},
                                 [](gpointer w) { delete static_cast<Watch*>(w); });
        gst_object_unref(bus);
        gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    }
    void release() {
        if (!pipeline_) return;
        GstBus* bus = gst_element_get_bus(pipeline_);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        // Joins the streaming threads: nothing of this ring reaches the bus after it.
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
        pipeline_ = nullptr;
    }
    // At the end of the tone a looping ring starts it again; a ring that
    // fails goes silent. Acted on by the ring thread, for this ring only.
    void atEnd(int serial, bool failed) {
        if (serial != serial_ || !pipeline_) return;
        if (failed || !loop_) release();
        else gst_element_seek_simple(pipeline_, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0);
    }

    struct Watch {
        GstRingPlayer* player;
        int serial;
    };
    // A streaming thread: hands the end over to the ring thread.
    static GstBusSyncReply onBus(GstBus*, GstMessage* message, gpointer data) {
        const auto* w = static_cast<Watch*>(data);
        const GstMessageType type = GST_MESSAGE_TYPE(message);
        if (type == GST_MESSAGE_EOS || type == GST_MESSAGE_ERROR) {
            GstRingPlayer* player = w->player;
            const int serial = w->serial;
            const bool failed = type == GST_MESSAGE_ERROR;
            player->onThread([player, serial, failed] { player->atEnd(serial, failed); });
        }
        gst_message_unref(message);
        return GST_BUS_DROP;
    }

    QThread thread_;
    QObject* home_ = new QObject;  // lives on the ring thread
    std::atomic<int> asked_ = 0;
    // The ring thread's own.
    GstElement* pipeline_ = nullptr;
    int serial_ = 0;
    bool loop_ = false;
};

}  // namespace

std::shared_ptr<calls::RingPlayer> kitRingPlayer() {
    return std::make_shared<GstRingPlayer>();
}

}  // namespace fenk::mediakit
