#include "backend/calls/media_relay/media_relay.h"

#include "backend/calls/gcall_routes.h"
#include "backend/program/local_server.h"
#include "backend/calls/media_relay/relay_call.h"
#include "util/json_safe.h"

#include <QTimer>

namespace fenk::backend::relay {
namespace {

// What a device sends is read with limits: a description, a few tracks.
constexpr size_t kMaxSdp = 64 * 1024;
constexpr size_t kMaxTracks = 8;
constexpr size_t kMaxPulls = 128;
constexpr int kMaxMid = 32;

CallRefusal refuse(int status, const char* code, const char* why) {
    return CallRefusal{status, code, why, {}};
}

bool knownKind(const QString& kind) {
    return kind == QLatin1String("audio") || kind == QLatin1String("video") || kind == QLatin1String("screen");
}

std::optional<std::string> sdpOf(const Json& body) {
    const Json& sdp = jsafe::member(body, "sdp");
    if (!sdp.is_string()) return std::nullopt;
    const std::string& text = sdp.get_ref<const std::string&>();
    if (text.empty() || text.size() > kMaxSdp || text.rfind("v=0", 0) != 0) return std::nullopt;
    return text;
}

}  // namespace

MediaRelay::MediaRelay(GcallBook& book) : QObject(&book), book_(&book) {
    book.relay.push = [this](const QString& id, const QString& uid, const Json& body) { return push(id, uid, body); };
    book.relay.pull = [this](const QString& id, const QString& uid, const Json& body) { return pull(id, uid, body); };
    book.relay.renegotiate = [this](const QString& id, const QString& uid, const Json& body) {
        return renegotiate(id, uid, body);
    };
    auto before = book.onEnded;
    book.onEnded = [this, before](const QString& callID) {
        if (before) before(callID);
        calls_.erase(callID);
    };
    auto* sweeper = new QTimer(this);
    connect(sweeper, &QTimer::timeout, this, &MediaRelay::sweep);
    sweeper->start(1000);
}

MediaRelay::~MediaRelay() = default;

RelayCall& MediaRelay::callOf(const QString& callID) {
    auto& slot = calls_[callID];
    if (!slot) slot = std::make_unique<RelayCall>();
    return *slot;
}

RelayCall* MediaRelay::call(const QString& callID) const {
    auto it = calls_.find(callID);
    return it == calls_.end() ? nullptr : it->second.get();
}

GcallBook::Result MediaRelay::push(const QString& callID, const QString& uid, const Json& body) {
    const auto offer = sdpOf(body);
    if (!offer) return refuse(400, "", "sdp must be a session description");
    const auto& list = jsafe::list(body, "tracks");
    if (list.empty() || list.size() > kMaxTracks) return refuse(400, "", "tracks must name 1 to 8 tracks");
    std::vector<RelayCall::Published> tracks;
    for (const Json& t : list) {
        const QString kind = QString::fromStdString(jsafe::text(t, "kind"));
        const QString mid = QString::fromStdString(jsafe::text(t, "mid"));
        if (!knownKind(kind) || mid.size() > kMaxMid) return refuse(400, "", "a track needs a kind and a short mid");
        tracks.push_back({mid, kind});
    }
    RelayCall& call = callOf(callID);
    const auto answer = call.push(uid, *offer, tracks);
    if (!answer) return refuse(502, "sfu", "the media relay could not take the offer");
    if (book_) book_->published(callID, uid, call.kindsOf(uid));
    return Json{{"sdp", *answer}, {"type", "answer"}};
}

GcallBook::Result MediaRelay::pull(const QString& callID, const QString& uid, const Json& body) {
    const auto& list = jsafe::list(body, "tracks");
    if (list.empty() || list.size() > kMaxPulls) return refuse(400, "", "tracks must name 1 to 128 tracks");
    std::vector<std::pair<QString, QString>> asked;
    for (const Json& t : list) {
        const QString from = QString::fromStdString(jsafe::text(t, "uid"));
        const QString kind = QString::fromStdString(jsafe::text(t, "kind"));
        if (from.isEmpty() || !knownKind(kind)) return refuse(400, "", "a track needs a uid and a kind");
        asked.emplace_back(from, kind);
    }
    const GroupCall* c = book_ ? book_->find(callID) : nullptr;
    std::vector<Served> served;
    std::vector<std::pair<QString, QString>> present;
    for (const auto& a : asked) {
        // Only tracks of participants of this call are sent.
        if (c && c->member(a.first)) present.push_back(a);
        else served.push_back({a.first, a.second, {}, QStringLiteral("not_found_track_error")});
    }
    std::optional<std::string> offer = std::string();
    if (!present.empty()) offer = callOf(callID).pull(uid, present, served);
    Json tracks = Json::array();
    for (const Served& s : served) {
        Json t = {{"uid", s.uid.toStdString()}, {"kind", s.kind.toStdString()}};
        if (!s.mid.isEmpty()) t["mid"] = s.mid.toStdString();
        if (!s.error.isEmpty()) t["error"] = s.error.toStdString();
        tracks.push_back(std::move(t));
    }
    Json reply = {{"tracks", std::move(tracks)}};
    if (offer && !offer->empty()) {
        reply["sdp"] = *offer;
        reply["type"] = "offer";
    }
    return reply;
}

GcallBook::Result MediaRelay::renegotiate(const QString& callID, const QString& uid, const Json& body) {
    const auto answer = sdpOf(body);
    if (!answer) return refuse(400, "", "sdp must be a session description");
    RelayCall* c = call(callID);
    if (!c || !c->answer(uid, *answer)) return refuse(409, "sfu", "no offer of the relay waits for this answer");
    // A subscriber whose path comes up a moment later still starts on a key frame.
    QPointer<MediaRelay> self(this);
    QTimer::singleShot(1000, this, [self, callID, uid] {
        if (RelayCall* again = self ? self->call(callID) : nullptr) again->refreshKeyFrames(uid);
    });
    return Json{{"ok", true}};
}

void MediaRelay::sweep() {
    if (!book_) return;
    for (auto it = calls_.begin(); it != calls_.end();) {
        const GroupCall* c = book_->find(it->first);
        if (!c) {
            it = calls_.erase(it);
            continue;
        }
        for (const QString& uid : it->second->participants())
            if (!c->member(uid)) it->second->drop(uid);
        ++it;
    }
}

MediaRelay& installMediaRelay(LocalServer& server) {
    return *new MediaRelay(gcallBookOf(server));
}

}  // namespace fenk::backend::relay
