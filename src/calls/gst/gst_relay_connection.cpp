/*
 * Runs one webrtcbin inside one pipeline, with coroutines on the UI thread driving it and
 * GStreamer threads answering. To send, publish() builds an encoder chain per track, and
 * describeLocal() then makes the offer that setAnswer() completes. To receive, answerOffer() first
 * records each sending section by mid, and the pads webrtcbin adds later are matched to those
 * records and given a decoding chain. Records and levels are shared between threads under mutex_,
 * while state changes and new tracks are handed to the UI thread by post(). After close() the
 * coroutines end with an exception and posted calls are dropped.
 */
#include "calls/gst/gst_relay_connection.h"

#include <gst/app/gstappsink.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video-event.h>
#include <gst/webrtc/webrtc.h>

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <cmath>
#include <coroutine>
#include <stdexcept>

namespace fenk::rtc::gst {

// What is known of one received section. answerOffer() creates it before media can arrive,
// received_ and the sink callbacks share ownership of it, and linked makes sure that one section
// gets one decoding chain.
struct GstRelayConnection::Received {
    QString mid{}, kind{};
    std::shared_ptr<RelayTrack> track{};
    std::shared_ptr<RemoteStream> stream = std::make_shared<RemoteStream>();
    std::unique_ptr<WavWriter> wav{};
    double level = 0;
    bool linked = false;
};

namespace {

// A webrtcbin promise awaited on the UI thread.
struct RelayReply {
    // Guards done and waiting as a pair, because the promise may be answered on a webrtcbin thread
    // while the coroutine is still on its way to suspending.
    std::mutex mutex;
    bool done = false;
    GstStructure* reply = nullptr;
    std::coroutine_handle<> waiting{};
    ~RelayReply() {
        if (reply) gst_structure_free(reply);
    }
};

struct RelayAwait {
    std::shared_ptr<RelayReply> r;
    bool await_ready() {
        std::lock_guard lock(r->mutex);
        return r->done;
    }
    // The reply can land between await_ready() and this call. Checking done again under the lock
    // closes that gap: either the handle is stored before the callback looks for it, or false is
    // returned and the coroutine goes on at once.
    bool await_suspend(std::coroutine_handle<> h) {
        std::lock_guard lock(r->mutex);
        if (r->done) return false;
        r->waiting = h;
        return true;
    }
    // Ownership of the structure moves to the caller. The exchange leaves null behind, so the
    // destructor does not free it a second time.
    GstStructure* await_resume() {
        std::lock_guard lock(r->mutex);
        return std::exchange(r->reply, nullptr);
    }
};

GstPromise* relayPromise(const std::shared_ptr<RelayReply>& r) {
    // The promise gets its own heap-held share of the reply, deleted by the destroy notify below,
    // so the callback has valid memory even if the waiting coroutine has already gone.
    auto* held = new std::shared_ptr<RelayReply>(r);
    return gst_promise_new_with_change_func(
        [](GstPromise* promise, gpointer data) {
            auto& reply = *static_cast<std::shared_ptr<RelayReply>*>(data);
            // The promise owns its reply, so a copy is stored below. An interrupted or expired
            // promise, or one answered without data, becomes an empty structure, and the waiter is
            // woken in each case.
            const GstStructure* s =
                gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED ? gst_promise_get_reply(promise) : nullptr;
            std::coroutine_handle<> waiting;
            {
                std::lock_guard lock(reply->mutex);
                reply->done = true;
                reply->reply = s ? gst_structure_copy(s) : gst_structure_new_empty("replied");
                waiting = reply->waiting;
            }
            // A null handle means the coroutine has not suspended yet and will find done set by
            // itself. Otherwise the resume is queued to the application object, so the coroutine
            // does not continue on webrtcbin's thread.
            if (waiting)
                QMetaObject::invokeMethod(QCoreApplication::instance(), [waiting] { waiting.resume(); },
                                          Qt::QueuedConnection);
        },
        held, [](gpointer data) { delete static_cast<std::shared_ptr<RelayReply>*>(data); });
}

// Resumes on the UI thread after a while.
struct RelayNap {
    int ms = 0;
    bool await_ready() const noexcept { return false; }
    // The timer hangs on the application, not on the connection, so it fires even if the
    // connection was destroyed meanwhile. A coroutine must therefore check that its object still
    // exists after the nap.
    void await_suspend(std::coroutine_handle<> h) const {
        QTimer::singleShot(ms, QCoreApplication::instance(), [h] { h.resume(); });
    }
    void await_resume() const noexcept {}
};

// Frees a step() result on each way out of a scope, including the throws that follow a refused
// description.
struct Owned {
    GstStructure* s;
    ~Owned() {
        if (s) gst_structure_free(s);
    }
};

// Each kind on its own payload type: the relay tells the tracks apart by it.
int payloadOf(const QString& kind) {
    if (kind == QLatin1String("audio")) return 111;
    // Kinds other than audio and screen, the camera among them, fall through to 96.
    return kind == QLatin1String("screen") ? 97 : 96;
}

// Shared by both directions: it is the format the microphone's appsrc declares, and the one
// decoded audio is converted to before it is metered and written to a WAV.
const char* kRelayRawAudio = "audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=1";

// The media sections of a description the relay sends us: mid -> kind.
std::vector<std::pair<QString, QString>> receivedSections(const QString& sdp) {
    // SDP lines normally end in CR LF. The optional CR is consumed here because the direction
    // lines below are compared whole, and a trailing CR would make them fail.
    static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));
    std::vector<std::pair<QString, QString>> out;
    QString kind, mid;
    bool sends = false;
    // Closes the section read so far. It counts if it has a mid, is audio or video, and the relay
    // sends on it: "m=audio 9 ...", "a=mid:3", "a=sendonly" gives {3, audio}, while the same
    // section with "a=recvonly" gives nothing. The reset keeps one section's values out of the
    // next.
    auto flush = [&] {
        if (!mid.isEmpty() && sends && (kind == QLatin1String("audio") || kind == QLatin1String("video")))
            out.emplace_back(mid, kind);
        kind.clear();
        mid.clear();
        sends = false;
    };
    for (const QString& line : sdp.split(lineBreak)) {
        if (line.startsWith(QLatin1String("m="))) {
            // At the first media line this drops whatever the session header set; with no mid read
            // yet, nothing is added.
            flush();
            // For "m=video 9 UDP/TLS/RTP/SAVPF 96" the text after "m=" is cut at the first space,
            // leaving "video".
            kind = line.mid(2).section(QLatin1Char(' '), 0, 0);
        } else if (line.startsWith(QLatin1String("a=mid:"))) {
            mid = line.mid(6).trimmed();
        } else if (line == QLatin1String("a=sendonly") || line == QLatin1String("a=sendrecv")) {
            sends = true;
        }
    }
    // No further media line follows the last section, so it has to be closed here.
    flush();
    return out;
}

