/*
 * Reads the media settings, probes the machine's devices and hands out what a call is made of:
 * captured streams, peer connections and renderers. The device list is a static filled by the
 * first caller, so running warm() on a worker spares a later call that wait. The caller owns each
 * peer it gets; the engine keeps guarded pointers only, through which a speaker change reaches the
 * running calls, while a new peer is given the current setting when it is made.
 */
#include "calls/gst/gst_engine.h"

#include "calls/gst/gst_peer.h"
#include "calls/gst/gst_streams.h"

#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <stdexcept>

namespace fenk::rtc::gst {
namespace {

// Shows a stream's newest picture; the call screen paints it.
class FeedRenderer final : public VideoRenderer {
public:
    ~FeedRenderer() override { setStream(nullptr); }
    void setStream(const StreamPtr& stream) override {
        // The listener captures this, so it has to leave the old feed before the renderer goes or
        // takes another one; the destructor does that by setting a null stream.
        if (feed_) feed_->unlisten(listening_);
        stream_ = stream;
        // A null stream, or one without a feed, leaves feed_ null, and frame() then gives an empty
        // image.
        auto* source = dynamic_cast<HasFeed*>(stream.get());
        feed_ = source ? source->feed() : nullptr;
        if (feed_)
            listening_ = feed_->listen([this] {
                if (onFrame) onFrame();
            });
    }
    StreamPtr stream() const override { return stream_; }
    void setMirror(bool) override {}
    void setCover(bool) override {}
    QImage frame() const override { return feed_ ? feed_->latest() : QImage(); }

private:
    StreamPtr stream_;
    FeedPtr feed_;
    int listening_ = 0;
};

}  // namespace

MediaOptions MediaOptions::fromEnvironment() {
    MediaOptions o;
    o.testSources = qgetenv("FENK_MEDIA") == "test";
    // Unset or non-numeric text becomes 0, which fails both range checks below.
    const double tone = qEnvironmentVariable("FENK_MEDIA_TONE").toDouble();
    const qint64 pid = QCoreApplication::applicationPid();
    // Two instances on one machine hear (and show) different things.
    o.toneHz = tone >= 50 && tone <= 8000 ? tone : 400 + double(pid % 8) * 100;
    // A tone of 700 picks picture 7. Without a tone the process id decides both: 1235 leaves 3
    // after division by 8, so the pitch is 400 + 300 = 700 Hz.
    o.picture = int(tone >= 50 ? qint64(tone) / 100 : pid);
    o.recordTo = qEnvironmentVariable("FENK_MEDIA_OUT");
    if (o.testSources) o.fps = 15;
    return o;
}

// An injected list wins even with test sources; otherwise these have no devices, and the slow
// probe is not run for them.
MediaDevices MediaOptions::listDevices() const {
    if (devices) return devices();
    if (testSources) return {};
    return probedDevices();
}

const MediaDevices& probedDevices() {
    // Callers on other threads block here until the first one has finished probing; after that the
    // list stays as it is for the life of the process.
    static const MediaDevices probed = [] {
        ensureGst();
        MediaDevices out;
        GstDeviceMonitor* monitor = gst_device_monitor_new();
        gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
        gst_device_monitor_add_filter(monitor, "Audio/Sink", nullptr);
        GList* found = gst_device_monitor_get_devices(monitor);
        for (GList* l = found; l; l = l->next) {
            auto* device = GST_DEVICE(l->data);
            gchar* name = gst_device_get_display_name(device);
            // The list's own references are released at the end of the probe, so the make function
            // holds one of its own.
            std::shared_ptr<GstDevice> held(GST_DEVICE(gst_object_ref(device)), [](GstDevice* d) { gst_object_unref(d); });
            MediaDevice entry{QString::fromUtf8(name), [held] { return gst_device_create_element(held.get(), nullptr); }};
            g_free(name);
            // The system's default device comes first: a call starts on it.
            gboolean isDefault = FALSE;
            if (GstStructure* props = gst_device_get_properties(device)) {
                gst_structure_get_boolean(props, "is-default", &isDefault);
                gst_structure_free(props);
            }
            auto* list = gst_device_has_classes(device, "Video/Source") ? &out.cameras
                         : gst_device_has_classes(device, "Audio/Sink") ? &out.outputs
                                                                          : nullptr;
            // With B as the default, the order A, B, C is stored as B, A, C.
            if (list) list->insert(isDefault ? list->begin() : list->end(), std::move(entry));
        }
        g_list_free_full(found, gst_object_unref);
        gst_object_unref(monitor);
        return out;
    }();
    return probed;
}

GstRtcEngine::GstRtcEngine(MediaOptions options) : options_(std::move(options)) {}

GstRtcEngine::~GstRtcEngine() = default;

namespace {

const char* const kCallElements[] = {"webrtcbin", "nicesrc", "dtlssrtpenc", "srtpenc", "webrtcdsp", "webrtcechoprobe",
                                     "opusenc", "opusdec", "rtpopuspay", "rtpopusdepay", "vp8enc", "vp8dec",
                                     "rtpvp8pay", "rtpvp8depay", "level", "appsrc", "appsink", "audiotestsrc",
                                     "videotestsrc", "autoaudiosrc", "autovideosrc", "volume", "tee", "queue"};

}  // namespace

QStringList GstRtcEngine::missingElements() {
    ensureGst();
    QStringList missing;
    for (const char* name : kCallElements) {
        GstElementFactory* f = gst_element_factory_find(name);
        if (!f) missing << QString::fromLatin1(name);
        else gst_object_unref(f);
    }
    // The capture's chooser elements are optional (test sources do without them).
    missing.removeAll(QStringLiteral("autoaudiosrc"));
    missing.removeAll(QStringLiteral("autovideosrc"));
    return missing;
}

void GstRtcEngine::warm() {
    ensureGst();
    for (const char* name : kCallElements) {
        GstElementFactory* f = gst_element_factory_find(name);
        if (!f) continue;
        // Loading returns a reference of its own, so both this one and the one from the lookup are
        // released.
        if (GstPluginFeature* loaded = gst_plugin_feature_load(GST_PLUGIN_FEATURE(f))) gst_object_unref(loaded);
        gst_object_unref(f);
    }
    if (!MediaOptions::fromEnvironment().testSources) (void)probedDevices();
}

QCoro::Task<StreamPtr> GstRtcEngine::openMedia(bool video) {
    auto stream = std::make_shared<LocalStream>(options_, video);
    // An exception from the start leaves through this await, and the caller gets no stream.
    co_await LocalStream::startOnWorker(stream);
    co_return stream;
}

std::unique_ptr<PeerConnection> GstRtcEngine::createPeer(const PeerConfig& config) {
    auto peer = std::make_unique<GstPeer>(options_, config);
    // Set before any sound branch exists, so playback begins on the chosen output instead of
    // switching to it later.
    peer->setOutput(speaker_ ? 1 : 0);
    // Peers are destroyed without the engine being told; their pointers turn null and are swept
    // out at the next call.
    std::erase_if(peers_, [](const QPointer<GstPeer>& p) { return !p; });
    peers_.emplace_back(peer.get());
    return peer;
}

void GstRtcEngine::setSpeaker(bool on) {
    speaker_ = on;
    for (const QPointer<GstPeer>& p : peers_)
        if (p) p->setOutput(on ? 1 : 0);
}

std::unique_ptr<VideoRenderer> GstRtcEngine::createRenderer() {
    return std::make_unique<FeedRenderer>();
}

}  // namespace fenk::rtc::gst
