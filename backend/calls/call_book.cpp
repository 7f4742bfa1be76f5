/*
 * Keeps two-party calls as a small state machine: ringing after dial(), answered after accept(),
 * gone after end(). Each operation checks the request first and returns a CallRefusal if it does
 * not fit; then it changes the call and pushes events through the Env callbacks. Both step() and
 * sweep() finish a call through end(), so the events, the chat record and the memory of recent
 * endings agree. sweep() has to be called regularly, since nothing else notices a timeout. Sliding
 * windows of dial and signal times limit how fast a user can send.
 */
#include "backend/calls/call_book.h"

#include "util/json_safe.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <openssl/rand.h>

namespace fenk::backend {
namespace {

std::string callText(const QString& q) {
    return q.toStdString();
}

// 128 random bits in hex: nobody can guess another user's call.
QString newCallID() {
    // OpenSSL's generator is tried first; if it reports failure, the system generator fills the
    // bytes one by one. The 16 bytes become 32 hex digits.
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(QRandomGenerator::system()->generate());
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex());
}

CallRefusal refuse(int status, const char* code, const char* error) {
    return CallRefusal{status, code, error, {}};
}

Json callEvent(const char* kind, const QString& callID) {
    return Json{{"kind", kind}, {"callID", callText(callID)}};
}

}  // namespace

// code and reason appear in the body only when set. extra is merged last, so a member of the same
// name replaces the one written before.
HttpReply CallRefusal::reply() const {
    Json body = {{"error", error}};
    if (!code.empty()) body["code"] = code;
    if (!reason.empty()) body["reason"] = reason;
    if (extra.is_object())
        for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
    return HttpReply::json(body, status);
}

CallBook::CallBook(Env env, QObject* parent) : QObject(parent), env_(std::move(env)) {}

qint64 CallBook::nowMs() const {
    return now ? now() : QDateTime::currentMSecsSinceEpoch();
}

// A call counts for both sides from the dial on, even while ringing. dial() refuses when either
// user already has one, so at most one entry matches and the hash's order does not matter.
const ServerCall* CallBook::callOf(const QString& user) const {
    for (const ServerCall& c : calls_)
        if (c.party(user)) return &c;
    return nullptr;
}

// Tells a call that ended recently (410 with its reason) from an unknown one (404). Only the last
// 1000 endings are kept, so an older id gets 404 too. nullopt means calls_ holds the id, so the
// callers' calls_[callID] cannot create an empty entry.
std::optional<CallRefusal> CallBook::gone(const QString& callID) const {
    if (calls_.contains(callID)) return std::nullopt;
    if (auto it = ended_.find(callID); it != ended_.end())
        return CallRefusal{410, "ended", "the call has ended", callText(*it)};
    return refuse(404, "", "no such call");
}