// Once a received section is linked, webrtcbin takes its caps for our next
// offer from what the decoder accepts, which names no payload type: that
// offer fails ("Could not reuse transceiver"), and with it every camera or
// screen published after the first pictures came. The section keeps the
// format it was agreed with instead.
void keepFormat(GstWebRTCRTPTransceiver* t, GstPad* pad) {
    // A pad may not have caps yet. The transceiver's preferences are then left as they are.
    GstCaps* current = gst_pad_get_current_caps(pad);
    if (!current || gst_caps_is_empty(current)) {
        if (current) gst_caps_unref(current);
        return;
    }
    // Works on a copy, since caps are reference counted and the pad still uses these.
    GstStructure* s = gst_structure_copy(gst_caps_get_structure(current, 0));
    gst_caps_unref(current);
    // Keeps the fields that describe the codec and its feedback messages. Everything else in the
    // pad's caps is removed, so details of this one stream do not become part of the preference.
    gst_structure_filter_and_map_in_place(
        s,
        [](GQuark field, GValue*, gpointer) -> gboolean {
            const char* name = g_quark_to_string(field);
            for (const char* kept : {"media", "encoding-name", "clock-rate", "payload", "encoding-params"})
                if (g_str_equal(name, kept)) return TRUE;
            return g_str_has_prefix(name, "rtcp-fb-");
        },
        nullptr);
    int payload = -1;
    if (gst_structure_has_name(s, "application/x-rtp") && gst_structure_get_int(s, "payload", &payload)) {
        // The new caps take ownership of the structure, which is why it is freed by hand only in
        // the other branch.
        GstCaps* format = gst_caps_new_full(s, nullptr);
        g_object_set(t, "codec-preferences", format, nullptr);
        gst_caps_unref(format);
    } else {
        gst_structure_free(s);
    }
}

}  // namespace

