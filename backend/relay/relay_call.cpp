/*
 * Forwards RTP between the members of a call, with one webrtcbin per member in a shared GStreamer
 * pipeline. push() answers a member's offer; the pads that follow reach onPad(), which gives each
 * published kind a tee. pull() builds a queue branch towards the subscriber's webrtcbin and
 * returns an offer, and answer() joins the waiting branches to their tees. mutex_ guards members,
 * tracks and branches, because onPad() runs on a streaming thread. Negotiating and stopping
 * elements are done with the lock released, as both can wait for such threads.
 */
#include "backend/relay/relay_call.h"

#include <gst/gst.h>

#include "backend/program/gcall_book.h"
#include "backend/relay/webrtc_steps.h"

#include <gst/rtp/gstrtpbuffer.h>
#include <gst/video/video-event.h>

namespace fenk::backend::relay {

// One kind published by one member. The tee stays as long as the member does, while source is
// swapped when the device publishes the kind again. The key is "uid/kind", the same one
// subscribers file their branch under.
struct RelayCall::Track {
    QString key{};
    GstElement* tee = nullptr;
    GstPad* source = nullptr;  // the publisher's webrtcbin pad feeding the tee
    QString encoding{};
    int clockRate = 0;
    QString encodingParams{};
    bool video = false;
};

// One subscriber's branch of a track: tee -> queue -> its webrtcbin.
struct RelayCall::Sub {
    QString key{}, mid{};
    GstElement* tee = nullptr;
    // Null until answer() joins the branch to the tee, which is how a waiting branch is told from
    // a flowing one.
    GstPad* teePad = nullptr;
    GstElement* queue = nullptr;
    GstPad* sink = nullptr;  // the subscriber's webrtcbin pad
    // A reference of its own, read by rewrite() on a streaming thread, so it may be released only
    // after the queue has stopped.
    GstCaps* caps = nullptr;
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    guint8 pt = 0;
    guint32 ssrc = 0;
};

// Lives behind a unique_ptr so that its address stays the same when ownership moves: onPad() gets
// it as a raw pointer.
struct RelayCall::Peer {
    RelayCall* call = nullptr;
    QString uid{};
    GstElement* webrtc = nullptr;
    // ufrag tells a rebuilt connection from a renegotiation; role and fingerprint are kept from
    // the first exchange and written into later descriptions.
    std::string ufrag{}, role{}, fingerprint{};
    QHash<QString, QString> midKind{};
    std::map<QString, std::unique_ptr<Track>> tracks{};  // by kind
    std::map<QString, std::unique_ptr<Sub>> subs{};      // by track key
    QStringList kinds{};
    // Only grows, so a payload type is not given to a second track on the same connection.
    size_t ptsUsed = 0;
    // Set under the lock before teardown, so an onPad() call that was waiting for the lock returns
    // without touching the pipeline.
    bool closed = false;
    bool described = false;  // its candidates went out in a description
};

namespace {

// Payload types a subscriber's connection gets, one per received track. The
// client sends on 96, 97 and 111, so those stay free in the shared bundle.
std::vector<guint8> payloadTypes() {
    std::vector<guint8> out;
    // 98 to 127 without 111 gives 29 numbers and 35 to 63 gives another 29, so 58 tracks fit on
    // one connection.
    for (int pt = 98; pt <= 127; ++pt)
        if (pt != 111) out.push_back(guint8(pt));
    for (int pt = 35; pt <= 63; ++pt) out.push_back(guint8(pt));
    // The call's limits count on this many.
    g_assert(out.size() == size_t(GcallBook::kRelayTracksPerMember));
    return out;
}

// The buffer must already be writable. If it cannot be mapped as RTP it passes on unchanged.
void rewriteBuffer(GstBuffer* buffer, const RelayCall::Sub& sub) {
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (!gst_rtp_buffer_map(buffer, GST_MAP_WRITE, &rtp)) return;
    gst_rtp_buffer_set_payload_type(&rtp, sub.pt);
    gst_rtp_buffer_set_ssrc(&rtp, sub.ssrc);
    gst_rtp_buffer_unmap(&rtp);
}

// The branch hands the subscriber's connection its own payload type, SSRC
// and caps; the packets are otherwise the publisher's.
GstPadProbeReturn rewrite(GstPad*, GstPadProbeInfo* info, gpointer data) {
    const auto* sub = static_cast<const RelayCall::Sub*>(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
        // The tee hands the same buffer to its branches, so writing in place would change other
        // subscribers' packets. The call may return a copy, which is why the result goes back into
        // the probe info.
        GstBuffer* b = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
        rewriteBuffer(b, *sub);
        GST_PAD_PROBE_INFO_DATA(info) = b;
    } else if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
        GstBufferList* list = gst_buffer_list_make_writable(GST_PAD_PROBE_INFO_BUFFER_LIST(info));
        gst_buffer_list_foreach(
            list,
            [](GstBuffer** b, guint, gpointer s) -> gboolean {
                *b = gst_buffer_make_writable(*b);
                rewriteBuffer(*b, *static_cast<const RelayCall::Sub*>(s));
                return TRUE;
            },
            const_cast<RelayCall::Sub*>(sub));
        GST_PAD_PROBE_INFO_DATA(info) = list;
    } else if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent* e = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(e) == GST_EVENT_CAPS) {
            // The probe info owns the event, so the old one is released here and the new one takes
            // its place. Other events pass untouched.
            gst_event_unref(e);
            GST_PAD_PROBE_INFO_DATA(info) = gst_event_new_caps(sub->caps);
        }
    }
    return GST_PAD_PROBE_OK;
}

