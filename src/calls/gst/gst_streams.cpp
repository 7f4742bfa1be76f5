/*
 * Captures microphone, camera or another video source in a pipeline per LocalStream and passes the
 * samples on to a second pipeline. start() turns the options into a launch text, then looks up the
 * named elements and hooks the sample handlers to them. The handlers run on GStreamer's streaming
 * threads and push into the attached appsrc, or into the preview feed that wakes the UI thread.
 * outlets_ guards the attached sources between those threads and the callers. Stopping the last
 * track or destroying the stream shuts the capture pipeline down.
 */
#include "calls/gst/gst_streams.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/video/video-info.h>

#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>
#include <qcoro/qcorofuture.h>

#include <stdexcept>

namespace fenk::rtc::gst {
namespace {

// Gives each echo probe a name of its own, since webrtcdsp finds its probe by name and several
// captures may exist in one process.
std::atomic<int> g_probeSerial{0};

// Samples go on into another pipeline: that pipeline stamps them with its own
// running time (its source has do-timestamp set).
GstBuffer* unstamped(GstBuffer* buffer) {
    // The copy has its own metadata but shares the sample memory, so clearing the times is cheap
    // and leaves the buffer inside the pulled sample untouched.
    GstBuffer* copy = gst_buffer_copy(buffer);
    GST_BUFFER_PTS(copy) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DTS(copy) = GST_CLOCK_TIME_NONE;
    return copy;
}

// A call's source knows its running time only once it plays. While its
// pipeline starts it already has the clock but not yet the base time, and a
// sample given then is stamped with the clock's absolute time (hours ahead):
// the sender's clock sync waits for that moment and the track stops for good.
// Earlier samples would only arrive late in a burst, so both are left out.
bool takesSamples(GstElement* source) {
    GST_OBJECT_LOCK(source);
    const bool playing = GST_STATE(source) == GST_STATE_PLAYING;
    GST_OBJECT_UNLOCK(source);
    return playing;
}

// The push takes ownership of the copy, so nothing is released here; the caller still owns the
// sample that holds the original buffer.
void handOn(GstElement* source, GstBuffer* buffer) {
    if (source && buffer && takesSamples(source)) gst_app_src_push_buffer(GST_APP_SRC(source), unstamped(buffer));
}

// The element names in this text are a contract: start(), placeCamera() and trackStopped() find
// "mute", "audio", "video", "preview", "camin" and "camera" by them. Audio and video are separate
// chains in the same pipeline.
QString captureDescription(const MediaOptions& o, bool video, bool withAudio, const std::string& probe,
                           const QString& videoSource, bool listedCamera) {
    const QString rawAudio = QStringLiteral("audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=1");
    QString audio;
    if (!withAudio) {
    } else if (o.testSources) {
        audio = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.4 samplesperbuffer=480 freq=%1"
                               " ! audioconvert ! audioresample ! %2")
                    .arg(o.toneHz)
                    .arg(rawAudio);
    } else {
        // Echo cancelling needs the far-end sound from a probe, so an empty probe name switches it
        // off and leaves the probe property out. Both places marked %1 receive the same raw
        // format.
        audio = QStringLiteral("autoaudiosrc ! audioconvert ! audioresample ! %1"
                               " ! webrtcdsp echo-cancel=%2 noise-suppression=%3 gain-control=%4%5 ! audioconvert ! %1")
                    .arg(rawAudio)
                    .arg(o.echoCancel && !probe.empty() ? "true" : "false")
                    .arg(o.noiseSuppression ? "true" : "false")
                    .arg(o.gainControl ? "true" : "false")
                    .arg(probe.empty() ? QString() : QStringLiteral(" probe=") + QString::fromStdString(probe));
    }
    // The volume element sits before the sink, so a muted microphone goes on delivering silence
    // instead of stopping the flow. When the handler falls behind, the oldest of 8 buffers is
    // dropped.
    if (withAudio) audio += QStringLiteral(" ! volume name=mute ! appsink name=audio sync=false max-buffers=8 drop=true");
    if (!video) return audio;
    // abs() keeps the index in range for a negative picture number: -3 becomes 3 and picks the
    // last colour, while -3 % 4 alone would give -3.
    static const quint32 kBackgrounds[] = {0xff1d4ed8, 0xff15803d, 0xffb45309, 0xff7e22ce};
    const QString size = QStringLiteral("width=%1,height=%2,framerate=%3/1").arg(o.width).arg(o.height).arg(o.fps);
    // A listed camera is made apart and linked in front of "camin".
    const QString source =
        !videoSource.isEmpty() ? videoSource + QStringLiteral(" ! video/x-raw,%1").arg(size)
        : listedCamera ? QStringLiteral("videoconvert name=camin ! videoscale ! videorate ! video/x-raw,%1").arg(size)
        : o.testSources ? QStringLiteral("videotestsrc name=camera is-live=true pattern=ball motion=sweep background-color=%1 ! video/x-raw,%2")
                            .arg(kBackgrounds[std::abs(o.picture) % 4])
                            .arg(size)
                      : QStringLiteral("autovideosrc name=camera ! videoconvert ! videoscale ! videorate ! video/x-raw,%1").arg(size);
    // Each tee branch has its own leaky queue that throws away old pictures, so a slow preview
    // cannot hold up the pictures for the call, or the reverse. The BGRx format of the preview is
    // what imageOf() expects.
    return audio + QStringLiteral(" %1 ! tee name=t"
                                  " t. ! queue leaky=downstream max-size-buffers=2 ! videoconvert ! video/x-raw,format=I420"
                                  " ! appsink name=video sync=false max-buffers=2 drop=true"
                                  " t. ! queue leaky=downstream max-size-buffers=2 ! videoscale ! videoconvert"
                                  " ! video/x-raw,format=BGRx,width=320,height=180"
                                  " ! appsink name=preview sync=false max-buffers=1 drop=true")
                       .arg(source);
}

// A missing sink is skipped quietly, so start() can ask for all three names whichever branches
// exist. The handler gets a bare pointer, so the pipeline must be stopped before self goes away.
void onSample(GstElement* pipeline, const char* name, GstFlowReturn (*f)(GstElement*, gpointer), gpointer self) {
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), name);
    if (!sink) return;
    g_object_set(sink, "emit-signals", TRUE, nullptr);
    g_signal_connect(sink, "new-sample", G_CALLBACK(f), self);
    gst_object_unref(sink);
}

}  // namespace

