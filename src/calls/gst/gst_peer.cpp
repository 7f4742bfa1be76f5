/*
 * Runs one call's WebRTC link as a GStreamer pipeline around webrtcbin: local tracks enter through
 * send chains, and each recognised incoming pad gets a playing or a drawing branch. Actions
 * answered through a promise are awaited as coroutines. GStreamer's callbacks come on its own
 * threads and hand connection events to the UI thread through post(), which drops those of a link
 * replaced or closed since. An ICE restart swaps the whole link with dropLink() and build(), while
 * the object, its recording and its picture feed stay. close() is final and waits for links still
 * stopping.
 */
#include "calls/gst/gst_peer.h"

#include "util/json_safe.h"

#include <gst/app/gstappsink.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>
#include <QUrl>
#include <QtGlobal>

#include <cmath>
#include <stdexcept>

namespace fenk::rtc::gst {

// Where webrtcbin's thread, which brings the answer, meets the coroutine waiting for it. Both
// sides hold it by shared_ptr, so it outlives whichever goes first, and an answer nobody collected
// is freed here.
struct GstPeer::Reply {
    std::mutex mutex;
    bool done = false;
    GstStructure* reply = nullptr;
    std::coroutine_handle<> waiting{};
    ~Reply() {
        if (reply) gst_structure_free(reply);
    }
};

class GstPeer::Await {
public:
    explicit Await(std::shared_ptr<Reply> r) : r_(std::move(r)) {}
    bool await_ready() {
        std::lock_guard lock(r_->mutex);
        return r_->done;
    }
    bool await_suspend(std::coroutine_handle<> h) {
        std::lock_guard lock(r_->mutex);
        // Checked again because the answer may have come since await_ready(). Returning false
        // resumes the coroutine at once; without this check it would store its handle after the
        // answering thread had looked for one, and sleep for good.
        if (r_->done) return false;
        r_->waiting = h;
        return true;
    }
    // The reply (the caller frees it), or null.
    GstStructure* await_resume() {
        std::lock_guard lock(r_->mutex);
        // Taken out of the shared object so that its destructor does not free it a second time.
        return std::exchange(r_->reply, nullptr);
    }

private:
    std::shared_ptr<Reply> r_;
};

namespace {

// The answer comes on webrtcbin's thread; the waiting coroutine resumes on
// the UI thread (and finds out there whether its connection still exists).
template <class R>
GstPromise* promiseFor(const std::shared_ptr<R>& r) {
    // The C callback carries just a raw pointer, so a heap copy of the shared_ptr travels with the
    // promise and is deleted by its destroy notification.
    auto* held = new std::shared_ptr<R>(r);
    return gst_promise_new_with_change_func(
        [](GstPromise* promise, gpointer data) {
            auto& reply = *static_cast<std::shared_ptr<R>*>(data);
            const GstStructure* s =
                gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED ? gst_promise_get_reply(promise) : nullptr;
            std::coroutine_handle<> waiting;
            {
                // The promise owns its structure, so a copy is kept. Setting done and reading the
                // handle under one lock means that either await_suspend() sees the answer or the
                // handle is found here, and the coroutine resumes once.
                std::lock_guard lock(reply->mutex);
                reply->done = true;
                reply->reply = s ? gst_structure_copy(s) : nullptr;
                waiting = reply->waiting;
            }
            // No handle means the answer came before the wait. Otherwise the resume is queued on
            // the application object, not on the peer: the peer may be gone, and the coroutine
            // must still run to notice that and release its frame.
            if (waiting)
                QMetaObject::invokeMethod(QCoreApplication::instance(), [waiting] { waiting.resume(); },
                                          Qt::QueuedConnection);
        },
        held, [](gpointer data) { delete static_cast<std::shared_ptr<R>*>(data); });
}

// Emits a webrtcbin action that answers through a promise.
template <class R>
void emitWith(GstElement* webrtc, const char* signal, gpointer argument, const std::shared_ptr<R>& r) {
    GstPromise* promise = promiseFor(r);
    g_signal_emit_by_name(webrtc, signal, argument, promise);
    // This side's reference ends here; the action holds its own until it has answered.
    gst_promise_unref(promise);
}

// Frees a reply on every way out of a coroutine, including the throws that follow the await.
struct StructureOwner {
    GstStructure* s;
    ~StructureOwner() {
        if (s) gst_structure_free(s);
    }
};

// Shared by the audio send chain and the playing branch, and so also the format of the samples the
// recorder gets. A change of rate or channels here has to be matched by the capture and the WAV
// file.
const char* kRawAudio = "audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=1";

}  // namespace

ConnectionState connectionStateOf(int state) {
    switch (GstWebRTCPeerConnectionState(state)) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_NEW: return ConnectionState::fresh;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING: return ConnectionState::connecting;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED: return ConnectionState::connected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED: return ConnectionState::disconnected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED: return ConnectionState::failed;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED: return ConnectionState::closed;
    }
    // The switch has no default case, so a number outside the enum ends up here and reads as a
    // connection not yet begun.
    return ConnectionState::fresh;
}