// Each branch hands its subscriber caps of its own (see rewrite), so it takes
// whatever the tee carries: caps questions stop here instead of intersecting
// the payload types of every subscriber (which leaves nothing in common).
GstPadProbeReturn anyCaps(GstPad*, GstPadProbeInfo* info, gpointer) {
    GstQuery* q = GST_PAD_PROBE_INFO_QUERY(info);
    if (GST_QUERY_TYPE(q) == GST_QUERY_CAPS) {
        GstCaps* filter = nullptr;
        gst_query_parse_caps(q, &filter);
        // Returning the filter itself says that whatever was asked for is accepted; without a
        // filter the answer is any caps.
        GstCaps* result = filter ? gst_caps_ref(filter) : gst_caps_new_any();
        gst_query_set_caps_result(q, result);
        gst_caps_unref(result);
        // Handled means the answer is already in the query, so it does not travel on to the
        // subscriber's connection.
        return GST_PAD_PROBE_HANDLED;
    }
    if (GST_QUERY_TYPE(q) == GST_QUERY_ACCEPT_CAPS) {
        gst_query_set_accept_caps_result(q, TRUE);
        return GST_PAD_PROBE_HANDLED;
    }
    return GST_PAD_PROBE_OK;
}

QString midOf(GstPad* pad) {
    GstWebRTCRTPTransceiver* t = nullptr;
    g_object_get(pad, "transceiver", &t, nullptr);
    // An empty result means no transceiver or no mid yet; onPad() then falls back to the media
    // type.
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
    // Remembers the first fingerprint seen. A description without one, arriving before that, goes
    // out as it is.
    if (peer.fingerprint.empty()) peer.fingerprint = fingerprintOf(sdp);
    return peer.fingerprint.empty() ? sdp : withFingerprint(sdp, peer.fingerprint);
}

}  // namespace

