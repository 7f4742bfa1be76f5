#include "backend/calls/media_relay/relay_call.h"

#include <gst/gst.h>

#include "backend/calls/gcall_book.h"
#include "backend/calls/media_relay/branch_rewrite.h"
#include "backend/calls/media_relay/webrtc_steps.h"

#include <gst/video/video-event.h>

#include <QCoreApplication>

#include <algorithm>

namespace fenk::backend::relay {

struct RelayCall::Track {
    QString key{};
    GstElement* tee = nullptr;
    GstPad* source = nullptr;  // the publisher's webrtcbin pad feeding the tee
    QString encoding{};
    int clockRate = 0;
    QString encodingParams{};
    bool video = false;
};

// One subscriber's branch of a track: tee -> queue -> its webrtcbin. Its
// media section (sink, transceiver, payload type) stays when the track goes
// and is taken by the next track of the same format (idle meanwhile).
struct RelayCall::Sub {
    QString key{}, mid{};
    QString format{};  // encoding, clock rate and parameters the section was made for
    GstElement* tee = nullptr;
    GstPad* teePad = nullptr;
    GstElement* queue = nullptr;
    GstPad* sink = nullptr;  // the subscriber's webrtcbin pad
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    BranchRewrite rewrite{};
};

struct RelayCall::Peer {
    RelayCall* call = nullptr;
    QString uid{};
    GstElement* webrtc = nullptr;
    std::string ufrag{}, role{}, fingerprint{};
    QHash<QString, QString> midKind{};
    std::map<QString, std::unique_ptr<Track>> tracks{};  // by kind
    std::map<QString, std::unique_ptr<Sub>> subs{};      // by track key
    std::vector<std::unique_ptr<Sub>> idle{};            // sections whose track went
    // Sections made but in no offer yet, in the order made (they come last in the next one).
    std::vector<Sub*> unnamed{};
    QStringList kinds{};
    size_t ptsUsed = 0;
    bool closed = false;
    bool described = false;  // its candidates went out in a description
};

namespace {

// Payload types a subscriber's connection gets, one per received track. The
// client sends on 96, 97 and 111, so those stay free in the shared bundle.
std::vector<guint8> payloadTypes() {
    std::vector<guint8> out;
    for (int pt = 98; pt <= 127; ++pt)
        if (pt != 111) out.push_back(guint8(pt));
    for (int pt = 35; pt <= 63; ++pt) out.push_back(guint8(pt));
    // The call's limits count on this many.
    g_assert(out.size() == size_t(GcallBook::kRelayTracksPerMember));
    return out;
}

// Tracks of one format can take turns on one media section.
QString formatOf(const RelayCall::Track& track) {
    return QStringLiteral("%1/%2/%3/%4")
        .arg(track.video ? QLatin1String("video") : QLatin1String("audio"), track.encoding)
        .arg(track.clockRate)
        .arg(track.encodingParams);
}

void releaseSub(RelayCall::Sub& sub) {
    if (sub.teePad) gst_object_unref(sub.teePad);
    if (sub.sink) gst_object_unref(sub.sink);
    if (sub.rewrite.caps) gst_caps_unref(sub.rewrite.caps);
    if (sub.transceiver) gst_object_unref(sub.transceiver);
    sub.teePad = nullptr;
    sub.sink = nullptr;
    sub.rewrite.caps = nullptr;
    sub.transceiver = nullptr;
}

QString midOf(GstPad* pad) {
    GstWebRTCRTPTransceiver* t = nullptr;
    g_object_get(pad, "transceiver", &t, nullptr);
    if (!t) return {};
    gchar* mid = nullptr;
    g_object_get(t, "mid", &mid, nullptr);
    QString out = QString::fromUtf8(mid);
    g_free(mid);
    gst_object_unref(t);
    return out;
}

// Every description names the certificate of the first one (the bundle's
// transport); webrtcbin names a new one for each new media section.
std::string sameCertificate(RelayCall::Peer& peer, const std::string& sdp) {
    if (peer.fingerprint.empty()) peer.fingerprint = fingerprintOf(sdp);
    return peer.fingerprint.empty() ? sdp : withFingerprint(sdp, peer.fingerprint);
}

}  // namespace

RelayCall::RelayCall() {
    ensureGstreamer();
    pipeline_ = gst_pipeline_new(nullptr);
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

RelayCall::~RelayCall() {
    {
        std::lock_guard lock(mutex_);
        alive_.reset();
        for (auto& [uid, peer] : peers_) {
            peer->closed = true;
            g_signal_handlers_disconnect_by_data(peer->webrtc, peer.get());
        }
    }
    // Members' connections first, then the branches and tees between them:
    // the pipeline's own order cannot be trusted, its graph has cycles (A
    // sends to B, B to A), and a branch stopped while its connection still
    // waits to preroll would never stop.
    for (auto& [uid, peer] : peers_) gst_element_set_state(peer->webrtc, GST_STATE_NULL);
    for (auto& [uid, peer] : peers_) {
        for (auto& [key, sub] : peer->subs) gst_element_set_state(sub->queue, GST_STATE_NULL);
        for (auto& [kind, track] : peer->tracks) gst_element_set_state(track->tee, GST_STATE_NULL);
    }
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    for (auto& [uid, peer] : peers_) {
        for (auto& [kind, track] : peer->tracks)
            if (track->source) gst_object_unref(track->source);
        for (auto& [key, sub] : peer->subs) releaseSub(*sub);
        for (auto& sub : peer->idle) releaseSub(*sub);
    }
    gst_object_unref(pipeline_);
}

RelayCall::Peer* RelayCall::makePeer(const QString& uid) {
    auto peer = std::make_unique<Peer>();
    peer->call = this;
    peer->uid = uid;
    peer->webrtc = gst_element_factory_make("webrtcbin", nullptr);
    if (!peer->webrtc) return nullptr;
    gst_util_set_object_arg(G_OBJECT(peer->webrtc), "bundle-policy", "max-bundle");
    // The local back end serves this machine only.
    GObject* agent = nullptr;
    g_object_get(peer->webrtc, "ice-agent", &agent, nullptr);
    if (agent) {
        gboolean added = FALSE;
        g_signal_emit_by_name(agent, "add-local-ip-address", "127.0.0.1", &added);
        gst_object_unref(agent);
    }
    g_signal_connect(peer->webrtc, "pad-added", G_CALLBACK(&RelayCall::onPad), peer.get());
    g_signal_connect(peer->webrtc, "notify::connection-state", G_CALLBACK(&RelayCall::onState), peer.get());
    gst_bin_add(GST_BIN(pipeline_), peer->webrtc);
    gst_element_sync_state_with_parent(peer->webrtc);
    Peer* p = peer.get();
    std::lock_guard lock(mutex_);
    peers_[uid] = std::move(peer);
    return p;
}

RelayCall::Peer* RelayCall::peerOf(const QString& uid, const std::string& ufrag) {
    std::unique_ptr<Peer> old;
    {
        std::lock_guard lock(mutex_);
        auto it = peers_.find(uid);
        if (it != peers_.end()) {
            // Another ICE username: the device made a new connection (a rebuild).
            if (ufrag.empty() || it->second->ufrag.empty() || it->second->ufrag == ufrag) return it->second.get();
            old = std::move(it->second);
            peers_.erase(it);
        }
    }
    if (old) removePeer(std::move(old));
    return makePeer(uid);
}

std::optional<std::string> RelayCall::push(const QString& uid, const std::string& offer,
                                           const std::vector<Published>& tracks) {
    const std::string ufrag = iceUfragOf(offer);
    Peer* peer = peerOf(uid, ufrag);
    if (!peer) return std::nullopt;
    {
        std::lock_guard lock(mutex_);
        for (const Published& t : tracks) {
            if (!t.mid.isEmpty()) peer->midKind.insert(t.mid, t.kind);
            if (!peer->kinds.contains(t.kind)) peer->kinds << t.kind;
        }
    }
    if (!setDescription(peer->webrtc, false, GST_WEBRTC_SDP_TYPE_OFFER, offer)) return std::nullopt;
    auto answer = describeLocal(peer->webrtc, false, !peer->described);
    if (!answer) return std::nullopt;
    peer->described = true;
    if (peer->ufrag.empty()) peer->ufrag = ufrag;
    // Keep the DTLS role of the first exchange whoever offers later.
    if (peer->role.empty()) peer->role = setupOf(*answer);
    else *answer = withSetup(*answer, peer->role);
    return sameCertificate(*peer, *answer);
}

// A new media section in the subscriber's connection for a track.
std::unique_ptr<RelayCall::Sub> RelayCall::newSection(Peer& peer, const Track& track, guint8 pt) {
    auto sub = std::make_unique<Sub>();
    sub->format = formatOf(track);
    sub->rewrite.pt = pt;
    sub->rewrite.ssrc = g_random_int();
    sub->rewrite.video = track.video;
    sub->rewrite.clockRate = track.clockRate;
    GstStructure* st = gst_structure_new(
        "application/x-rtp", "media", G_TYPE_STRING, track.video ? "video" : "audio", "encoding-name", G_TYPE_STRING,
        track.encoding.toUtf8().constData(), "clock-rate", G_TYPE_INT, track.clockRate, "payload", G_TYPE_INT, int(pt),
        "ssrc", G_TYPE_UINT, sub->rewrite.ssrc, nullptr);
    if (!track.encodingParams.isEmpty())
        gst_structure_set(st, "encoding-params", G_TYPE_STRING, track.encodingParams.toUtf8().constData(), nullptr);
    if (track.video) gst_structure_set(st, "rtcp-fb-nack-pli", G_TYPE_BOOLEAN, TRUE, nullptr);
    sub->rewrite.caps = gst_caps_new_full(st, nullptr);
    sub->sink = gst_element_request_pad_simple(peer.webrtc, "sink_%u");
    if (sub->sink) g_object_get(sub->sink, "transceiver", &sub->transceiver, nullptr);
    if (!sub->sink || !sub->transceiver) {
        releaseSub(*sub);
        return nullptr;
    }
    g_object_set(sub->transceiver, "codec-preferences", sub->rewrite.caps, "direction",
                 GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, nullptr);
    return sub;
}

// The branch's queue into its section; joined to the tee once the subscriber has answered (answer()).
bool RelayCall::startBranch(Sub& sub, const Track& track) {
    sub.queue = gst_element_factory_make("queue", nullptr);
    if (!sub.queue) return false;
    // A subscriber that falls behind loses its own packets, never the others'.
    g_object_set(sub.queue, "leaky", 2, "max-size-buffers", 400u, "max-size-bytes", 0u, "max-size-time", guint64(0),
                 nullptr);
    gst_bin_add(GST_BIN(pipeline_), sub.queue);
    GstPad* out = gst_element_get_static_pad(sub.queue, "src");
    installRewrite(out, &sub.rewrite);
    gst_pad_link(out, sub.sink);
    gst_object_unref(out);
    gst_element_sync_state_with_parent(sub.queue);
    sub.tee = track.tee;
    GstPad* in = gst_element_get_static_pad(sub.queue, "sink");
    installAnyCaps(in);
    gst_object_unref(in);
    return true;
}

std::optional<std::string> RelayCall::pull(const QString& uid, const std::vector<std::pair<QString, QString>>& asked,
                                           std::vector<Served>& served) {
    Peer* peer = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto it = peers_.find(uid);
        if (it != peers_.end()) peer = it->second.get();
    }
    if (!peer) peer = makePeer(uid);
    if (!peer) return std::nullopt;
    static const std::vector<guint8> pts = payloadTypes();
    bool offerAgain = false;  // a section to name or to agree
    {
        std::lock_guard lock(mutex_);
        for (const auto& [from, kind] : asked) {
            Served s{from, kind, {}, {}};
            const QString key = from + QLatin1Char('/') + kind;
            auto pub = peers_.find(from);
            const Track* track = nullptr;
            if (pub != peers_.end() && from != uid) {
                auto t = pub->second->tracks.find(kind);
                if (t != pub->second->tracks.end()) track = t->second.get();
            }
            if (from == uid) {
                s.error = QStringLiteral("not_found_track_error");
            } else if (!track) {
                s.error = QStringLiteral("not_ready");
            } else if (auto had = peer->subs.find(key); had != peer->subs.end()) {
                // Offered before but not agreed (the offer or its answer failed): offered again.
                s.mid = had->second->mid;
                if (s.mid.isEmpty() || !had->second->teePad) offerAgain = true;
            } else {
                // A section whose track went is taken first; a new one only when none fits.
                std::unique_ptr<Sub> sub;
                const QString format = formatOf(*track);
                auto spare = std::find_if(peer->idle.begin(), peer->idle.end(),
                                          [&format](const auto& i) { return i->format == format && !i->mid.isEmpty(); });
                if (spare != peer->idle.end()) {
                    sub = std::move(*spare);
                    peer->idle.erase(spare);
                    sub->rewrite.rebase = true;
                } else if (peer->ptsUsed >= pts.size()) {
                    s.error = QStringLiteral("full");
                } else if (!(sub = newSection(*peer, *track, pts[peer->ptsUsed]))) {
                    s.error = QStringLiteral("relay");
                } else {
                    ++peer->ptsUsed;
                }
                if (sub && !startBranch(*sub, *track)) {
                    releaseSub(*sub);
                    sub.reset();
                    s.error = QStringLiteral("relay");
                }
                if (sub) {
                    sub->key = key;
                    if (sub->mid.isEmpty()) peer->unnamed.push_back(sub.get());
                    s.mid = sub->mid;
                    peer->subs[key] = std::move(sub);
                    offerAgain = true;
                }
            }
            served.push_back(s);
        }
    }
    if (!offerAgain) return std::string();
    // A section taken again is offered again too: the answer starts its packets (answer()).
    auto offer = describeLocal(peer->webrtc, true, !peer->described);
    if (offer) peer->described = true;
    const std::vector<std::string> mids = offer ? midsOf(*offer) : std::vector<std::string>();
    std::lock_guard lock(mutex_);
    if (offer && mids.size() >= peer->unnamed.size()) {
        // Every section made comes once, after all made before it: the unnamed ones are last.
        const size_t first = mids.size() - peer->unnamed.size();
        for (size_t i = 0; i < peer->unnamed.size(); ++i) peer->unnamed[i]->mid = QString::fromStdString(mids[first + i]);
        peer->unnamed.clear();
    }
    for (Served& s : served) {
        auto it = peer->subs.find(s.uid + QLatin1Char('/') + s.kind);
        if (it == peer->subs.end() || !s.error.isEmpty()) continue;
        s.mid = it->second->mid;
        // Without an offer nothing new can be agreed: the subscriber asks again.
        if (s.mid.isEmpty() || (!offer && !it->second->teePad)) {
            s.mid.clear();
            s.error = QStringLiteral("relay");
        }
    }
    if (!offer) return std::nullopt;
    return sameCertificate(*peer, peer->role.empty() ? *offer : withSetup(*offer, peer->role));
}

bool RelayCall::answer(const QString& uid, const std::string& sdp) {
    Peer* peer = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto it = peers_.find(uid);
        if (it != peers_.end()) peer = it->second.get();
    }
    if (!peer || !setDescription(peer->webrtc, false, GST_WEBRTC_SDP_TYPE_ANSWER, sdp)) return false;
    if (peer->role.empty()) {
        const std::string theirs = setupOf(sdp);
        peer->role = theirs == "active" ? "passive" : "active";
    }
    {
        // The new sections are agreed: their packets start flowing now.
        std::lock_guard lock(mutex_);
        for (auto& [key, sub] : peer->subs) {
            if (sub->teePad || !sub->tee) continue;
            sub->teePad = gst_element_request_pad_simple(sub->tee, "src_%u");
            GstPad* in = gst_element_get_static_pad(sub->queue, "sink");
            gst_pad_link(sub->teePad, in);
            gst_object_unref(in);
        }
    }
    refreshKeyFrames(uid);
    return true;
}