namespace {

// "stun:host:port" / "turn:host:port?transport=udp" -> webrtcbin's URL forms.
QString iceUrl(const QString& url, const QString& user, const QString& password) {
    const int colon = url.indexOf(QLatin1Char(':'));
    if (colon < 0) return {};
    const QString scheme = url.left(colon).toLower();
    QString rest = url.mid(colon + 1);
    while (rest.startsWith(QLatin1Char('/'))) rest.remove(0, 1);
    if (scheme == QLatin1String("stun")) return QStringLiteral("stun://") + rest;
    if (scheme != QLatin1String("turn") && scheme != QLatin1String("turns")) return {};
    QUrl u(scheme + QStringLiteral("://") + rest);
    if (!u.isValid() || u.host().isEmpty()) return {};
    // QUrl percent-encodes both parts, so a user name such as a@b goes in as a%40b and cannot be
    // mistaken for the start of the host.
    u.setUserName(user);
    u.setPassword(password);
    return u.toString(QUrl::FullyEncoded);
}

}  // namespace

void applyIceServers(GstElement* webrtc, const Json& servers) {
    // Anything but an array counts as no servers, and entries or URLs of the wrong type are passed
    // over, so a malformed list means fewer servers and not a failed call.
    for (const Json& server : servers.is_array() ? servers : Json::array()) {
        if (!server.is_object()) continue;
        const QString user = QString::fromStdString(jsafe::text(server, "username"));
        const QString secret = QString::fromStdString(jsafe::text(server, "credential"));
        const Json& urls = jsafe::member(server, "urls");
        std::vector<QString> each;
        if (urls.is_string()) each.push_back(QString::fromStdString(jsafe::textOf(urls)));
        else if (urls.is_array())
            for (const Json& u : urls)
                if (u.is_string()) each.push_back(QString::fromStdString(jsafe::textOf(u)));
        for (const QString& url : each) {
            const QByteArray gstUrl = iceUrl(url, user, secret).toUtf8();
            // The STUN server is a single property, so the last one listed wins, while TURN
            // servers add up.
            if (gstUrl.startsWith("stun://")) g_object_set(webrtc, "stun-server", gstUrl.constData(), nullptr);
            else if (!gstUrl.isEmpty()) {
                // The action returns a value, so the emit needs a place to put it even though the
                // result is not read.
                gboolean added = FALSE;
                g_signal_emit_by_name(webrtc, "add-turn-server", gstUrl.constData(), &added);
            }
        }
    }
}

void keepIceToLoopback(GstElement* webrtc) {
    GObject* agent = nullptr;
    g_object_get(webrtc, "ice-agent", &agent, nullptr);
    if (!agent) return;
    gboolean added = FALSE;
    // libnice gathers from every interface only as long as no local address has been named; naming
    // one limits it to that. This has to happen before gathering begins, which is why build() does
    // it.
    g_signal_emit_by_name(agent, "add-local-ip-address", "127.0.0.1", &added);
    gst_object_unref(agent);
}


GstPeer::GstPeer(const MediaOptions& options, const PeerConfig& config) : options_(options), config_(config) {
    ensureGst();
    // Read once, so an output index means the same device for the whole call, restarts included.
    outputs_ = options_.listDevices().outputs;
    // Made outside build(), because a restart must go on writing to the same recording.
    if (!options_.recordTo.isEmpty()) recorder_ = std::make_unique<WavWriter>(options_.recordTo);
    build();
}

// Makes a bare link that has no tracks and is not playing yet, for the constructor and for
// rebuild(). Throws when webrtcbin or the pipeline cannot be made.
void GstPeer::build() {
    pipeline_ = gst_pipeline_new(nullptr);
    webrtc_ = gst_element_factory_make("webrtcbin", nullptr);
    if (!pipeline_ || !webrtc_) {
        if (pipeline_) gst_object_unref(pipeline_);
        // No bin has taken the element, so its reference is still floating and is sunk before
        // being dropped. The pointers are then cleared so that dropLink() has nothing left to
        // stop.
        if (webrtc_) gst_object_unref(gst_object_ref_sink(webrtc_));
        pipeline_ = webrtc_ = nullptr;
        throw std::runtime_error("webrtcbin is missing");
    }
    gst_bin_add(GST_BIN(pipeline_), webrtc_);
    ++links_;
    // Audio and video share one transport, so a call needs one ICE and DTLS setup instead of one
    // for each.
    gst_util_set_object_arg(G_OBJECT(webrtc_), "bundle-policy", "max-bundle");
    if (config_.relayOnly) gst_util_set_object_arg(G_OBJECT(webrtc_), "ice-transport-policy", "relay");
    // A short jitter buffer: the peer's sound is heard soon after it is made.
    g_object_set(webrtc_, "latency", 80u, nullptr);
    applyIceServers(webrtc_, config_.iceServers);
    if (options_.loopbackOnly && options_.loopbackOnly()) keepIceToLoopback(webrtc_);
    // The handlers get a raw this, so dropLink() has to disconnect them before the link or the
    // object goes.
    g_signal_connect(webrtc_, "on-ice-candidate", G_CALLBACK(&GstPeer::onIce), this);
    g_signal_connect(webrtc_, "notify::connection-state", G_CALLBACK(&GstPeer::onState), this);
    g_signal_connect(webrtc_, "pad-added", G_CALLBACK(&GstPeer::onPad), this);
    GstBus* bus = gst_element_get_bus(pipeline_);
    // A sync handler runs on whichever thread posts the message, so no GLib main loop is needed to
    // read the bus.
    gst_bus_set_sync_handler(bus, &GstPeer::onBus, this, nullptr);
    gst_object_unref(bus);
}