RelayCall::RelayCall() {
    ensureGstreamer();
    pipeline_ = gst_pipeline_new(nullptr);
    // Started while still empty; elements added later catch up through
    // gst_element_sync_state_with_parent().
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

RelayCall::~RelayCall() {
    {
        // Marks the members closed and disconnects their signals, then lets go of the lock before
        // anything is stopped: a streaming thread waiting in onPad() could otherwise never finish.
        std::lock_guard lock(mutex_);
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
        for (auto& [key, sub] : peer->subs) {
            if (sub->teePad) gst_object_unref(sub->teePad);
            if (sub->sink) gst_object_unref(sub->sink);
        }
    }
    for (auto& [uid, peer] : peers_)
        for (auto& [key, sub] : peer->subs) {
            // Released only now that the pipeline has stopped, because the rewrite() probe reads
            // these caps for as long as packets flow.
            if (sub->caps) gst_caps_unref(sub->caps);
            if (sub->transceiver) gst_object_unref(sub->transceiver);
        }
    // The pipeline owns the elements added to it, so this also frees the connections, queues and
    // tees.
    gst_object_unref(pipeline_);
}

// Takes mutex_ itself, so callers must not hold it. Returns null when webrtcbin cannot be created,
// for example because its plugin is not installed.
RelayCall::Peer* RelayCall::makePeer(const QString& uid) {
    auto peer = std::make_unique<Peer>();
    peer->call = this;
    peer->uid = uid;
    peer->webrtc = gst_element_factory_make("webrtcbin", nullptr);
    if (!peer->webrtc) return nullptr;
    // Puts all media sections on one transport, which is why payload types must differ between the
    // tracks of a connection.
    gst_util_set_object_arg(G_OBJECT(peer->webrtc), "bundle-policy", "max-bundle");
    // The local back end serves this machine only.
    GObject* agent = nullptr;
    g_object_get(peer->webrtc, "ice-agent", &agent, nullptr);
    if (agent) {
        gboolean added = FALSE;
        g_signal_emit_by_name(agent, "add-local-ip-address", "127.0.0.1", &added);
        gst_object_unref(agent);
    }
    // Connected before the element joins the running pipeline, so no pad can appear unnoticed.
    g_signal_connect(peer->webrtc, "pad-added", G_CALLBACK(&RelayCall::onPad), peer.get());
    gst_bin_add(GST_BIN(pipeline_), peer->webrtc);
    gst_element_sync_state_with_parent(peer->webrtc);
    Peer* p = peer.get();
    std::lock_guard lock(mutex_);
    peers_[uid] = std::move(peer);
    return p;
}

// Finds the member's connection, or replaces it when the offer comes from a new one. Replacing
// also removes other members' branches of the old tracks, so they have to pull those again.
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
    // Done after the lock is released, since removePeer() takes it again and waits for streaming
    // threads.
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
        // Recorded before the offer is applied: pads can arrive soon after, and onPad() looks up
        // the kind by mid.
        for (const Published& t : tracks) {
            if (!t.mid.isEmpty()) peer->midKind.insert(t.mid, t.kind);
            if (!peer->kinds.contains(t.kind)) peer->kinds << t.kind;
        }
    }
    if (!setDescription(peer->webrtc, false, GST_WEBRTC_SDP_TYPE_OFFER, offer)) return std::nullopt;
    auto answer = describeLocal(peer->webrtc, false, !peer->described);
    if (!answer) return std::nullopt;
    // Set only after success, so that a failed first attempt is followed by another first
    // description.
    peer->described = true;
    // Fills in the name for a connection that pull() made, or for a new one. Until then peerOf()
    // treats any offer as belonging to it.
    if (peer->ufrag.empty()) peer->ufrag = ufrag;
    // Keep the DTLS role of the first exchange whoever offers later.
    if (peer->role.empty()) peer->role = setupOf(*answer);
    else *answer = withSetup(*answer, peer->role);
    return sameCertificate(*peer, *answer);
}