void RelayCall::refreshKeyFrames(const QString& uid) {
    QStringList keys;
    {
        std::lock_guard lock(mutex_);
        auto it = peers_.find(uid);
        if (it == peers_.end()) return;
        for (const auto& [key, sub] : it->second->subs) keys << key;
    }
    for (const QString& key : keys) askKeyFrame(key);
}

void RelayCall::askKeyFrame(const QString& trackKey) {
    GstPad* source = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto pub = peers_.find(trackKey.section(QLatin1Char('/'), 0, 0));
        if (pub == peers_.end()) return;
        auto t = pub->second->tracks.find(trackKey.section(QLatin1Char('/'), 1));
        if (t == pub->second->tracks.end() || !t->second->video || !t->second->source) return;
        source = GST_PAD(gst_object_ref(t->second->source));
        ++keyFrames_;
    }
    // Upstream to the publisher's connection, which asks its device for one (PLI).
    gst_pad_send_event(source, gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
    gst_object_unref(source);
}

QStringList RelayCall::kindsOf(const QString& uid) const {
    std::lock_guard lock(mutex_);
    auto it = peers_.find(uid);
    return it == peers_.end() ? QStringList() : it->second->kinds;
}

int RelayCall::sectionsOf(const QString& uid) const {
    std::lock_guard lock(mutex_);
    auto it = peers_.find(uid);
    return it == peers_.end() ? 0 : int(it->second->ptsUsed);
}