CallBook::Result CallBook::dial(const QString& me, const QString& device, const QString& to,
                                const QString& kind) {
    // callsEnabled may be left unset, and calls are then on. The other Env callbacks used here are
    // called without a test and must be set.
    if (env_.callsEnabled && !env_.callsEnabled()) return refuse(403, "disabled", "calls are switched off");
    if (kind != QLatin1String("voice") && kind != QLatin1String("video"))
        return refuse(400, "", "kind must be voice or video");
    if (to.isEmpty() || to == me) return refuse(400, "", "no one to call");
    if (!env_.userExists(to)) return refuse(404, "", "no such user");
    // Every attempt counts, refused ones too: a dialler cannot probe without limit.
    const qint64 t = nowMs();
    QList<qint64>& recent = dials_[me];
    // A dial exactly 60,000 ms old no longer counts. Attempts over the limit are not appended, so
    // after ten dials the next one passes as soon as the oldest is 60 s old, however often the
    // user retried meanwhile.
    recent.removeIf([t](qint64 at) { return t - at >= 60'000; });
    if (recent.size() >= kDialsPerMinute) return refuse(429, "rate", "too many calls, try again later");
    recent.append(t);
    // Friendship and blocks come before busy and online, so a stranger or a blocked user does not
    // learn whether the other is in a call or connected. Of the refusals from here on, only busy
    // and offline leave a record in the chat.
    if (!env_.friends(me, to)) return refuse(403, "not_friend", "calls are only between friends");
    if (env_.blocked(me, to)) return refuse(403, "blocked", "this user does not take your calls");
    if (callOf(me)) return refuse(409, "self_busy", "you are in another call");
    if (callOf(to)) {
        recordRefused(me, to, kind, "busy");
        return refuse(409, "busy", "the user is in another call");
    }
    if (!env_.online(to)) {
        recordRefused(me, to, kind, "offline");
        return refuse(409, "offline", "the user is not online");
    }
    ServerCall c;
    c.callID = newCallID();
    c.caller = me;
    c.callee = to;
    c.kind = kind;
    c.callerDevice = device;
    // The caller's ping time starts at the dial; left at 0, it would make sweep() take the call
    // for silent at once. The call is stored before the ring goes out, so a quick answer finds it.
    c.createdMs = c.callerPingMs = t;
    calls_.insert(c.callID, c);
    if (onCallBegun) onCallBegun();
    Json ring = callEvent("ring", c.callID);
    ring["from"] = callText(me);
    ring["media"] = callText(kind);
    ring["for"] = callText(to);
    env_.notify(to, ring);
    // ICE through loopback only: no servers to hand out, every path allowed.
    return Json{{"callID", callText(c.callID)}, {"iceServers", Json::array()}, {"policy", "all"}};
}

// When several devices ring, the first to get here wins and a later one gets 409 "taken".
CallBook::Result CallBook::accept(const QString& me, const QString& device, const QString& callID) {
    if (auto refusal = gone(callID)) {
        if (refusal->status == 410 && refusal->reason.empty()) refusal->reason = "canceled";
        return *refusal;
    }
    ServerCall& c = calls_[callID];
    if (c.callee != me) return refuse(403, "not_callee", "only the called user may answer");
    if (device.isEmpty()) return refuse(400, "device", "the answering device is not named");
    if (c.answered) return refuse(409, "taken", "the call was answered on another device");
    c.answered = true;
    c.calleeDevice = device;
    // From now on sweep() also watches the callee's pings, so their time must start here; at 0 the
    // call would end as lost on the next sweep.
    c.answeredMs = c.calleePingMs = nowMs();
    env_.notifyDevice(c.caller, c.callerDevice, callEvent("accepted", callID));
    // Goes to the callee's devices in general, the answering one included; the device name lets
    // each tell whether it is the one that took the call.
    Json taken = callEvent("taken", callID);
    taken["device"] = callText(device);
    env_.notify(me, taken);
    return Json{{"iceServers", Json::array()}, {"policy", "all"}};
}

// end() erases the entry c refers to, so c must not be used after a branch that calls it.
CallBook::Result CallBook::step(const QString& me, const QString& callID, const QString& op) {
    if (auto refusal = gone(callID)) return *refusal;
    ServerCall& c = calls_[callID];
    if (!c.party(me)) return refuse(403, "not_party", "not your call");
    const bool caller = me == c.caller;
    if (op == QLatin1String("ping")) {
        (caller ? c.callerPingMs : c.calleePingMs) = nowMs();
        return Json::object();
    }
    if (op == QLatin1String("cancel")) {
        if (!caller) return refuse(403, "not_caller", "only the caller may cancel");
        // If the answer got in before the cancel, the call counts as done and its length is
        // recorded.
        end(callID, c.answered ? "done" : "canceled", c.answered ? "done" : "canceled");
    } else if (op == QLatin1String("decline")) {
        if (caller) return refuse(403, "not_callee", "only the called user may decline");
        if (c.answered) return refuse(409, "taken", "the call was answered");
        end(callID, "declined", "declined");
    } else if (op == QLatin1String("hangup")) {
        // One request with three outcomes: done after the answer, and while ringing a cancel from
        // the caller or a decline from the callee.
        if (c.answered) end(callID, "done", "done");
        else if (caller) end(callID, "canceled", "canceled");
        else end(callID, "declined", "declined");
    } else {
        return refuse(404, "", "no such operation");
    }
    return Json::object();
}

CallBook::Result CallBook::signal(const QString& me, const QString& callID, const Json& body) {
    if (auto refusal = gone(callID)) return *refusal;
    const ServerCall& c = calls_[callID];
    if (!c.party(me)) return refuse(403, "not_party", "not your call");
    if (!c.answered) return refuse(409, "ringing", "the call is not answered yet");
    const qint64 t = nowMs();
    // Each party of each call has its own window. The time is noted before the payload is checked,
    // so malformed signals use up the limit too.
    QList<qint64>& recent = signals_[callID + QLatin1Char('/') + me];
    recent.removeIf([t](qint64 at) { return t - at >= 10'000; });
    if (recent.size() >= kSignalsPer10s) return refuse(429, "rate", "too many signals, slow down");
    recent.append(t);
    const std::string type = jsafe::text(body, "type");
    if (type != "offer" && type != "answer" && type != "ice" && type != "control")
        return refuse(400, "", "unknown signal type");
    const Json& data = jsafe::member(body, "data");
    if (!data.is_string()) return refuse(400, "", "data must be a JSON text");
    const std::string& text = data.get_ref<const std::string&>();
    // The size is in UTF-8 bytes: 65,536 pass and 65,537 are refused. It is tested before parsing,
    // so an oversized text is never parsed.
    if (qsizetype(text.size()) > kMaxSignalBytes) return refuse(413, "too_large", "the signal is too large");
    // With exceptions off, broken text gives a discarded value, which is not an object. The parse
    // is only a check: the peer gets the original text unchanged.
    const Json parsed = Json::parse(text, nullptr, false);
    if (!parsed.is_object()) return refuse(400, "", "data must be a JSON object text");
    Json e = callEvent("signal", callID);
    e["type"] = type;
    e["data"] = text;
    // Only the device that holds the call: the peer's other devices never see its media.
    const QString peer = c.peerOf(me);
    env_.notifyDevice(peer, c.deviceOf(peer), e);
    return Json::object();
}

Json CallBook::active(const QString& me) const {
    const ServerCall* c = callOf(me);
    if (!c) return Json{{"call", nullptr}};
    Json call = {{"callID", callText(c->callID)},
                 {"state", c->answered ? "active" : "ringing"},
                 {"role", me == c->callee ? "callee" : "caller"},
                 {"peer", callText(c->peerOf(me))},
                 {"kind", callText(c->kind)}};
    // A callee whose call is still ringing has no device yet, so the member is left out.
    const QString device = c->deviceOf(me);
    if (!device.isEmpty()) call["device"] = callText(device);
    return Json{{"call", call}};
}

void CallBook::sweep() {
    const qint64 t = nowMs();
    const qint64 lost = qint64(env_.lostSeconds ? env_.lostSeconds() : 30) * 1000;
    // The ids are gathered first because end() erases from calls_, which must not happen while the
    // loop walks it.
    QStringList missed, silent;
    for (const ServerCall& c : calls_) {
        // A ring is timed from the dial, silence from the last ping. The callee's pings count only
        // after the answer. With the default of 30 s, an answered call whose caller last pinged at
        // 10,000 ms is silent from 40,000 ms on.
        if (!c.answered && t - c.createdMs >= kRingMs) missed << c.callID;
        else if (t - c.callerPingMs >= lost || (c.answered && t - c.calleePingMs >= lost)) silent << c.callID;
    }
    for (const QString& id : missed) end(id, "missed", "missed");
    for (const QString& id : silent) {
        // Read before end() removes the entry: an answered call is recorded as done with its
        // length, an unanswered one as canceled.
        const bool answered = calls_.value(id).answered;
        end(id, "lost", answered ? "done" : "canceled");
    }
}

// reason is what both users are told and what gone() repeats later; result is what the chat record
// says. An id no longer in calls_ does nothing, so a call is not recorded twice.
void CallBook::end(const QString& callID, const QString& reason, const QString& result) {
    auto it = calls_.find(callID);
    if (it == calls_.end()) return;
    // A copy, because erase() destroys the entry while its users and times are still needed below.
    const ServerCall c = *it;
    calls_.erase(it);
    signals_.remove(callID + QLatin1Char('/') + c.caller);
    signals_.remove(callID + QLatin1Char('/') + c.callee);
    ended_.insert(callID, reason);
    endedOrder_.append(callID);
    while (endedOrder_.size() > 1000) ended_.remove(endedOrder_.takeFirst());
    Json e = callEvent("ended", callID);
    e["reason"] = callText(reason);
    env_.notify(c.caller, e);
    env_.notify(c.callee, e);
    Json record = {{"type", "fenk.call"}, {"result", callText(result)}, {"kind", callText(c.kind)}};
    // Whole seconds, rounded down: 61,900 ms after the answer gives 61. qMax covers a clock set
    // back during the call, which would give a negative length.
    if (result == QLatin1String("done")) record["secs"] = qMax<qint64>(0, (nowMs() - c.answeredMs) / 1000);
    env_.record(c.caller, c.callee, record);
}

// No call was created for such a dial, so there is no id to end and no event to push, only the
// record.
void CallBook::recordRefused(const QString& caller, const QString& callee, const QString& kind,
                             const char* result) {
    env_.record(caller, callee, Json{{"type", "fenk.call"}, {"result", result}, {"kind", callText(kind)}});
}

}  // namespace fenk::backend