// Adds one entry to served per asked track, in the same order, with a mid or an error. An empty
// string means there is nothing new to negotiate; nullopt means no connection or no offer could be
// made.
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
    std::vector<Sub*> added;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [from, kind] : asked) {
            Served s{from, kind, {}, {}};
            // For example "u1/video". askKeyFrame() and removePeer() take this key apart again, so
            // the uid must not contain a slash.
            const QString key = from + QLatin1Char('/') + kind;
            auto pub = peers_.find(from);
            const Track* track = nullptr;
            if (pub != peers_.end() && from != uid) {
                auto t = pub->second->tracks.find(kind);
                if (t != pub->second->tracks.end()) track = t->second.get();
            }
            // A track counts as ready once onPad() has seen its media arrive; being announced in
            // push() is not enough.
            if (from == uid) s.error = QStringLiteral("not_found_track_error");
            else if (!track) s.error = QStringLiteral("not_ready");
            else if (auto had = peer->subs.find(key); had != peer->subs.end()) {
                // Already subscribed: the existing section is named again and no second branch is
                // built. An empty mid here means the branch has not been given a section.
                s.mid = had->second->mid;
                if (s.mid.isEmpty()) s.error = QStringLiteral("relay");
            }
            else if (peer->ptsUsed >= pts.size()) s.error = QStringLiteral("full");
            else {
                auto sub = std::make_unique<Sub>();
                sub->key = key;
                // The first branch gets 98, the 13th gets 110 and the 14th gets 112, since 111 is
                // left out.
                sub->pt = pts[peer->ptsUsed++];
                sub->ssrc = g_random_int();
                // Describes the stream as rewrite() will send it, so payload type and SSRC here
                // must be the ones it writes into the packets. Codec and clock rate stay the
                // publisher's.
                GstStructure* st = gst_structure_new(
                    "application/x-rtp", "media", G_TYPE_STRING, track->video ? "video" : "audio", "encoding-name",
                    G_TYPE_STRING, track->encoding.toUtf8().constData(), "clock-rate", G_TYPE_INT, track->clockRate,
                    "payload", G_TYPE_INT, int(sub->pt), "ssrc", G_TYPE_UINT, sub->ssrc, nullptr);
                if (!track->encodingParams.isEmpty())
                    gst_structure_set(st, "encoding-params", G_TYPE_STRING, track->encodingParams.toUtf8().constData(), nullptr);
                if (track->video) gst_structure_set(st, "rtcp-fb-nack-pli", G_TYPE_BOOLEAN, TRUE, nullptr);
                sub->caps = gst_caps_new_full(st, nullptr);
                // Requesting the pad makes webrtcbin create a transceiver, which becomes a new
                // media section in the next offer.
                sub->sink = gst_element_request_pad_simple(peer->webrtc, "sink_%u");
                if (sub->sink) g_object_get(sub->sink, "transceiver", &sub->transceiver, nullptr);
                sub->queue = gst_element_factory_make("queue", nullptr);
                if (!sub->sink || !sub->transceiver || !sub->queue) {
                    s.error = QStringLiteral("relay");
                    if (sub->caps) gst_caps_unref(sub->caps);
                    if (sub->transceiver) gst_object_unref(sub->transceiver);
                    if (sub->queue) gst_object_unref(sub->queue);
                    served.push_back(s);
                    continue;
                }
                // Limits the section to this one payload type, and to sending, so the subscriber
                // agrees to exactly what the branch delivers.
                g_object_set(sub->transceiver, "codec-preferences", sub->caps, "direction",
                             GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, nullptr);
                // A subscriber that falls behind loses its own packets, never the others'.
                g_object_set(sub->queue, "leaky", 2, "max-size-buffers", 400u, "max-size-bytes", 0u, "max-size-time",
                             guint64(0), nullptr);
                gst_bin_add(GST_BIN(pipeline_), sub->queue);
                GstPad* out = gst_element_get_static_pad(sub->queue, "src");
                // Placed behind the queue, so the changes touch this branch alone. The raw pointer
                // stays valid when the Sub moves into the map below, as only its owner changes.
                gst_pad_add_probe(out,
                                  GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST |
                                                  GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                                  &rewrite, sub.get(), nullptr);
                gst_pad_link(out, sub->sink);
                gst_object_unref(out);
                gst_element_sync_state_with_parent(sub->queue);
                // Joined to the tee once the subscriber has answered (answer()).
                sub->tee = track->tee;
                GstPad* in = gst_element_get_static_pad(sub->queue, "sink");
                gst_pad_add_probe(in, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM, &anyCaps, nullptr, nullptr);
                gst_object_unref(in);
                added.push_back(sub.get());
                served.push_back(s);
                peer->subs[key] = std::move(sub);
                continue;
            }
            served.push_back(s);
        }
    }
    if (added.empty()) return std::string();
    auto offer = describeLocal(peer->webrtc, true, !peer->described);
    if (offer) peer->described = true;
    // The new sections come last in the offer, in the order they were added.
    const std::vector<std::string> mids = offer ? midsOf(*offer) : std::vector<std::string>();
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < added.size(); ++i) {
        // With 5 sections in the offer and 2 branches added, these get mids 3 and 4, counted from
        // 0. Without an offer, or with too few sections, the index is past the end and the mid
        // stays empty.
        const size_t at = mids.size() >= added.size() ? mids.size() - added.size() + i : mids.size();
        added[i]->mid = at < mids.size() ? QString::fromStdString(mids[at]) : QString();
    }
    for (Served& s : served) {
        auto it = peer->subs.find(s.uid + QLatin1Char('/') + s.kind);
        // Entries settled in the first pass keep their result; only the branches added in this
        // call still need their mid.
        if (it == peer->subs.end() || !s.mid.isEmpty() || !s.error.isEmpty()) continue;
        s.mid = it->second->mid;
        if (s.mid.isEmpty()) s.error = QStringLiteral("relay");
    }
    // Checked only here, so that served already carries an error for each new branch when the
    // offer fails.
    if (!offer) return std::nullopt;
    return sameCertificate(*peer, peer->role.empty() ? *offer : withSetup(*offer, peer->role));
}