GstRelayConnection::GstRelayConnection(const MediaOptions& options, const Json& iceServers) : options_(options) {
    ensureGst();
    pipeline_ = gst_pipeline_new(nullptr);
    webrtc_ = gst_element_factory_make("webrtcbin", nullptr);
    if (!pipeline_ || !webrtc_) throw std::runtime_error("webrtcbin is missing");
    // The bin takes over the element's floating reference. webrtc_ is thus borrowed from the
    // pipeline, and close() releases just the pipeline.
    gst_bin_add(GST_BIN(pipeline_), webrtc_);
    // All media shares one transport. describeLocal() depends on this when it gathers candidates
    // once and writes one fingerprint everywhere.
    gst_util_set_object_arg(G_OBJECT(webrtc_), "bundle-policy", "max-bundle");
    g_object_set(webrtc_, "latency", 80u, nullptr);
    applyIceServers(webrtc_, iceServers);
    if (options_.loopbackOnly && options_.loopbackOnly()) keepIceToLoopback(webrtc_);
    g_signal_connect(webrtc_, "notify::connection-state", G_CALLBACK(&GstRelayConnection::stateChanged), this);
    g_signal_connect(webrtc_, "pad-added", G_CALLBACK(&GstRelayConnection::padAdded), this);
    GstBus* bus = gst_element_get_bus(pipeline_);
    // The handler runs directly on whichever thread posts a message, so errors and levels arrive
    // without a main loop watching the bus. Like the signal handlers above, it holds a bare
    // pointer to this, which close() has to withdraw.
    gst_bus_set_sync_handler(bus, &GstRelayConnection::onBus, this, nullptr);
    gst_object_unref(bus);
}

GstRelayConnection::~GstRelayConnection() {
    close();
}

// Queues f for the thread this object lives on. closed_ is tested when the call is delivered, not
// when it is posted, so work already in the queue at close() is dropped too.
template <class F>
void GstRelayConnection::post(F f) {
    QPointer<GstRelayConnection> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, f = std::move(f)]() mutable {
            if (!self || self->closed_) return;
            f(*self);
        },
        Qt::QueuedConnection);
}