QStringList RelayCall::participants() const {
    std::lock_guard lock(mutex_);
    QStringList out;
    for (const auto& [uid, peer] : peers_) out << uid;
    return out;
}

void RelayCall::drop(const QString& uid) {
    std::unique_ptr<Peer> peer;
    {
        std::lock_guard lock(mutex_);
        auto it = peers_.find(uid);
        if (it == peers_.end()) return;
        peer = std::move(it->second);
        peers_.erase(it);
    }
    removePeer(std::move(peer));
}

void RelayCall::unlinkSub(Sub& sub) {
    if (sub.teePad) {
        GstPad* in = gst_element_get_static_pad(sub.queue, "sink");
        gst_pad_unlink(sub.teePad, in);
        gst_object_unref(in);
        gst_element_release_request_pad(sub.tee, sub.teePad);
        gst_object_unref(sub.teePad);
        sub.teePad = nullptr;
    }
}

void RelayCall::removePeer(std::unique_ptr<Peer> peer) {
    std::vector<GstElement*> gone;
    std::vector<std::unique_ptr<Sub>> own;
    {
        std::lock_guard lock(mutex_);
        peer->closed = true;
        g_signal_handlers_disconnect_by_data(peer->webrtc, peer.get());
        const QString prefix = peer->uid + QLatin1Char('/');
        // Others' branches of its tracks stop; their sections wait for the next track.
        for (auto& [uid, other] : peers_)
            for (auto it = other->subs.begin(); it != other->subs.end();) {
                if (!it->first.startsWith(prefix)) {
                    ++it;
                    continue;
                }
                Sub& sub = *it->second;
                unlinkSub(sub);
                gone.push_back(sub.queue);
                sub.queue = nullptr;
                sub.tee = nullptr;
                sub.key.clear();
                other->idle.push_back(std::move(it->second));
                it = other->subs.erase(it);
            }
        // Its own branches go with its connection.
        for (auto& [key, sub] : peer->subs) {
            unlinkSub(*sub);
            gone.push_back(sub->queue);
            own.push_back(std::move(sub));
        }
        peer->subs.clear();
        for (auto& sub : peer->idle) own.push_back(std::move(sub));
        peer->idle.clear();
        // Its connection first (see ~RelayCall), then the branches and tees.
        gone.insert(gone.begin(), peer->webrtc);
        for (auto& [kind, track] : peer->tracks) {
            gone.push_back(track->tee);
            if (track->source) gst_object_unref(track->source);
        }
    }
    // Outside the lock: stopping an element waits for its streaming thread.
    for (GstElement* e : gone) {
        gst_element_set_state(e, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(pipeline_), e);
    }
    for (auto& sub : own) releaseSub(*sub);
}