// Completes the offer from pull(). Returns false, with no branch joined, when the member is
// unknown or the answer is not accepted.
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
        // The two ends must take opposite DTLS roles: if the subscriber answers "active", this
        // side is "passive" from then on.
        peer->role = theirs == "active" ? "passive" : "active";
    }
    {
        // The new sections are agreed: their packets start flowing now.
        std::lock_guard lock(mutex_);
        for (auto& [key, sub] : peer->subs) {
            // Skips branches that already flow, so a later answer joins only those added since.
            if (sub->teePad || !sub->tee) continue;
            sub->teePad = gst_element_request_pad_simple(sub->tee, "src_%u");
            GstPad* in = gst_element_get_static_pad(sub->queue, "sink");
            gst_pad_link(sub->teePad, in);
            gst_object_unref(in);
        }
    }
    // A decoder can start only at a key frame, so a subscriber who joins midway would see nothing
    // until the next one. Called after the block above because it takes the lock itself.
    refreshKeyFrames(uid);
    return true;
}

void RelayCall::refreshKeyFrames(const QString& uid) {
    // The keys are copied so that the lock is free again when askKeyFrame() takes it for each one.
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
        // Splits at the first slash: "u1/video" gives member "u1" and kind "video".
        auto pub = peers_.find(trackKey.section(QLatin1Char('/'), 0, 0));
        if (pub == peers_.end()) return;
        auto t = pub->second->tracks.find(trackKey.section(QLatin1Char('/'), 1));
        if (t == pub->second->tracks.end() || !t->second->video || !t->second->source) return;
        // A reference of its own keeps the pad alive after unlocking, when onPad() may replace the
        // source or the member may leave. The event is then sent without the lock.
        source = GST_PAD(gst_object_ref(t->second->source));
        ++keyFrames_;
    }
    // Upstream to the publisher's connection, which asks its device for one (PLI).
    gst_pad_send_event(source, gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
    gst_object_unref(source);
}

// Lists the kinds announced in push(), which may include some whose media has not arrived yet.
QStringList RelayCall::kindsOf(const QString& uid) const {
    std::lock_guard lock(mutex_);
    auto it = peers_.find(uid);
    return it == peers_.end() ? QStringList() : it->second->kinds;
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
        // Taken out of the map first, so other calls no longer find the member while its elements
        // are being stopped.
        peer = std::move(it->second);
        peers_.erase(it);
    }
    removePeer(std::move(peer));
}

// The caller holds mutex_. A branch not yet joined is left alone, and clearing teePad makes a
// second call do nothing.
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