// The order matters: the capture lets go of its appsrc elements, the signal and bus handlers are
// removed, and then the pipeline is stopped, or given to a worker to stop when aside is set.
// Fields that describe the link are reset, while local_, sendsAudio_, output_ and remoteUfrag_
// stay for a next link.
void GstPeer::dropLink(bool aside) {
    watch_.cancel();
    if (local_) {
        local_->attachAudio(nullptr);
        if (videoSrc_) local_->attachVideo(nullptr);
    }
    if (webrtc_) g_signal_handlers_disconnect_by_data(webrtc_, this);
    if (pipeline_) {
        GstBus* bus = gst_element_get_bus(pipeline_);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        GstElement* probe = local_ ? local_->echoProbe() : nullptr;
        // Taking the probe out of its bin drops the bin's reference; this extra one keeps it valid
        // until the stop has run, even if the capture is released meanwhile.
        if (probe) gst_object_ref(probe);
        // Captures the pointers by value, since on a worker it may run after pipeline_ has been
        // cleared or points to the next link.
        auto stop = [pipeline = pipeline_, probe] {
            // Reaching the NULL state ends the streaming threads, so nothing flows through the
            // probe when it is removed. The ancestor check covers a link that never got a playing
            // branch and so never took the probe in.
            gst_element_set_state(pipeline, GST_STATE_NULL);
            // The echo canceller's reference belongs to the capture: it outlives this link.
            if (probe && gst_object_has_as_ancestor(GST_OBJECT(probe), GST_OBJECT(pipeline))) {
                if (GstObject* parent = gst_object_get_parent(GST_OBJECT(probe))) {
                    gst_bin_remove(GST_BIN(parent), probe);
                    gst_object_unref(parent);
                }
            }
            if (probe) gst_object_unref(probe);
            gst_object_unref(pipeline);
        };
        // Stopping a link waits for its threads: a restart's old link stops on
        // a worker (its samples still go to this connection's recording and
        // feed until then); the last one stops here.
        std::erase_if(retiring_, [](const QFuture<void>& f) { return f.isFinished(); });
        if (aside) retiring_.push_back(QtConcurrent::run(stop));
        else stop();
    }
    {
        std::lock_guard lock(playMutex_);
        // Both pointers are borrowed from the old link's bin; once cleared, setOutput() just
        // stores the choice until the next playing branch is built.
        playConvert_ = playSink_ = nullptr;
        swapping_ = false;
    }
    pipeline_ = nullptr;
    webrtc_ = nullptr;
    videoSrc_ = nullptr;
    started_ = false;
    negotiated_ = false;
    settingLocal_ = false;
    heldIce_.clear();
    mids_.clear();
    heard_ = 0;
}

void GstPeer::rebuild() {
    // Everything the old link still posts is dropped on arrival.
    ++generation_;
    // Both are read before dropLink(), which clears videoSrc_. Video given up earlier in the call
    // therefore does not come back with a restart.
    const bool audio = sendsAudio_ && local_;
    const bool video = videoSrc_ != nullptr;
    std::shared_ptr<LocalStream> local = local_;
    dropLink(true);
    // Assigned directly and not through changeState(), so the listener is not told of the swap; it
    // hears of the new link's first real change.
    state_ = ConnectionState::fresh;
    build();
    if (!local) return;
    for (const TrackPtr& t : local->tracks()) {
        // A stopped track has nothing more to send, so the new link gets no chain for it.
        if (!t || t->stopped()) continue;
        if ((t->kind() == QLatin1String("audio") && audio) || (t->kind() == QLatin1String("video") && video))
            addTrack(t, local);
    }
}

GstPeer::~GstPeer() {
    close();
}

// Brings work from GStreamer's threads to the UI thread. The generation is noted when posting and
// compared on arrival: a candidate posted under generation 3 is dropped if rebuild() has raised
// the count to 4 by then. The guarded pointer covers the object's own end.
template <class F>
void GstPeer::post(F f) {
    const int generation = generation_.load();
    QPointer<GstPeer> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, generation, f = std::move(f)]() mutable {
            if (!self || self->closed_ || self->generation_ != generation) return;
            f(*self);
        },
        Qt::QueuedConnection);
}