// webrtcbin's thread: the participant's connection changed state. The key
// frames asked when it answered may have gone out before its path was up (a
// first connection takes a while) and been lost with the packets before
// them: once it is up, each picture it receives is asked for one again, or
// it would wait for the next periodic one.
void RelayCall::onState(GstElement* webrtc, void*, void* p) {
    auto* peer = static_cast<Peer*>(p);
    GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(webrtc, "connection-state", &state, nullptr);
    if (state != GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED) return;
    RelayCall* call = peer->call;
    QString uid;
    std::weak_ptr<bool> alive;
    // home is set before the first connection and never changes.
    {
        std::lock_guard lock(call->mutex_);
        if (peer->closed) return;
        uid = peer->uid;
        alive = call->alive_;
    }
    QMetaObject::invokeMethod(
        call->home ? call->home : QCoreApplication::instance(),
        [alive, call, uid] {
            if (alive.lock()) call->refreshKeyFrames(uid);
        },
        Qt::QueuedConnection);
}

// A streaming thread: a track of the participant arrived.
void RelayCall::onPad(GstElement*, GstPad* pad, void* p) {
    auto* peer = static_cast<Peer*>(p);
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    const QString mid = midOf(pad);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps) caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure* s = caps && !gst_caps_is_empty(caps) ? gst_caps_get_structure(caps, 0) : nullptr;
    const QString media = QString::fromUtf8(s ? gst_structure_get_string(s, "media") : nullptr);
    QString encoding = QString::fromUtf8(s ? gst_structure_get_string(s, "encoding-name") : nullptr).toUpper();
    const QString params = QString::fromUtf8(s ? gst_structure_get_string(s, "encoding-params") : nullptr);
    int clockRate = 0;
    if (s) gst_structure_get_int(s, "clock-rate", &clockRate);
    if (caps) gst_caps_unref(caps);
    RelayCall* call = peer->call;
    std::lock_guard lock(call->mutex_);
    if (peer->closed) return;
    QString kind = peer->midKind.value(mid);
    if (kind.isEmpty()) kind = media == QLatin1String("audio") ? QStringLiteral("audio") : QStringLiteral("video");
    const bool video = kind != QLatin1String("audio");
    if (encoding.isEmpty()) encoding = video ? QStringLiteral("VP8") : QStringLiteral("OPUS");
    if (clockRate <= 0) clockRate = video ? 90000 : 48000;
    auto& slot = peer->tracks[kind];
    if (slot) {
        // The device published this kind again (a new sender): the same tee
        // and its subscribers take the new one.
        GstPad* in = gst_element_get_static_pad(slot->tee, "sink");
        if (slot->source) {
            gst_pad_unlink(slot->source, in);
            gst_object_unref(slot->source);
        }
        slot->source = GST_PAD(gst_object_ref(pad));
        // Its numbering starts anew: each branch joins it to what it sent.
        for (auto& [uid, other] : call->peers_)
            if (auto sub = other->subs.find(slot->key); sub != other->subs.end()) sub->second->rewrite.rebase = true;
        gst_pad_link(pad, in);
        gst_object_unref(in);
        return;
    }
    auto track = std::make_unique<Track>();
    track->key = peer->uid + QLatin1Char('/') + kind;
    track->video = video;
    track->encoding = encoding;
    track->clockRate = clockRate;
    track->encodingParams = params.isEmpty() && !video ? QStringLiteral("2") : params;
    track->tee = gst_element_factory_make("tee", nullptr);
    g_object_set(track->tee, "allow-not-linked", TRUE, nullptr);
    gst_bin_add(GST_BIN(call->pipeline_), track->tee);
    gst_element_sync_state_with_parent(track->tee);
    GstPad* in = gst_element_get_static_pad(track->tee, "sink");
    gst_pad_link(pad, in);
    gst_object_unref(in);
    track->source = GST_PAD(gst_object_ref(pad));
    slot = std::move(track);
}

}  // namespace fenk::backend::relay
