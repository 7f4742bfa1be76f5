/*
 * Drives a webrtcbin through offer and answer as blocking calls, and reads or edits SDP as plain
 * text. setDescription() and describeLocal() both go through emitAndWait(), which turns
 * webrtcbin's promise into a wait with a time limit. RelayCall calls them without holding its
 * mutex_, because its pad callback takes that mutex on a webrtcbin thread. The text helpers keep
 * no state; an attribute that is absent reads as an empty string.
 */
#include "backend/calls/media_relay/webrtc_steps.h"

#include <gst/sdp/sdp.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

namespace fenk::backend::relay {
namespace {

// webrtcbin replies within milliseconds on loopback; a reply that never
// comes must not hold the back end forever.
constexpr auto kReplyWait = std::chrono::seconds(5);
// Running out of this time is no failure, unlike kReplyWait. describeLocal() can block for about 5
// + 5 + 3 = 13 seconds in the worst case.
constexpr auto kGatherWait = std::chrono::seconds(3);

struct Waiter {
    std::mutex mutex;
    std::condition_variable done;
    bool replied = false;
};

// A reply may come without a structure: replied is then true and s null, which setDescription()
// counts as success.
struct Reply {
    bool replied = false;
    GstStructure* s = nullptr;  // owned
    ~Reply() {
        if (s) gst_structure_free(s);
    }
};

// Emits a webrtcbin action that answers through a promise and waits for it.
std::unique_ptr<Reply> emitAndWait(GstElement* webrtc, const char* signal, gpointer argument) {
    auto waiter = std::make_shared<Waiter>();
    // The promise gets its own reference to the waiter, freed by the notify function below, so a
    // callback that runs late never touches a dead stack frame.
    auto* held = new std::shared_ptr<Waiter>(waiter);
    GstPromise* promise = gst_promise_new_with_change_func(
        [](GstPromise*, gpointer data) {
            auto& w = *static_cast<std::shared_ptr<Waiter>*>(data);
            {
                std::lock_guard lock(w->mutex);
                // Set under the mutex so the wake-up cannot fall between the waiter's check and
                // its sleep. It only means the promise ended; the result is checked further down.
                w->replied = true;
            }
            w->done.notify_all();
        },
        held, [](gpointer data) { delete static_cast<std::shared_ptr<Waiter>*>(data); });
    g_signal_emit_by_name(webrtc, signal, argument, promise);
    auto out = std::make_unique<Reply>();
    bool replied = false;
    {
        std::unique_lock lock(waiter->mutex);
        replied = waiter->done.wait_for(lock, kReplyWait, [&] { return waiter->replied; });
    }
    // gst_promise_wait() blocks until the promise ends: a reply that did not
    // come in time is given up first (a reply racing that still counts).
    if (!replied) gst_promise_interrupt(promise);
    if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED) {
        out->replied = true;
        // The structure belongs to the promise, so it is copied before the unref.
        if (const GstStructure* s = gst_promise_get_reply(promise)) out->s = gst_structure_copy(s);
    }
    gst_promise_unref(promise);
    return out;
}

std::string textOf(GstWebRTCSessionDescription* d) {
    if (!d) return {};
    gchar* text = gst_sdp_message_as_text(d->sdp);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

// Replaces the value in each matching line, at session level and in the media sections alike, but
// adds no line where there is none. Line ends come out as CRLF.
std::string withAttribute(const std::string& sdp, const std::string& name, const std::string& value) {
    const std::string key = "a=" + name + ":";
    std::istringstream in(sdp);
    std::string line, out;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(key, 0) == 0) line = key + value;
        out += line + "\r\n";
    }
    return out;
}

// Gives the first match only. For "a=setup:active" at the start, at is 0, the key is 8 long and
// end is 14, so 6 characters are taken: "active".
std::string attribute(const std::string& sdp, const std::string& name) {
    const std::string key = "a=" + name + ":";
    const size_t at = sdp.find(key);
    if (at == std::string::npos) return {};
    const size_t end = sdp.find_first_of("\r\n", at);
    return sdp.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
}

}  // namespace

void ensureGstreamer() {
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

bool setDescription(GstElement* webrtc, bool local, GstWebRTCSDPType type, const std::string& sdp) {
    GstSDPMessage* message = nullptr;
    if (gst_sdp_message_new_from_text(sdp.c_str(), &message) != GST_SDP_OK || !message) return false;
    if (gst_sdp_message_medias_len(message) == 0) {
        gst_sdp_message_free(message);
        return false;
    }
    // The description takes over the message, so from here only the description is freed.
    GstWebRTCSessionDescription* d = gst_webrtc_session_description_new(type, message);
    auto reply = emitAndWait(webrtc, local ? "set-local-description" : "set-remote-description", d);
    gst_webrtc_session_description_free(d);
    return reply->replied && !(reply->s && gst_structure_has_field(reply->s, "error"));
}

std::optional<std::string> describeLocal(GstElement* webrtc, bool offer, bool gather) {
    const char* field = offer ? "offer" : "answer";
    auto reply = emitAndWait(webrtc, offer ? "create-offer" : "create-answer", nullptr);
    GstWebRTCSessionDescription* d = nullptr;
    // An error reply lacks this field and ends here. The description handed out is the caller's to
    // free.
    if (!reply->s || !gst_structure_get(reply->s, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &d, nullptr) || !d)
        return std::nullopt;
    auto set = emitAndWait(webrtc, "set-local-description", d);
    gst_webrtc_session_description_free(d);
    if (!set->replied || (set->s && gst_structure_has_field(set->s, "error"))) return std::nullopt;
    // No trickle: the candidates ride in the description, so wait until
    // they are all there (host candidates on loopback: at once).
    const auto until = std::chrono::steady_clock::now() + kGatherWait;
    while (gather) {
        GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
        g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
        if (state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE || std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    GstWebRTCSessionDescription* local = nullptr;
    // Read back from webrtcbin because the description created above was made before gathering and
    // lacks the candidates found since.
    g_object_get(webrtc, "local-description", &local, nullptr);
    std::string text = textOf(local);
    if (local) gst_webrtc_session_description_free(local);
    if (text.empty()) return std::nullopt;
    return text;
}

std::string setupOf(const std::string& sdp) {
    return attribute(sdp, "setup");
}

std::string withSetup(const std::string& sdp, const std::string& role) {
    return withAttribute(sdp, "setup", role);
}

// The value keeps the hash name in front of the digest, so withFingerprint() can put it back
// whole.
std::string fingerprintOf(const std::string& sdp) {
    return attribute(sdp, "fingerprint");
}

std::string withFingerprint(const std::string& sdp, const std::string& fingerprint) {
    return withAttribute(sdp, "fingerprint", fingerprint);
}

// One entry per m= line, in order, left empty when a section has no mid, so positions stay true.
// pull() counts from the end: with 3 sections and 1 unnamed, it takes entry 2.
std::vector<std::string> midsOf(const std::string& sdp) {
    std::vector<std::string> out;
    std::istringstream in(sdp);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("m=", 0) == 0) out.emplace_back();
        else if (line.rfind("a=mid:", 0) == 0 && !out.empty()) out.back() = line.substr(6);
    }
    return out;
}

// When this is empty, peerOf() keeps the existing connection instead of rebuilding it.
std::string iceUfragOf(const std::string& sdp) {
    return attribute(sdp, "ice-ufrag");
}

}  // namespace fenk::backend::relay