// Each negotiation step calls this, and the first one on a link sets it playing. Tracks added
// earlier wait in the stopped pipeline; those added later are started by sendChain().
void GstPeer::start() {
    if (started_ || closed_) return;
    started_ = true;
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

// Adds an encoding chain and links it to a newly requested webrtcbin pad, which gives the track
// its place in the next description. Returns the chain's appsrc with a reference the caller has to
// drop, or null when the description does not parse.
GstElement* GstPeer::sendChain(const QString& description) {
    GError* error = nullptr;
    GstElement* bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
    if (error) {
        qWarning("call media: %s", error->message);
        g_error_free(error);
        return nullptr;
    }
    gst_bin_add(GST_BIN(pipeline_), bin);
    GstPad* out = gst_element_get_static_pad(bin, "src");
    GstPad* in = gst_element_request_pad_simple(webrtc_, "sink_%u");
    if (out && in) gst_pad_link(out, in);
    if (out) gst_object_unref(out);
    if (in) gst_object_unref(in);
    // An element put into a playing pipeline stays stopped until told otherwise; before start() it
    // simply follows the pipeline.
    if (started_) gst_element_sync_state_with_parent(bin);
    GstElement* src = gst_bin_get_by_name(GST_BIN(bin), "src");
    return src;
}

void GstPeer::addTrack(const TrackPtr& track, const StreamPtr& stream) {
    // Other kinds of stream are ignored, since a LocalStream is what can push samples into the
    // chain's appsrc.
    auto local = std::dynamic_pointer_cast<LocalStream>(stream);
    if (closed_ || !track || !local) return;
    local_ = local;
    if (track->kind() == QLatin1String("audio")) {
        // webrtcbin forms the media line from the caps at the end of the chain, so the payload
        // number there has to equal the payloader's. The 10 ms frames keep the encoder's share of
        // the delay small.
        GstElement* src = sendChain(
            QStringLiteral("appsrc name=src is-live=true do-timestamp=true format=time caps=\"%1\""
                           " ! audioconvert ! opusenc bitrate=32000 frame-size=10"
                           " ! rtpopuspay pt=111 ! capsfilter caps=\"application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000\"")
                .arg(QLatin1String(kRawAudio)));
        if (!src) return;
        local_->attachAudio(src);
        sendsAudio_ = true;
        gst_object_unref(src);
    } else {
        // The queue holds two frames and drops the older one when the encoder lags, so the delay
        // does not grow. A key frame comes at least every 30 frames, one second at 30 fps or two
        // at 15, which bounds how long a damaged picture can last.
        GstElement* src = sendChain(
            QStringLiteral("appsrc name=src is-live=true do-timestamp=true format=time"
                           " caps=\"video/x-raw,format=I420,width=%1,height=%2,framerate=%3/1\""
                           " ! queue leaky=downstream max-size-buffers=2"
                           " ! vp8enc deadline=1 cpu-used=8 threads=2 end-usage=cbr target-bitrate=%4"
                           " keyframe-max-dist=30 lag-in-frames=0 error-resilient=partitions"
                           " ! rtpvp8pay pt=96 picture-id-mode=15-bit"
                           " ! capsfilter caps=\"application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000\"")
                .arg(options_.width)
                .arg(options_.height)
                .arg(options_.fps)
                .arg(options_.videoBitrate));
        if (!src) return;
        local_->attachVideo(src);
        // Serves as the mark that video is being sent; the reference is dropped right below and
        // the pipeline keeps the element.
        videoSrc_ = src;
        gst_object_unref(src);
    }
}

// Makes an offer without applying it: the caller passes it to setLocalDescription(), and gathering
// of candidates begins there. A restart asked for before anything was negotiated is an ordinary
// first offer. Throws when closed or when webrtcbin gives no offer.
QCoro::Task<SessionDescription> GstPeer::createOffer(bool iceRestart) {
    QPointer<GstPeer> self(this);
    if (closed_) throw std::runtime_error("closed");
    // webrtcbin (1.22) ignores the offer's options and keeps its ICE
    // credentials for good: a restart negotiates a fresh link instead (new
    // ICE agent, credentials, ports and DTLS) on this same connection object.
    if (iceRestart && negotiated_) rebuild();
    start();
    auto reply = std::make_shared<Reply>();
    emitWith(webrtc_, "create-offer", static_cast<gpointer>(nullptr), reply);
    StructureOwner got{co_await Await(reply)};
    // The object may have been destroyed during the wait, so self is tested before any member is
    // read.
    if (!self || closed_ || !got.s) throw std::runtime_error("no offer");
    GstWebRTCSessionDescription* d = nullptr;
    if (!gst_structure_get(got.s, "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &d, nullptr) || !d)
        throw std::runtime_error("no offer");
    gchar* text = gst_sdp_message_as_text(d->sdp);
    SessionDescription out{QString::fromUtf8(text), QStringLiteral("offer")};
    g_free(text);
    // The structure handed out a copy of the description, which is freed apart from the reply.
    gst_webrtc_session_description_free(d);
    co_return out;
}

// Needs the remote offer to be set first; without one webrtcbin has nothing to answer, and the
// missing "answer" field ends in a throw.
QCoro::Task<SessionDescription> GstPeer::createAnswer() {
    QPointer<GstPeer> self(this);
    if (closed_) throw std::runtime_error("closed");
    start();
    auto reply = std::make_shared<Reply>();
    emitWith(webrtc_, "create-answer", static_cast<gpointer>(nullptr), reply);
    StructureOwner got{co_await Await(reply)};
    if (!self || closed_ || !got.s) throw std::runtime_error("no answer");
    GstWebRTCSessionDescription* d = nullptr;
    if (!gst_structure_get(got.s, "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &d, nullptr) || !d)
        throw std::runtime_error("no answer");
    gchar* text = gst_sdp_message_as_text(d->sdp);
    SessionDescription out{QString::fromUtf8(text), QStringLiteral("answer")};
    g_free(text);
    gst_webrtc_session_description_free(d);
    co_return out;
}

// The common part of setting either description. Wrong types, unparsable text and texts without
// media are refused before webrtcbin sees them, and each failure is thrown, so a normal return
// means the description was applied.
QCoro::Task<> GstPeer::describe(const char* signal, SessionDescription d) {
    QPointer<GstPeer> self(this);
    if (closed_) throw std::runtime_error("closed");
    GstWebRTCSDPType type;
    if (d.type == QLatin1String("offer")) type = GST_WEBRTC_SDP_TYPE_OFFER;
    else if (d.type == QLatin1String("answer")) type = GST_WEBRTC_SDP_TYPE_ANSWER;
    else throw std::runtime_error("not a description");
    GstSDPMessage* sdp = nullptr;
    const QByteArray text = d.sdp.toUtf8();
    if (gst_sdp_message_new_from_text(text.constData(), &sdp) != GST_SDP_OK || !sdp)
        throw std::runtime_error("not a description");
    // A text can parse and still have no media line, which leaves nothing to negotiate.
    if (gst_sdp_message_medias_len(sdp) == 0) {
        gst_sdp_message_free(sdp);
        throw std::runtime_error("no media");
    }
    start();
    // The description takes over sdp, so from here on only desc is freed; that can follow the emit
    // directly because the signal works on its own copy.
    GstWebRTCSessionDescription* desc = gst_webrtc_session_description_new(type, sdp);
    auto reply = std::make_shared<Reply>();
    emitWith(webrtc_, signal, static_cast<gpointer>(desc), reply);
    gst_webrtc_session_description_free(desc);
    StructureOwner got{co_await Await(reply)};
    if (!self || closed_) throw std::runtime_error("closed");
    // webrtcbin answers success with an empty reply and a refusal with an "error" field, so a null
    // structure is not a failure here.
    if (got.s && gst_structure_has_field(got.s, "error")) throw std::runtime_error("refused");
}

QCoro::Task<> GstPeer::setLocalDescription(SessionDescription d) {
    QPointer<GstPeer> self(this);
    std::vector<QString> mids;
    for (const QString& line : d.sdp.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("a=mid:"))) mids.push_back(line.mid(6).trimmed());
    // Candidates found meanwhile wait: the description leaves first, so the
    // peer never gets candidates of a link it does not know yet.
    settingLocal_ = true;
    const int generation = generation_.load();
    std::exception_ptr failed;
    try {
        co_await describe("set-local-description", std::move(d));
    } catch (...) {
        // Kept for later, since settingLocal_ has to be cleared first; otherwise candidates would
        // be held back for good.
        failed = std::current_exception();
    }
    // A rebuild or close during the wait has already reset these fields, perhaps for a newer link,
    // so a late finish must not touch them.
    if (!self || generation_ != generation) {
        if (failed) std::rethrow_exception(failed);
        co_return;
    }
    settingLocal_ = false;
    if (!failed) {
        mids_ = std::move(mids);
        negotiated_ = true;
    }
    // Posted and not called directly, so the awaiting caller gets to send the description before
    // the held candidates go out.
    if (!heldIce_.empty())
        post([](GstPeer& peer) {
            for (auto& [text, mline] : std::exchange(peer.heldIce_, {})) peer.giveIce(text, mline);
        });
    if (failed) std::rethrow_exception(failed);
}

QCoro::Task<> GstPeer::setRemoteDescription(SessionDescription d) {
    // An offer with new ICE credentials restarts ICE: this side follows with
    // a fresh link of its own before it answers.
    QString ufrag;
    for (const QString& line : d.sdp.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("a=ice-ufrag:"))) {
            ufrag = line.mid(12).trimmed();
            break;
        }
    // The first offer finds no stored fragment, and a later offer with the same one keeps the
    // link. Only a change, say from "abcd" to "wxyz", on a negotiated link rebuilds it. The new
    // value is then stored, whether it came with an offer or an answer.
    if (d.type == QLatin1String("offer") && !closed_ && negotiated_ && !remoteUfrag_.isEmpty() && !ufrag.isEmpty() &&
        ufrag != remoteUfrag_)
        rebuild();
    if (!ufrag.isEmpty()) remoteUfrag_ = ufrag;
    co_await describe("set-remote-description", std::move(d));
}

QCoro::Task<bool> GstPeer::addIceCandidate(IceCandidate c) {
    // True means the candidate was handed to webrtcbin, not that it proved usable. Both
    // "a=candidate:..." and "candidate:..." are taken. An empty text, one over 1024 characters or
    // a line index outside 0 to 64 gives false.
    QString text = c.candidate.trimmed();
    if (text.startsWith(QLatin1String("a="))) text.remove(0, 2);
    if (closed_ || !text.startsWith(QLatin1String("candidate:")) || text.size() > 1024 || c.sdpMLineIndex < 0 ||
        c.sdpMLineIndex > 64)
        co_return false;
    g_signal_emit_by_name(webrtc_, "add-ice-candidate", guint(c.sdpMLineIndex), text.toUtf8().constData());
    co_return true;
}

// The encoding chain stays in the pipeline without input, so the other side needs no new
// description.
void GstPeer::dropVideoSenders() {
    if (local_ && videoSrc_) local_->attachVideo(nullptr);
    videoSrc_ = nullptr;
}

QCoro::Task<RtcStats> GstPeer::stats() {
    QPointer<GstPeer> self(this);
    RtcStats out;
    if (closed_) co_return out;
    auto reply = std::make_shared<Reply>();
    emitWith(webrtc_, "get-stats", static_cast<gpointer>(nullptr), reply);
    StructureOwner got{co_await Await(reply)};
    if (!self || !got.s) co_return out;
    // The level comes from our own playing branch, not from webrtcbin's report.
    out.peerLevel = self->level_.load();
    // Bytes add up over the streams: 1000 for audio and 5000 for video give 6000. The round trip
    // is the last one reported, turned from seconds into milliseconds, so 0.045 becomes 45.
    // Returning TRUE keeps the walk going past entries that do not matter here.
    gst_structure_foreach(
        got.s,
        [](GQuark, const GValue* value, gpointer p) -> gboolean {
            auto* o = static_cast<RtcStats*>(p);
            if (!GST_VALUE_HOLDS_STRUCTURE(value)) return TRUE;
            const GstStructure* s = gst_value_get_structure(value);
            GstWebRTCStatsType type;
            if (!gst_structure_get(s, "type", GST_TYPE_WEBRTC_STATS_TYPE, &type, nullptr)) return TRUE;
            guint64 bytes = 0;
            if (type == GST_WEBRTC_STATS_OUTBOUND_RTP && gst_structure_get_uint64(s, "bytes-sent", &bytes))
                o->bytesSent += qint64(bytes);
            if (type == GST_WEBRTC_STATS_INBOUND_RTP && gst_structure_get_uint64(s, "bytes-received", &bytes))
                o->bytesReceived += qint64(bytes);
            double rtt = 0;
            if (type == GST_WEBRTC_STATS_REMOTE_INBOUND_RTP && gst_structure_get_double(s, "round-trip-time", &rtt))
                o->roundTripMs = rtt * 1000;
            return TRUE;
        },
        &out);
    co_return out;
}

void GstPeer::close() {
    // The exchange lets the first call through and turns later ones, such as the destructor's,
    // into no-ops.
    if (closed_.exchange(true)) return;
    ++generation_;
    state_ = ConnectionState::closed;
    dropLink();
    // Links still stopping on workers may deliver samples to recorder_ and remoteFeed_ through a
    // raw this, so they must be finished before the recording is closed and the members go.
    for (QFuture<void>& f : std::exchange(retiring_, {})) f.waitForFinished();
    if (recorder_) recorder_->close();
    local_.reset();
}

void GstPeer::giveIce(const QString& text, guint mline) {
    if (settingLocal_) {
        heldIce_.emplace_back(text, mline);
        return;
    }
    const QString mid = mline < mids_.size() ? mids_[mline] : QString::number(mline);
    if (onIceCandidate) onIceCandidate(IceCandidate{text, mid, int(mline)});
}

// Repeats are swallowed, so the listener hears each change once. The state is stored before the
// callback, which may already read it.
void GstPeer::changeState(ConnectionState state) {
    if (state == state_) return;
    state_ = state;
    if (onConnectionState) onConnectionState(state);
}

void GstPeer::onLinkState(ConnectionState state) {
    if (state == ConnectionState::connected && !watch_.isActive()) {
        // ICE keeps a dead path "connected" (no consent checks here): the
        // peer's packets tell instead. Their steady flow (sound every 10 ms,
        // control packets) stopping for long is a lost path.
        lastHeard_ = heard_.load();
        quietSince_ = Clock::I().nowMs();
        // Started once per link: a second "connected" finds the timer active and does not reset
        // the quiet time.
        watch_ = Clock::I().periodic(kWatchMs, this, [this] { watch(); });
    }
    changeState(state);
}

void GstPeer::watch() {
    // Packets are counted on the streaming threads; what matters here is whether the count has
    // moved since the last tick, not by how much.
    const qint64 heard = heard_.load();
    const qint64 now = Clock::I().nowMs();
    if (heard != lastHeard_) {
        lastHeard_ = heard;
        quietSince_ = now;
        // The path came back by itself.
        if (state_ == ConnectionState::disconnected || state_ == ConnectionState::failed)
            changeState(ConnectionState::connected);
        return;
    }
    const qint64 quiet = now - quietSince_;
    // The failed limit is tested first, so a tick that comes late enough goes straight to failed.
    // Disconnected is entered from connected alone, so a failed path does not turn back into a
    // disconnected one while the quiet lasts.
    if (quiet >= kFailedAfterMs && state_ != ConnectionState::failed) changeState(ConnectionState::failed);
    else if (quiet >= kDisconnectedAfterMs && state_ == ConnectionState::connected)
        changeState(ConnectionState::disconnected);
}

// ---- webrtcbin's threads ----

void GstPeer::onIce(GstElement*, guint mline, gchar* candidate, gpointer p) {
    auto* self = static_cast<GstPeer*>(p);
    // Copied now, because the candidate's text belongs to the emitter and may be gone when the
    // posted call runs.
    const QString text = QString::fromUtf8(candidate);
    self->post([text, mline](GstPeer& peer) { peer.giveIce(text, mline); });
}

void GstPeer::onState(GObject* webrtc, GParamSpec*, gpointer p) {
    auto* self = static_cast<GstPeer*>(p);
    GstWebRTCPeerConnectionState s = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    // Read here and not on the UI thread, where this webrtcbin may already have been replaced.
    g_object_get(webrtc, "connection-state", &s, nullptr);
    const ConnectionState state = connectionStateOf(int(s));
    self->post([state](GstPeer& peer) { peer.onLinkState(state); });
}

void GstPeer::onPad(GstElement*, GstPad* pad, gpointer p) {
    auto* self = static_cast<GstPeer*>(p);
    // The sink pads requested by sendChain() raise this signal too; the direction check leaves
    // them out.
    if (self->closed_ || GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    // A pad has no current caps until its first caps event; the query then tells what it could
    // carry.
    if (!caps) caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure* s = caps && !gst_caps_is_empty(caps) ? gst_caps_get_structure(caps, 0) : nullptr;
    QString media = QString::fromUtf8(s ? gst_structure_get_string(s, "media") : nullptr);
    const QString codec = QString::fromUtf8(s ? gst_structure_get_string(s, "encoding-name") : nullptr).toUpper();
    if (caps) gst_caps_unref(caps);
    // The caps may not tell the kind yet: the codec or the pad's transceiver does.
    if (media.isEmpty() && !codec.isEmpty()) media = codec == QLatin1String("VP8") ? QStringLiteral("video") : QStringLiteral("audio");
    if (media.isEmpty()) {
        GstWebRTCRTPTransceiver* transceiver = nullptr;
        g_object_get(pad, "transceiver", &transceiver, nullptr);
        if (transceiver) {
            GstWebRTCKind kind = GST_WEBRTC_KIND_UNKNOWN;
            g_object_get(transceiver, "kind", &kind, nullptr);
            if (kind == GST_WEBRTC_KIND_AUDIO) media = QStringLiteral("audio");
            if (kind == GST_WEBRTC_KIND_VIDEO) media = QStringLiteral("video");
            gst_object_unref(transceiver);
        }
    }
    if (media.isEmpty()) qWarning("call media: a track of unknown kind is left out");
    // Counts incoming buffers as the sign of life that watch() looks for. It is in place before
    // the branch is linked, so the first packet counts as well.
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo*, gpointer p) {
            ++static_cast<GstPeer*>(p)->heard_;
            return GST_PAD_PROBE_OK;
        },
        self, nullptr);
    if (media == QLatin1String("audio")) self->playAudio(pad);
    else if (media == QLatin1String("video")) self->showVideo(pad);
    else return;
    self->post([media](GstPeer& peer) {
        // After a restart the same remote stream gets new pads, so a kind it already has is not
        // added again, though the listener is still told.
        if (!peer.remote_->has(media)) peer.remote_->add(media);
        if (peer.onTrack) peer.onTrack(peer.remote_);
    });
}

// Decodes the peer's sound, measures it and splits it at a tee into an optional recording and the
// player. The bin is completed before it is linked to the pad, so no sample meets a half-built
// branch. The level element reports every 20,000,000 ns, which is 50 times a second.
void GstPeer::playAudio(GstPad* pad) {
    QString description = QStringLiteral(
                              "rtpopusdepay name=in ! opusdec plc=true ! audioconvert ! audioresample ! %1"
                              " ! level interval=20000000 post-messages=true ! tee name=t")
                              .arg(QLatin1String(kRawAudio));
    // Leaky queues: a branch that falls behind drops its own samples and never
    // holds up the other (the recording keeps going whatever the player does).
    // Without devices nothing paces the sound but the jitter buffer itself.
    if (recorder_)
        description += QStringLiteral(" t. ! queue leaky=downstream ! appsink name=heard sync=false emit-signals=true");
    // Test sources without outputs end in a fakesink, so the level and the recording work on a
    // machine without sound.
    const bool plays = !options_.testSources || !outputs_.empty();
    description += plays ? QStringLiteral(" t. ! queue name=play leaky=downstream")
                         : QStringLiteral(" t. ! queue leaky=downstream ! fakesink sync=false async=false");
    GError* error = nullptr;
    // Automatic ghost pads are off because two ends are loose: the play queue's output, which is
    // linked to the speaker, and the depayloader's input, which gets its ghost pad by hand below.
    GstElement* bin = gst_parse_bin_from_description(description.toUtf8().constData(), FALSE, &error);
    if (error) {
        qWarning("call media: %s", error->message);
        g_error_free(error);
        return;
    }
    if (plays) {
        // The echo canceller hears what we play just before the speaker does.
        GstElement* queue = gst_bin_get_by_name(GST_BIN(bin), "play");
        GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
        // Held from reading output_ until the pointers are stored, so a setOutput() at the same
        // moment either comes first and is used, or finds the elements to swap.
        std::lock_guard lock(playMutex_);
        GstElement* speaker = makeOutput(output_);
        // An element can sit in one bin only; while an older link still has the probe, this branch
        // plays without it.
        GstElement* probe = local_ && local_->echoProbe() && !GST_OBJECT_PARENT(local_->echoProbe()) ? local_->echoProbe() : nullptr;
        if (probe) gst_bin_add(GST_BIN(bin), probe);
        if (convert && speaker) {
            gst_bin_add_many(GST_BIN(bin), convert, speaker, nullptr);
            if (probe) gst_element_link_many(queue, probe, convert, speaker, nullptr);
            else gst_element_link_many(queue, convert, speaker, nullptr);
            playConvert_ = convert;
            playSink_ = speaker;
        }
        if (queue) gst_object_unref(queue);
    }
    if (recorder_) {
        GstElement* heard = gst_bin_get_by_name(GST_BIN(bin), "heard");
        g_signal_connect(heard, "new-sample", G_CALLBACK(&GstPeer::onHeard), this);
        gst_object_unref(heard);
    }
    GstElement* in = gst_bin_get_by_name(GST_BIN(bin), "in");
    GstPad* sink = gst_element_get_static_pad(in, "sink");
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", sink));
    gst_object_unref(sink);
    gst_object_unref(in);
    gst_bin_add(GST_BIN(pipeline_), bin);
    // Started before the pad is linked, since a stopped element would refuse the first buffers.
    gst_element_sync_state_with_parent(bin);
    GstPad* binSink = gst_element_get_static_pad(bin, "sink");
    gst_pad_link(pad, binSink);
    gst_object_unref(binSink);
}

GstElement* GstPeer::makeOutput(int index) const {
    // Two listed outputs or more (or test outputs) are switched between;
    // otherwise the system's default output plays.
    GstElement* sink = nullptr;
    if (outputs_.size() >= 2 || (options_.testSources && !outputs_.empty())) {
        // The index is clamped, so asking for the second of a single test output gives the first:
        // 1 limited to the range 0 to 0 is 0. The result can be null, which both callers check.
        const MediaDevice& device = outputs_[size_t(std::clamp(index, 0, int(outputs_.size()) - 1))];
        sink = device.make ? device.make() : nullptr;
    } else {
        sink = gst_element_factory_make("autoaudiosink", nullptr);
    }
    // Added to a running pipeline: it must not hold the pipeline back to preroll.
    if (sink && g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "async"))
        g_object_set(sink, "async", FALSE, nullptr);
    return sink;
}

void GstPeer::setOutput(int index) {
    std::lock_guard lock(playMutex_);
    if (index == output_) return;
    output_ = index;
    // The choice is already stored, so returning here loses nothing: playAudio() or a pending swap
    // reads output_ when it makes its sink. One probe at a time is enough, and the newest choice
    // wins.
    if (!playConvert_ || outputs_.size() < 2 || swapping_) return;
    // Swapped between two samples, on the streaming thread.
    swapping_ = true;
    GstPad* out = gst_element_get_static_pad(playConvert_, "src");
    // The blocking probe holds back the data at this pad while it runs, so the old sink can be
    // unlinked without losing its input halfway through a buffer.
    gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_BLOCK_DOWNSTREAM, &GstPeer::onSwapOutput, this, nullptr);
    gst_object_unref(out);
}