void ensureGst() {
    static std::once_flag once;
    // Captures start on worker threads, so two may arrive together; call_once makes the second
    // wait until gst_init has finished.
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

// ---- FrameFeed ----

void FrameFeed::push(QImage image) {
    // At most one wake-up is queued at a time. Three pushes before the UI thread gets to run count
    // three frames, but call the listeners once, and latest() then gives the third picture.
    std::lock_guard lock(mutex_);
    latest_ = std::move(image);
    ++frames_;
    if (posted_) return;
    posted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The listeners run from a copy with the mutex released, so they may call latest(),
            // listen() or unlisten() without a deadlock. One removed during the round can still be
            // called from the copy. posted_ is cleared first, so a push meanwhile queues a new
            // round.
            std::map<int, std::function<void()>> listeners;
            {
                std::lock_guard inner(mutex_);
                posted_ = false;
                listeners = listeners_;
            }
            for (auto& [id, f] : listeners)
                if (f) f();
        },
        Qt::QueuedConnection);
}

QImage FrameFeed::latest() const {
    std::lock_guard lock(mutex_);
    return latest_;
}

void FrameFeed::clear() {
    std::lock_guard lock(mutex_);
    latest_ = QImage();
}

int FrameFeed::listen(std::function<void()> f) {
    std::lock_guard lock(mutex_);
    listeners_[++nextId_] = std::move(f);
    return nextId_;
}

void FrameFeed::unlisten(int id) {
    std::lock_guard lock(mutex_);
    listeners_.erase(id);
}