// The member must already be out of peers_, so the loop over the others does not meet it.
void RelayCall::removePeer(std::unique_ptr<Peer> peer) {
    std::vector<GstElement*> gone;
    std::vector<std::unique_ptr<Sub>> subs;
    {
        std::lock_guard lock(mutex_);
        peer->closed = true;
        g_signal_handlers_disconnect_by_data(peer->webrtc, peer.get());
        // The slash belongs to the prefix: without it, removing "u1" would also take the branches
        // of "u10/video".
        const QString prefix = peer->uid + QLatin1Char('/');
        // Others' branches of its tracks, then its own branches.
        for (auto& [uid, other] : peers_)
            for (auto it = other->subs.begin(); it != other->subs.end();) {
                if (!it->first.startsWith(prefix)) {
                    ++it;
                    continue;
                }
                subs.push_back(std::move(it->second));
                it = other->subs.erase(it);
            }
        for (auto& [key, sub] : peer->subs) subs.push_back(std::move(sub));
        peer->subs.clear();
        // Its connection first (see ~RelayCall), then the branches and tees.
        gone.push_back(peer->webrtc);
        for (auto& sub : subs) {
            unlinkSub(*sub);
            gone.push_back(sub->queue);
        }
        for (auto& [kind, track] : peer->tracks) {
            gone.push_back(track->tee);
            if (track->source) gst_object_unref(track->source);
        }
    }
    // Outside the lock: stopping an element waits for its streaming thread.
    for (GstElement* e : gone) {
        // An element has to be in the NULL state before the bin drops it, as this can release its
        // last reference.
        gst_element_set_state(e, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(pipeline_), e);
    }
    // Comes after the loop above because rewrite() uses the Sub and its caps until the queue has
    // stopped.
    for (auto& sub : subs) {
        if (sub->caps) gst_caps_unref(sub->caps);
        if (sub->transceiver) gst_object_unref(sub->transceiver);
        if (sub->sink) gst_object_unref(sub->sink);
    }
}

// A streaming thread: a track of the participant arrived.
void RelayCall::onPad(GstElement*, GstPad* pad, void* p) {
    auto* peer = static_cast<Peer*>(p);
    // webrtcbin also reports the sink pads that pull() requests; only source pads carry a member's
    // media.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    const QString mid = midOf(pad);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    // The pad may not have received its caps yet; the query then tells what it could carry.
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
    // The kind named in push() comes first. Without one, audio is "audio" and anything else counts
    // as "video".
    QString kind = peer->midKind.value(mid);
    if (kind.isEmpty()) kind = media == QLatin1String("audio") ? QStringLiteral("audio") : QStringLiteral("video");
    // Any kind not called "audio" is treated as video, including kinds with names of their own.
    const bool video = kind != QLatin1String("audio");
    if (encoding.isEmpty()) encoding = video ? QStringLiteral("VP8") : QStringLiteral("OPUS");
    if (clockRate <= 0) clockRate = video ? 90000 : 48000;
    // Creates an empty slot for a new kind, which is filled at the end once the tee is running.
    auto& slot = peer->tracks[kind];
    if (slot) {
        // The device published this kind again (a new sender): the same tee
        // and its subscribers take the new one.
        GstPad* in = gst_element_get_static_pad(slot->tee, "sink");
        // A pad has only one peer, so the old source must be unlinked before the new one can be
        // linked.
        if (slot->source) {
            gst_pad_unlink(slot->source, in);
            gst_object_unref(slot->source);
        }
        slot->source = GST_PAD(gst_object_ref(pad));
        gst_pad_link(pad, in);
        gst_object_unref(in);
        return;
    }
    auto track = std::make_unique<Track>();
    track->key = peer->uid + QLatin1Char('/') + kind;
    track->video = video;
    track->encoding = encoding;
    track->clockRate = clockRate;
    // Opus is announced with two channels in SDP, so audio without this parameter gets "2".
    track->encodingParams = params.isEmpty() && !video ? QStringLiteral("2") : params;
    track->tee = gst_element_factory_make("tee", nullptr);
    // Without this, a tee with no subscriber would report an error upstream and stop the
    // publisher's stream.
    g_object_set(track->tee, "allow-not-linked", TRUE, nullptr);
    gst_bin_add(GST_BIN(call->pipeline_), track->tee);
    // The tee has to be running before the pad is linked, or it would refuse the first packets.
    gst_element_sync_state_with_parent(track->tee);
    GstPad* in = gst_element_get_static_pad(track->tee, "sink");
    gst_pad_link(pad, in);
    gst_object_unref(in);
    track->source = GST_PAD(gst_object_ref(pad));
    // From here on pull() finds the track, once the lock is released.
    slot = std::move(track);
}

}  // namespace fenk::backend::relay