GstPadProbeReturn GstPeer::onSwapOutput(GstPad*, GstPadProbeInfo*, gpointer p) {
    auto* self = static_cast<GstPeer*>(p);
    std::lock_guard lock(self->playMutex_);
    self->swapping_ = false;
    GstElement* old = self->playSink_;
    GstObject* bin = old ? gst_object_get_parent(GST_OBJECT(old)) : nullptr;
    // If no new sink can be made, the old one stays linked and goes on playing.
    GstElement* next = bin ? self->makeOutput(self->output_) : nullptr;
    if (next) {
        gst_element_unlink(self->playConvert_, old);
        // Locking keeps the bin from raising the old sink's state again while it is being stopped.
        // Removal then drops the bin's reference, so the sink must not be used afterwards.
        gst_element_set_locked_state(old, TRUE);
        gst_element_set_state(old, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(bin), old);
        gst_bin_add(GST_BIN(bin), next);
        gst_element_link(self->playConvert_, next);
        gst_element_sync_state_with_parent(next);
        self->playSink_ = next;
    }
    if (bin) gst_object_unref(bin);
    // Removing the probe also lifts the block, and the sound goes on into whichever sink is linked
    // now.
    return GST_PAD_PROBE_REMOVE;
}

void GstPeer::showVideo(GstPad* pad) {
    GError* error = nullptr;
    // The appsink keeps one picture and replaces it when a newer one arrives, so a slow reader
    // misses frames instead of falling behind; sync=false delivers each as soon as it is decoded.
    GstElement* bin = gst_parse_bin_from_description(
        "rtpvp8depay ! vp8dec ! videoconvert ! video/x-raw,format=BGRx"
        " ! appsink name=picture sync=false max-buffers=1 drop=true emit-signals=true",
        TRUE, &error);
    if (error) {
        qWarning("call media: %s", error->message);
        g_error_free(error);
        return;
    }
    GstElement* picture = gst_bin_get_by_name(GST_BIN(bin), "picture");
    g_signal_connect(picture, "new-sample", G_CALLBACK(&GstPeer::onPicture), this);
    gst_object_unref(picture);
    gst_bin_add(GST_BIN(pipeline_), bin);
    gst_element_sync_state_with_parent(bin);
    GstPad* binSink = gst_element_get_static_pad(bin, "sink");
    gst_pad_link(pad, binSink);
    gst_object_unref(binSink);
}