void GstRelayConnection::startPipeline() {
    // Called ahead of each negotiation and acts the first time only. started_ also tells
    // sendChain() whether a new chain must catch up with a running pipeline.
    if (started_ || closed_) return;
    started_ = true;
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

// Emits one webrtcbin action and waits for its promise. The caller owns the returned structure; a
// connection closed before or during the wait shows up as an exception.
QCoro::Task<GstStructure*> GstRelayConnection::step(const char* signal, gpointer argument) {
    QPointer<GstRelayConnection> self(this);
    if (closed_) throw std::runtime_error("closed");
    auto reply = std::make_shared<RelayReply>();
    GstPromise* promise = relayPromise(reply);
    g_signal_emit_by_name(webrtc_, signal, argument, promise);
    gst_promise_unref(promise);
    // A named awaiter: GCC 12 may destroy a temporary one twice.
    RelayAwait waiting{reply};
    GstStructure* got = co_await waiting;
    // self is tested first because closed_ is a member and may not be read once the object is
    // gone. The structure already belongs to this coroutine, so it is freed before throwing.
    if (!self || closed_) {
        if (got) gst_structure_free(got);
        throw std::runtime_error("closed");
    }
    co_return got;
}

QCoro::Task<> GstRelayConnection::setDescription(bool local, const QString& type, QString sdp) {
    GstSDPMessage* message = nullptr;
    const QByteArray text = sdp.toUtf8();
    if (gst_sdp_message_new_from_text(text.constData(), &message) != GST_SDP_OK || !message)
        throw std::runtime_error("not a description");
    // The message is still ours here and must be freed by hand; the session description created
    // below takes it over.
    if (gst_sdp_message_medias_len(message) == 0) {
        gst_sdp_message_free(message);
        throw std::runtime_error("no media");
    }
    startPipeline();
    GstWebRTCSessionDescription* d = gst_webrtc_session_description_new(
        type == QLatin1String("offer") ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, message);
    auto job = step(local ? "set-local-description" : "set-remote-description", d);
    // A QCoro task runs at once up to its first suspension, so the signal has already been emitted
    // and webrtcbin has made its own copy of the description.
    gst_webrtc_session_description_free(d);
    Owned got{co_await std::move(job)};
    // webrtcbin reports a refusal as an "error" field inside an ordinary reply, so getting a reply
    // does not by itself mean success.
    if (got.s && gst_structure_has_field(got.s, "error")) throw std::runtime_error("refused");
}

// Creates an offer or answer, sets it as the local description, waits for candidates on the first
// run, and returns the text read back from webrtcbin.
QCoro::Task<QString> GstRelayConnection::describeLocal(bool offer) {
    QPointer<GstRelayConnection> self(this);
    startPipeline();
    auto made = step(offer ? "create-offer" : "create-answer", nullptr);
    Owned got{co_await std::move(made)};
    GstWebRTCSessionDescription* d = nullptr;
    if (!got.s || !gst_structure_get(got.s, offer ? "offer" : "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &d, nullptr) || !d)
        throw std::runtime_error("no description");
    auto set = step("set-local-description", d);
    gst_webrtc_session_description_free(d);
    Owned done{co_await std::move(set)};
    if (done.s && gst_structure_has_field(done.s, "error")) throw std::runtime_error("refused");
    // The candidates go inside the first description: wait until they are
    // gathered (later ones keep the same transport and gather nothing new).
    for (int i = 0; i < 300 && !gathered_; ++i) {
        GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
        g_object_get(webrtc_, "ice-gathering-state", &state, nullptr);
        if (state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE) break;
        RelayNap nap{10};
        co_await nap;
        if (!self || closed_) throw std::runtime_error("closed");
    }
    gathered_ = true;
    GstWebRTCSessionDescription* local = nullptr;
    // The description is fetched again because the one created above was made before gathering and
    // lacks the candidates.
    g_object_get(webrtc_, "local-description", &local, nullptr);
    if (!local) throw std::runtime_error("no description");
    gchar* text = gst_sdp_message_as_text(local->sdp);
    QString out = QString::fromUtf8(text);
    g_free(text);
    gst_webrtc_session_description_free(local);
    // One bundled transport: every description names its certificate (webrtcbin
    // names one per new media section, which the relay would refuse).
    static const QRegularExpression fingerprintLine(QStringLiteral("a=fingerprint:[^\r\n]*"));
    const auto first = fingerprintLine.match(out);
    // The first fingerprint is kept for the life of the connection. If a later description names A
    // for the old section and B for a new one, both lines leave as A.
    if (fingerprint_.isEmpty() && first.hasMatch()) fingerprint_ = first.captured(0);
    if (!fingerprint_.isEmpty()) out.replace(fingerprintLine, fingerprint_);
    co_return out;
}

// Builds the encoder chain for one kind and links it to a fresh webrtcbin pad. The caller owns
// both the returned appsrc and the pad. On a parse failure it returns null and leaves webrtcPad
// untouched, so the caller must start it at null.
GstElement* GstRelayConnection::sendChain(const QString& kind, const MediaOptions& size, GstPad** webrtcPad) {
    const int pt = payloadOf(kind);
    // Each arg() call fills the lowest marker left, so the calls must follow the numbers even
    // where %6 stands before %5 in the text. The short leaky queue drops the oldest raw picture
    // when the encoder lags, which keeps delay from building up. At 30 fps keyframe-max-dist
    // becomes 300, and an fps of 0 still gives 10.
    const QString description =
        kind == QLatin1String("audio")
            ? QStringLiteral("appsrc name=src is-live=true do-timestamp=true format=time caps=\"%1\""
                             " ! level name=sendlevel interval=100000000 post-messages=true"
                             " ! audioconvert ! opusenc bitrate=32000 frame-size=10"
                             " ! rtpopuspay pt=%2 ! capsfilter caps=\"application/x-rtp,media=audio,encoding-name=OPUS,"
                             "payload=%2,clock-rate=48000\"")
                  .arg(QLatin1String(kRelayRawAudio))
                  .arg(pt)
            : QStringLiteral("appsrc name=src is-live=true do-timestamp=true format=time"
                             " caps=\"video/x-raw,format=I420,width=%1,height=%2,framerate=%3/1\""
                             " ! queue leaky=downstream max-size-buffers=2"
                             " ! vp8enc name=enc deadline=1 cpu-used=8 threads=2 end-usage=cbr target-bitrate=%4"
                             " keyframe-max-dist=%6 lag-in-frames=0 error-resilient=partitions"
                             " ! rtpvp8pay pt=%5 picture-id-mode=15-bit"
                             " ! capsfilter caps=\"application/x-rtp,media=video,encoding-name=VP8,payload=%5,"
                             "clock-rate=90000,rtcp-fb-nack-pli=(boolean)true\"")
                  .arg(size.width)
                  .arg(size.height)
                  .arg(size.fps)
                  .arg(size.videoBitrate)
                  .arg(pt)
                  // The relay asks for a key frame for each new receiver and
                  // receivers ask after a loss; one every 10 s only bounds how
                  // long a lost ask can leave a picture frozen.
                  .arg(std::max(1, size.fps) * 10);
    GError* error = nullptr;
    // TRUE exposes the chain's unlinked end as a ghost pad named "src", which is fetched below.
    GstElement* bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
    if (error) {
        qWarning("group call media: %s", error->message);
        g_error_free(error);
        return nullptr;
    }
    if (GstElement* enc = gst_bin_get_by_name(GST_BIN(bin), "enc")) {
        // Counts what reaches the encoder of the relay's asks for key frames.
        GstPad* encOut = gst_element_get_static_pad(enc, "src");
        gst_pad_add_probe(
            encOut, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM,
            [](GstPad*, GstPadProbeInfo* info, gpointer self) {
                if (gst_video_event_is_force_key_unit(GST_PAD_PROBE_INFO_EVENT(info)))
                    ++static_cast<GstRelayConnection*>(self)->keyFramesAsked_;
                return GST_PAD_PROBE_OK;
            },
            this, nullptr);
        gst_object_unref(encOut);
        gst_object_unref(enc);
    }
    gst_bin_add(GST_BIN(pipeline_), bin);
    GstPad* out = gst_element_get_static_pad(bin, "src");
    // Requesting the pad makes webrtcbin set up a transceiver for it; publish() reads that
    // transceiver from the pad.
    GstPad* in = gst_element_request_pad_simple(webrtc_, "sink_%u");
    if (out && in) gst_pad_link(out, in);
    if (out) gst_object_unref(out);
    *webrtcPad = in;
    // An element added to a running pipeline does not follow its state by itself. Before the start
    // nothing is needed, since startPipeline() sets the state of the whole pipeline.
    if (started_) gst_element_sync_state_with_parent(bin);
    return gst_bin_get_by_name(GST_BIN(bin), "src");
}

// Adds a chain per track and returns one offer for them all. mids has one entry per item in the
// same order, empty where an item could not be sent.
QCoro::Task<gcalls::PublishOffer> GstRelayConnection::publish(std::vector<gcalls::LocalTrack> items) {
    QPointer<GstRelayConnection> self(this);
    if (closed_) throw std::runtime_error("closed");
    std::vector<GstWebRTCRTPTransceiver*> transceivers;
    for (const gcalls::LocalTrack& item : items) {
        // A stream that is not a LocalStream gives null here; the item gets no chain but still
        // keeps its place in the list.
        auto local = std::dynamic_pointer_cast<LocalStream>(item.stream);
        GstPad* pad = nullptr;
        GstElement* src = local ? sendChain(item.kind, local->options(), &pad) : nullptr;
        GstWebRTCRTPTransceiver* t = nullptr;
        if (pad) {
            // The property read returns a reference of our own, which keeps the transceiver valid
            // across the wait below.
            g_object_get(pad, "transceiver", &t, nullptr);
            gst_object_unref(pad);
        }
        if (t) g_object_set(t, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, nullptr);
        transceivers.push_back(t);
        if (!src) continue;
        if (item.kind == QLatin1String("audio")) local->attachAudio(src);
        else local->attachVideo(src);
        Sent& s = sent_[item.kind];
        // There is one entry per kind, so publishing a kind again releases the source reference
        // held for the earlier one.
        if (s.src) gst_object_unref(s.src);
        s = Sent{local, src};
    }
    gcalls::PublishOffer out;
    std::exception_ptr failed;
    // The exception is stored rather than passed on, so the transceiver references are released
    // first.
    try {
        auto made = describeLocal(true);
        out.sdp = co_await std::move(made);
    } catch (...) {
        failed = std::current_exception();
    }
    // The object was destroyed during the wait. Just local variables may be used from here on.
    if (!self) {
        for (auto* t : transceivers)
            if (t) gst_object_unref(t);
        throw std::runtime_error("closed");
    }
    // Mids are read after describeLocal(), because webrtcbin assigns them during negotiation. A
    // null one becomes an empty string.
    for (auto* t : transceivers) {
        gchar* mid = nullptr;
        if (t) g_object_get(t, "mid", &mid, nullptr);
        out.mids << QString::fromUtf8(mid);
        g_free(mid);
        if (t) gst_object_unref(t);
    }
    if (failed) std::rethrow_exception(failed);
    co_return out;
}

QCoro::Task<> GstRelayConnection::setAnswer(QString sdp) {
    auto job = setDescription(false, QStringLiteral("answer"), std::move(sdp));
    co_await std::move(job);
}

QCoro::Task<QString> GstRelayConnection::answerOffer(QString sdp) {
    QPointer<GstRelayConnection> self(this);
    // Must come before the next statement, which moves sdp away.
    const auto sections = receivedSections(sdp);
    auto set = setDescription(false, QStringLiteral("offer"), std::move(sdp));
    co_await std::move(set);
    if (!self || closed_) throw std::runtime_error("closed");
    {
        // The records have to exist before the answer is made below, as receive() ignores a pad
        // whose mid it does not find.
        std::lock_guard lock(mutex_);
        for (const auto& [mid, kind] : sections) {
            // A later offer lists the old sections again. Their records stay, and with them the
            // track, the stream and the open WAV.
            if (received_.count(mid)) continue;
            auto r = std::make_shared<Received>();
            r->mid = mid;
            r->kind = kind;
            r->track = std::make_shared<RelayTrack>(kind);
            r->track->stream = r->stream;
            r->stream->adopt(r->track);
            if (kind == QLatin1String("audio") && !options_.recordTo.isEmpty()) {
                QString path = options_.recordTo;
                const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
                // One file per section: "call.wav" with mid 2 becomes "call-2.wav", and a name
                // without a dot gets "-2" at its end.
                path.insert(dot > 0 ? dot : path.size(), QLatin1Char('-') + mid);
                r->wav = std::make_unique<WavWriter>(path);
            }
            received_[mid] = std::move(r);
        }
    }
    auto made = describeLocal(false);
    co_return co_await std::move(made);
}

TrackPtr GstRelayConnection::receiverTrack(const QString& mid) const {
    std::lock_guard lock(mutex_);
    auto it = received_.find(mid);
    return it == received_.end() ? nullptr : it->second->track;
}

void GstRelayConnection::restart(const QString& mid) {
    std::lock_guard lock(mutex_);
    // Clears the picture feed and nothing else; the decoding chain and the track carry on. An
    // unknown mid is ignored.
    if (auto it = received_.find(mid); it != received_.end()) it->second->stream->feed()->clear();
}

void GstRelayConnection::detach(const QString& kind) {
    auto it = sent_.find(kind);
    if (it == sent_.end()) return;
    if (it->local) {
        if (kind == QLatin1String("audio")) it->local->attachAudio(nullptr);
        else it->local->attachVideo(nullptr);
    }
    if (it->src) gst_object_unref(it->src);
    sent_.erase(it);
}

QCoro::Task<std::vector<gcalls::LevelReport>> GstRelayConnection::levels() {
    std::vector<gcalls::LevelReport> out;
    // Held to the end of the body. That works because there is no co_await here: a suspension
    // could keep the mutex locked while streaming threads wait for it.
    std::lock_guard lock(mutex_);
    out.push_back(gcalls::LevelReport{true, {}, {}, localLevel_});
    for (const auto& [mid, r] : received_)
        if (r->kind == QLatin1String("audio")) out.push_back(gcalls::LevelReport{false, mid, {}, r->level});
    co_return out;
}

void GstRelayConnection::setIceServers(const Json& iceServers) {
    if (!closed_) applyIceServers(webrtc_, iceServers);
}

qint64 GstRelayConnection::framesReceived() const {
    std::lock_guard lock(mutex_);
    qint64 n = 0;
    for (const auto& [mid, r] : received_) n += r->stream->feed()->frames();
    return n;
}

void GstRelayConnection::close() {
    // The exchange lets one call through, so the destructor can call close() again without harm.
    // Setting the flag first also turns away pads and posted calls that arrive during the
    // teardown.
    if (closed_.exchange(true)) return;
    for (auto it = sent_.begin(); it != sent_.end(); ++it) {
        if (it->local) {
            if (it.key() == QLatin1String("audio")) it->local->attachAudio(nullptr);
            else it->local->attachVideo(nullptr);
        }
        if (it->src) gst_object_unref(it->src);
    }
    sent_.clear();
    if (webrtc_) g_signal_handlers_disconnect_by_data(webrtc_, this);
    if (pipeline_) {
        // Going to NULL stops the streaming threads. Only after that are the bus handler and the
        // pipeline let go, since those threads use both.
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        GstBus* bus = gst_element_get_bus(pipeline_);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(pipeline_);
    }
    pipeline_ = nullptr;
    webrtc_ = nullptr;
    // Taken only now: onBus() needs this mutex on streaming threads, so holding it while the
    // pipeline stops could deadlock. With the sinks stopped, no write can follow the closing of a
    // WAV.
    std::lock_guard lock(mutex_);
    for (auto& [mid, r] : received_)
        if (r->wav) r->wav->close();
}

// ---- webrtcbin's threads ----

void GstRelayConnection::stateChanged(GObject* webrtc, GParamSpec*, gpointer p) {
    auto* self = static_cast<GstRelayConnection*>(p);
    GstWebRTCPeerConnectionState s = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(webrtc, "connection-state", &s, nullptr);
    const ConnectionState state = connectionStateOf(int(s));
    // The state travels by value, so the listener gets the one read at this notification even if
    // it has changed again by the time the call is delivered.
    self->post([state](GstRelayConnection& c) {
        if (c.onState) c.onState(state);
    });
}

void GstRelayConnection::padAdded(GstElement*, GstPad* pad, gpointer p) {
    auto* self = static_cast<GstRelayConnection*>(p);
    // webrtcbin also announces the sink pads that sendChain() requests. Those carry our own media
    // and are skipped.
    if (self->closed_ || GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    self->receive(pad);
}

void GstRelayConnection::receive(GstPad* pad) {
    GstWebRTCRTPTransceiver* t = nullptr;
    g_object_get(pad, "transceiver", &t, nullptr);
    gchar* midText = nullptr;
    if (t) {
        g_object_get(t, "mid", &midText, nullptr);
        keepFormat(t, pad);
        gst_object_unref(t);
    }
    // Without a transceiver or mid this is an empty string. receivedSections() never yields an
    // empty mid, so the lookup below fails and the pad is left alone.
    const QString mid = QString::fromUtf8(midText);
    g_free(midText);
    std::shared_ptr<Received> r;
    {
        // Lookup and marking share one lock, so two pads with the same mid cannot both pass. It is
        // released before the chain starts, because onBus() takes it as well.
        std::lock_guard lock(mutex_);
        auto it = received_.find(mid);
        if (it == received_.end() || it->second->linked) return;
        r = it->second;
        r->linked = true;
    }
    const bool audio = r->kind == QLatin1String("audio");
    QString description;
    if (audio) {
        // The level element carries the mid in its name, which is how onBus() finds the record
        // again. Each tee branch has its own queue, so the WAV and the playback run on separate
        // threads and a slow one drops data instead of blocking the other.
        description = QStringLiteral("rtpopusdepay name=in ! opusdec plc=true ! audioconvert ! audioresample ! %1"
                                     " ! level name=level-%2 interval=100000000 post-messages=true ! tee name=t")
                          .arg(QLatin1String(kRelayRawAudio), mid);
        if (r->wav) description += QStringLiteral(" t. ! queue leaky=downstream ! appsink name=heard sync=false emit-signals=true");
        description += options_.testSources ? QStringLiteral(" t. ! queue leaky=downstream ! fakesink sync=false async=false")
                                            : QStringLiteral(" t. ! queue leaky=downstream ! audioconvert ! autoaudiosink");
    } else {
        // The sink holds one picture and replaces it when a newer one comes, so a slow consumer
        // skips pictures rather than falling behind. After a loss the depayloader asks the sender
        // for a key frame.
        description = QStringLiteral("rtpvp8depay name=in request-keyframe=true ! vp8dec ! videoconvert ! video/x-raw,format=BGRx"
                                     " ! appsink name=picture sync=false max-buffers=1 drop=true emit-signals=true");
    }
    GError* error = nullptr;
    GstElement* bin = gst_parse_bin_from_description(description.toUtf8().constData(), FALSE, &error);
    if (error) {
        qWarning("group call media: %s", error->message);
        g_error_free(error);
        return;
    }
    // The sinks hold the track's state alive for as long as they run.
    const auto release = [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Received>*>(data); };
    if (GstElement* heard = gst_bin_get_by_name(GST_BIN(bin), "heard")) {
        g_signal_connect_data(heard, "new-sample", G_CALLBACK(+[](GstElement* sink, gpointer data) -> GstFlowReturn {
            auto& rec = *static_cast<std::shared_ptr<Received>*>(data);
            GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
            if (!sample) return GST_FLOW_OK;
            GstBuffer* buffer = gst_sample_get_buffer(sample);
            GstMapInfo map;
            // Needs no lock: the writer is created before the pad is linked and closed only once
            // the pipeline has stopped.
            if (buffer && rec->wav && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                rec->wav->write(reinterpret_cast<const char*>(map.data), qsizetype(map.size));
                gst_buffer_unmap(buffer, &map);
            }
            gst_sample_unref(sample);
            return GST_FLOW_OK;
        }), new std::shared_ptr<Received>(r), release, GConnectFlags(0));
        gst_object_unref(heard);
    }
    if (GstElement* picture = gst_bin_get_by_name(GST_BIN(bin), "picture")) {
        g_signal_connect_data(picture, "new-sample", G_CALLBACK(+[](GstElement* sink, gpointer data) -> GstFlowReturn {
            auto& rec = *static_cast<std::shared_ptr<Received>*>(data);
            GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
            if (!sample) return GST_FLOW_OK;
            rec->stream->feed()->push(imageOf(sample));
            gst_sample_unref(sample);
            return GST_FLOW_OK;
        }), new std::shared_ptr<Received>(r), release, GConnectFlags(0));
        gst_object_unref(picture);
    }
    GstElement* in = gst_bin_get_by_name(GST_BIN(bin), "in");
    GstPad* sink = gst_element_get_static_pad(in, "sink");
    // The description was parsed with FALSE, so the bin has no outer pads yet. This one forwards
    // to the depayloader and gives webrtcbin's pad something to link to.
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", sink));
    gst_object_unref(sink);
    gst_object_unref(in);
    gst_bin_add(GST_BIN(pipeline_), bin);
    // The chain is brought up to the pipeline's state before linking; otherwise the first packets
    // would meet an inactive pad and be refused.
    gst_element_sync_state_with_parent(bin);
    GstPad* binSink = gst_element_get_static_pad(bin, "sink");
    gst_pad_link(pad, binSink);
    gst_object_unref(binSink);
    // The lambda holds its own share of the record, so the track and stream stay valid until the
    // UI thread has passed them on.
    post([r](GstRelayConnection& c) {
        if (c.onTrack) c.onTrack(r->mid, r->track, r->stream);
    });
}

GstBusSyncReply GstRelayConnection::onBus(GstBus*, GstMessage* message, gpointer p) {
    // Runs on the thread that posted the message, often a streaming thread, so it touches shared
    // state only under mutex_.
    auto* self = static_cast<GstRelayConnection*>(p);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        qWarning("group call media: %s: %s", GST_OBJECT_NAME(GST_MESSAGE_SRC(message)), error ? error->message : "?");
        if (error) g_error_free(error);
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT) {
        const GstStructure* s = gst_message_get_structure(message);
        if (s && gst_structure_has_name(s, "level")) {
            double level = 0;
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            const GValue* rms = gst_structure_get_value(s, "rms");
            const GValueArray* values = rms && G_VALUE_HOLDS_BOXED(rms) ? static_cast<const GValueArray*>(g_value_get_boxed(rms)) : nullptr;
            // rms is in decibels, one value per channel, and the audio here is mono. Dividing by
            // 20 gives the linear level: 0 dB becomes 1.0, -20 dB becomes 0.1, and minus infinity
            // for silence becomes 0.
            if (values && values->n_values > 0)
                level = std::clamp(std::pow(10.0, g_value_get_double(g_value_array_get_nth(const_cast<GValueArray*>(values), 0)) / 20.0), 0.0, 1.0);
            G_GNUC_END_IGNORE_DEPRECATIONS
            const QString name = QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(message)));
            std::lock_guard lock(self->mutex_);
            if (name == QLatin1String("sendlevel")) self->localLevel_ = level;
            else if (name.startsWith(QLatin1String("level-"))) {
                // Removes the six characters of "level-", so "level-3" looks up mid 3. A mid
                // without a record is ignored.
                auto it = self->received_.find(name.mid(6));
                if (it != self->received_.end()) it->second->level = level;
            }
        }
    }
    // A sync handler that drops a message must release it itself. Dropping them all keeps messages
    // from piling up on a bus that nothing else reads.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

}  // namespace fenk::rtc::gst