QImage imageOf(GstSample* sample) {
    GstVideoInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!buffer || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) return {};
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return {};
    QImage image;
    const int w = GST_VIDEO_INFO_WIDTH(&info), h = GST_VIDEO_INFO_HEIGHT(&info);
    const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
    // Rows may be padded, so the check uses the stride: 320 x 180 at 1280 bytes a row needs 230400
    // bytes. The QImage only borrows the mapped memory, hence copy() before the unmap.
    if (w > 0 && h > 0 && qsizetype(stride) * h <= qsizetype(map.size))
        image = QImage(map.data, w, h, stride, QImage::Format_RGB32).copy();
    gst_buffer_unmap(buffer, &map);
    return image;
}

// ---- WavWriter ----

WavWriter::WavWriter(const QString& path) : file_(path) {
    // Reserves the 44 header bytes that close() fills in once the length is known. If opening
    // fails, write() and close() do nothing.
    if (file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) file_.write(QByteArray(44, '\0'));
}

WavWriter::~WavWriter() {
    close();
}

void WavWriter::write(const char* data, qsizetype bytes) {
    std::lock_guard lock(mutex_);
    if (!file_.isOpen()) return;
    file_.write(data, bytes);
    bytes_ += bytes;
}

void WavWriter::close() {
    std::lock_guard lock(mutex_);
    if (!file_.isOpen()) return;
    auto le32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    auto le16 = [](quint16 v) {
        QByteArray b(2, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    const quint32 rate = 48000, channels = 1, bits = 16;
    // The RIFF size leaves out its own first 8 bytes, hence 36 + data. One second of sound is
    // 96000 data bytes, so the two sizes become 96036 and 96000.
    QByteArray header = "RIFF" + le32(quint32(36 + bytes_)) + "WAVEfmt " + le32(16) + le16(1) + le16(channels) +
                        le32(rate) + le32(rate * channels * bits / 8) + le16(channels * bits / 8) + le16(bits) +
                        "data" + le32(quint32(bytes_));
    file_.seek(0);
    file_.write(header);
    file_.close();
}

// ---- Local capture ----

void LocalTrack::setEnabled(bool on) {
    enabled_ = on;
    if (!stream_) return;
    if (kind_ == QLatin1String("audio")) stream_->setAudioOn(on);
    else stream_->setVideoOn(on);
}

void LocalTrack::stop() {
    if (stopped_) return;
    stopped_ = true;
    if (stream_) stream_->trackStopped(kind_);
}

LocalStream::LocalStream(const MediaOptions& options, bool video, bool audio, QString videoSource)
    : options_(options), video_(video), audio_(audio), videoSource_(std::move(videoSource)) {
    // made_ keeps every track created, even after removeTrack() takes it out of tracks_, so the
    // destructor can reach them all.
    for (const char* kind : {"audio", "video"}) {
        if (!video && kind == std::string_view("video")) continue;
        if (!audio && kind == std::string_view("audio")) continue;
        auto t = std::make_shared<LocalTrack>(QString::fromLatin1(kind), this);
        made_.push_back(t);
        tracks_.push_back(t);
    }
}

LocalStream::~LocalStream() {
    // Tracks can outlive the stream and hold a bare pointer to it, so they are detached first. The
    // pipeline stops next, because its handlers use this object, and only then are the outlets
    // released.
    for (auto& t : made_) t->detach();
    shutDown();
    if (probe_) gst_object_unref(probe_);
    attachAudio(nullptr);
    attachVideo(nullptr);
}

void LocalStream::start() {
    ensureGst();
    // The probe comes before the launch text, which has to name it. ref_sink makes this stream an
    // owner of it; if the element cannot be made, the cleared name turns echo cancelling off.
    if (!options_.testSources && options_.echoCancel && audio_) {
        probeName_ = "fenk-echo-" + std::to_string(++g_probeSerial);
        probe_ = gst_element_factory_make("webrtcechoprobe", probeName_.c_str());
        if (probe_) gst_object_ref_sink(probe_);
        else probeName_.clear();
    }
    // A given videoSource leaves cameras_ empty, so switchCamera() refuses such a capture. Test
    // sources keep even a single listed camera on the list.
    if (video_ && videoSource_.isEmpty()) {
        cameras_ = options_.listDevices().cameras;
        // One camera (or none listed) is the system's default one.
        if (cameras_.size() < 2 && !(options_.testSources && !cameras_.empty())) cameras_.clear();
    }
    GError* error = nullptr;
    const QByteArray description =
        captureDescription(options_, video_, audio_, probeName_, videoSource_, !cameras_.empty()).toUtf8();
    pipeline_ = gst_parse_launch(description.constData(), &error);
    // gst_parse_launch can return a partly built pipeline together with an error, so both are
    // checked and shutDown() releases what was made.
    if (error || !pipeline_) {
        const std::string why = error ? error->message : "no pipeline";
        if (error) g_error_free(error);
        shutDown();
        throw std::runtime_error("media capture: " + why);
    }
    mute_ = gst_bin_get_by_name(GST_BIN(pipeline_), "mute");
    onSample(pipeline_, "audio", &LocalStream::onAudio, this);
    onSample(pipeline_, "video", &LocalStream::onVideo, this);
    onSample(pipeline_, "preview", &LocalStream::onPreview, this);
    // The listed camera is linked before the pipeline plays, so it goes through the state changes
    // together with the rest.
    if (!cameras_.empty() && !placeCamera()) {
        shutDown();
        throw std::runtime_error("media capture: no camera");
    }
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        shutDown();
        throw std::runtime_error("media capture: no device");
    }
}

void LocalStream::shutDown() {
    if (!pipeline_) return;
    // Going to NULL waits for the streaming threads to end, so no handler runs once this returns.
    // Never call it from a sample handler, which would wait for itself.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    if (mute_) gst_object_unref(mute_);
    mute_ = nullptr;
    gst_object_unref(pipeline_);
    pipeline_ = nullptr;
}

void LocalStream::attachAudio(GstElement* appsrc) {
    std::lock_guard lock(outlets_);
    // The new reference is taken before the old one is dropped, so attaching the same source again
    // is harmless. Once this returns, the previous source gets no more samples.
    if (appsrc) gst_object_ref(appsrc);
    if (audioOut_) gst_object_unref(audioOut_);
    audioOut_ = appsrc;
}

void LocalStream::attachVideo(GstElement* appsrc) {
    std::lock_guard lock(outlets_);
    if (appsrc) gst_object_ref(appsrc);
    if (videoOut_) gst_object_unref(videoOut_);
    videoOut_ = appsrc;
}

void LocalStream::setAudioOn(bool on) {
    if (mute_) g_object_set(mute_, "mute", on ? FALSE : TRUE, nullptr);
}

void LocalStream::trackStopped(const QString& kind) {
    if (kind == QLatin1String("video")) {
        videoStopped_ = true;
        videoOn_ = false;
        attachVideo(nullptr);
    } else {
        audioStopped_ = true;
        attachAudio(nullptr);
    }
    // The devices are released once nothing of the capture is left.
    if ((audioStopped_ || !audio_) && (videoStopped_ || !video_)) {
        shutDown();
        return;
    }
    // The picture alone stopped (a switch to voice): the camera goes now, the
    // microphone's branch keeps running.
    if (kind == QLatin1String("video") && pipeline_) {
        if (GstElement* camera = gst_bin_get_by_name(GST_BIN(pipeline_), "camera")) {
            // The locked state keeps the camera at NULL when the pipeline around it changes state,
            // which would otherwise open the device again.
            gst_element_set_locked_state(camera, TRUE);
            gst_element_set_state(camera, GST_STATE_NULL);
            gst_object_unref(camera);
        }
    }
}

bool LocalStream::placeCamera() {
    // cameras_ must not be empty here, or the modulo divides by zero; both callers check that
    // first.
    const MediaDevice& device = cameras_[size_t(camera_) % cameras_.size()];
    GstElement* camera = device.make ? device.make() : nullptr;
    GstElement* in = gst_bin_get_by_name(GST_BIN(pipeline_), "camin");
    bool placed = false;
    if (camera && in) {
        gst_element_set_name(camera, "camera");
        // The bin takes over the new element's floating reference, so only the branch without
        // "camin" has to free the camera itself.
        gst_bin_add(GST_BIN(pipeline_), camera);
        placed = gst_element_link(camera, in);
    } else if (camera) {
        gst_object_unref(gst_object_ref_sink(camera));
    }
    if (in) gst_object_unref(in);
    return placed;
}

bool LocalStream::switchCamera() {
    if (cameras_.size() < 2 || !pipeline_ || videoStopped_) return false;
    // The old camera is released before the next one opens (one device may
    // serve both); the pictures go on through the same branch.
    if (GstElement* old = gst_bin_get_by_name(GST_BIN(pipeline_), "camera")) {
        gst_element_set_locked_state(old, TRUE);
        gst_element_set_state(old, GST_STATE_NULL);
        // Removal drops the bin's reference and the unref below drops the lookup's. The name
        // "camera" must be free again before placeCamera() adds the next element under it.
        gst_bin_remove(GST_BIN(pipeline_), old);
        gst_object_unref(old);
    }
    // Wraps around: with three cameras, index 2 is followed by 0.
    camera_ = (camera_ + 1) % int(cameras_.size());
    if (!placeCamera()) return false;
    GstElement* camera = gst_bin_get_by_name(GST_BIN(pipeline_), "camera");
    if (!camera) return false;
    // An element added to a running pipeline stays in its own state until it is synced, so without
    // this the new camera would deliver nothing.
    const bool running = gst_element_sync_state_with_parent(camera);
    gst_object_unref(camera);
    return running;
}

bool LocalTrack::switchCamera() {
    return stream_ && kind_ == QLatin1String("video") && !stopped_ && stream_->switchCamera();
}

bool LocalStream::cameraOpen() const {
    if (!pipeline_) return false;
    GstElement* camera = gst_bin_get_by_name(GST_BIN(pipeline_), "camera");
    if (!camera) return false;
    GstState state = GST_STATE_NULL;
    // A timeout of zero reads the present state without waiting for a change still under way.
    gst_element_get_state(camera, &state, nullptr, 0);
    gst_object_unref(camera);
    return state != GST_STATE_NULL;
}

GstFlowReturn LocalStream::onAudio(GstElement* sink, gpointer p) {
    auto* self = static_cast<LocalStream*>(p);
    GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    if (!sample) return GST_FLOW_OK;
    {
        // The lock is held through the push, so attachAudio() cannot release the source halfway.
        // Without a source the sample is simply dropped and the capture runs on.
        std::lock_guard lock(self->outlets_);
        handOn(self->audioOut_, gst_sample_get_buffer(sample));
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

GstFlowReturn LocalStream::onVideo(GstElement* sink, gpointer p) {
    auto* self = static_cast<LocalStream*>(p);
    GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    if (!sample) return GST_FLOW_OK;
    // The sample has been pulled already, so switching the picture off does not leave the sink
    // full.
    if (self->videoOn_) {
        std::lock_guard lock(self->outlets_);
        handOn(self->videoOut_, gst_sample_get_buffer(sample));
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

GstFlowReturn LocalStream::onPreview(GstElement* sink, gpointer p) {
    auto* self = static_cast<LocalStream*>(p);
    GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    if (!sample) return GST_FLOW_OK;
    // While the picture is off, the feed keeps the last one it was given.
    if (self->videoOn_) self->preview_->push(imageOf(sample));
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

QCoro::Task<> LocalStream::startOnWorker(std::shared_ptr<LocalStream> stream) {
    // The lambda holds its own shared pointer, so the stream lives until start() ends even if the
    // waiting coroutine is gone. Errors travel back as text, empty meaning success, and are thrown
    // again on the awaiting side.
    QFuture<std::string> starting = QtConcurrent::run([stream]() -> std::string {
        try {
            stream->start();
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    });
    const std::string failed = co_await starting;
    if (!failed.empty()) throw std::runtime_error(failed);
}

}  // namespace fenk::rtc::gst