GstFlowReturn GstPeer::onHeard(GstElement* sink, gpointer p) {
    auto* self = static_cast<GstPeer*>(p);
    GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    // No sample means the sink is stopping or at its end, which is not an error for the branch.
    if (!sample) return GST_FLOW_OK;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    // The mapped bytes are valid only until the unmap, so they are written in between, on the
    // streaming thread.
    if (buffer && self->recorder_ && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        self->recorder_->write(reinterpret_cast<const char*>(map.data), qsizetype(map.size));
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

GstFlowReturn GstPeer::onPicture(GstElement* sink, gpointer p) {
    auto* self = static_cast<GstPeer*>(p);
    GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    if (!sample) return GST_FLOW_OK;
    // The feed belongs to this object and not to the link, so a renderer listening to it gets the
    // pictures of the new link after a restart.
    self->remoteFeed_->push(imageOf(sample));
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

GstBusSyncReply GstPeer::onBus(GstBus*, GstMessage* message, gpointer p) {
    auto* self = static_cast<GstPeer*>(p);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        // Pipeline errors are logged and nothing more; the listener learns of a lost link through
        // the connection state and watch().
        qWarning("call media: %s: %s", GST_OBJECT_NAME(GST_MESSAGE_SRC(message)), error ? error->message : "?");
        if (error) g_error_free(error);
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT) {
        const GstStructure* s = gst_message_get_structure(message);
        if (s && gst_structure_has_name(s, "level")) {
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            const GValue* rms = gst_structure_get_value(s, "rms");
            const GValueArray* values = rms && G_VALUE_HOLDS_BOXED(rms) ? static_cast<const GValueArray*>(g_value_get_boxed(rms)) : nullptr;
            if (values && values->n_values > 0) {
                const double db = g_value_get_double(g_value_array_get_nth(const_cast<GValueArray*>(values), 0));
                // Turns decibels into a linear level: 0 dB gives 1, -20 dB gives 0.1, and silence
                // at minus infinity gives 0. The sound is mono, so the first value is the whole of
                // it.
                self->level_ = std::clamp(std::pow(10.0, db / 20.0), 0.0, 1.0);
            }
            G_GNUC_END_IGNORE_DEPRECATIONS
        }
    }
    // Dropping keeps messages from piling up on a bus that nobody reads, and it leaves the handler
    // to release the message.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

}  // namespace fenk::rtc::gst
