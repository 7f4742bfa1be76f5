/*
 * Carries the media steps of group calls from the server's thread to a thread per call and brings
 * the results back. A step's body is checked first, laneOf finds or starts the call's lane, onLane
 * runs the work there, and stillIn looks at the book again before the answer goes out. The maps of
 * lanes and the book are used on the server's thread, while a lane's RelayCall is worked on its
 * own thread. A call that ends has its lane moved from calls_ to retiring_, where it stays until
 * its thread has finished; a timer repeats this cleanup for whatever the book's hooks did not
 * catch.
 */
#include "backend/calls/media_relay/media_relay.h"

#include "backend/calls/gcall_routes.h"
#include "backend/program/local_server.h"
#include "backend/calls/media_relay/relay_call.h"
#include "util/json_safe.h"

#include <QSet>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace fenk::backend::relay {
namespace {

// What a device sends is read with limits: a description, a few tracks.
constexpr size_t kMaxSdp = 64 * 1024;
// The refusal texts in push and pull spell out 8 and 128, so they have to change together with
// these limits.
constexpr size_t kMaxTracks = 8;
constexpr size_t kMaxPulls = 128;
constexpr int kMaxMid = 32;

CallRefusal refuse(int status, const char* code, const char* why) {
    return CallRefusal{status, code, why, {}};
}

// The comparison is exact, so "Audio" is refused, and a screen is a kind of its own beside
// "video".
bool knownKind(const QString& kind) {
    return kind == QLatin1String("audio") || kind == QLatin1String("video") || kind == QLatin1String("screen");
}

std::optional<std::string> sdpOf(const Json& body) {
    const Json& sdp = jsafe::member(body, "sdp");
    if (!sdp.is_string()) return std::nullopt;
    const std::string& text = sdp.get_ref<const std::string&>();
    // rfind from position 0 tests the start of the text alone, without searching the rest. The
    // size is in bytes: 65536 still passes, 65537 does not.
    if (text.empty() || text.size() > kMaxSdp || text.rfind("v=0", 0) != 0) return std::nullopt;
    return text;
}

}  // namespace

// One call's thread and its media. Work reaches the thread as events posted to context, which run
// one at a time in the order they were posted.
struct MediaRelay::Lane {
    QThread thread;
    // Created without a parent because moveToThread does not move an object that has one. The
    // thread's finished signal deletes it.
    QObject* context = new QObject;  // lives on the lane's thread
    std::unique_ptr<RelayCall> media;  // made, used and taken down on the lane only
    // Lets the server's thread learn the media's address without touching the unique_ptr, which
    // the lane may be changing.
    std::atomic<RelayCall*> ready = nullptr;

    Lane() {
        context->moveToThread(&thread);
        QObject::connect(&thread, &QThread::finished, context, &QObject::deleteLater);
        thread.start();
    }
    // Waits but does not ask the thread to stop. The quit comes from retire, so a lane destroyed
    // without it would block here forever.
    ~Lane() { thread.wait(); }
    // For the lane's thread alone: the first step makes the media there. ready is set last, so
    // another thread never sees a RelayCall whose home is still unset.
    RelayCall& mediaHere() {
        if (!media) {
            media = std::make_unique<RelayCall>();
            media->home = context;
            ready = media.get();
        }
        return *media;
    }
};

MediaRelay::MediaRelay(GcallBook& book) : QObject(&book), book_(&book) {
    // With these three hooks set, relayStep passes its requests on instead of answering that no
    // relay is running.
    book.relay.push = [this](const QString& id, const QString& uid, const Json& body, GcallBook::Done done) {
        push(id, uid, body, std::move(done));
    };
    book.relay.pull = [this](const QString& id, const QString& uid, const Json& body, GcallBook::Done done) {
        pull(id, uid, body, std::move(done));
    };
    book.relay.renegotiate = [this](const QString& id, const QString& uid, const Json& body, GcallBook::Done done) {
        renegotiate(id, uid, body, std::move(done));
    };
    // Other code may already listen for the end of a call, so its callback is kept and runs before
    // the media is retired. onLeft below is chained the same way, but takes down one participant
    // and leaves the lane to the others.
    auto before = book.onEnded;
    book.onEnded = [this, before](const QString& callID) {
        if (before) before(callID);
        retire(callID);
    };
    auto beforeLeft = book.onLeft;
    book.onLeft = [this, beforeLeft](const QString& callID, const QString& uid) {
        if (beforeLeft) beforeLeft(callID, uid);
        drop(callID, uid);
    };
    sweeper_ = new QTimer(this);
    sweeper_->setInterval(1000);
    connect(sweeper_, &QTimer::timeout, this, &MediaRelay::sweep);
}

// retire removes the entry it is given, so the loop takes the first one until none is left.
// Clearing retiring_ then blocks in ~Lane until each thread has taken its media down.
MediaRelay::~MediaRelay() {
    while (!calls_.empty()) retire(calls_.begin()->first);
    // Each lane takes its media down on its own thread; the lanes end here.
    retiring_.clear();
}

// The first step of a call starts its thread here, and the sweep timer if it was idle. The
// reference stays good while other calls come and go, since the map holds pointers to lanes.
MediaRelay::Lane& MediaRelay::laneOf(const QString& callID) {
    auto& slot = calls_[callID];
    if (!slot) slot = std::make_unique<Lane>();
    if (!sweeper_->isActive()) sweeper_->start();
    return *slot;
}

// Also nullptr when the lane exists but no step has made its media yet.
RelayCall* MediaRelay::call(const QString& callID) const {
    auto it = calls_.find(callID);
    return it == calls_.end() ? nullptr : it->second->ready.load();
}

// Two queued hops: work runs on the lane, then its result is moved into an event for this object,
// where then runs. Both must own what they use, because the caller has returned by that time. The
// bare lane pointer holds because ~Lane waits for the thread.
template <typename R>
void MediaRelay::onLane(Lane& lane, std::function<R(RelayCall&)> work, std::function<void(R)> then) {
    Lane* l = &lane;
    QMetaObject::invokeMethod(
        lane.context,
        [this, l, work = std::move(work), then = std::move(then)]() mutable {
            R out = work(l->mediaHere());
            // The relay outlives every lane (its destructor waits for them): the answer lands or is dropped with it.
            QMetaObject::invokeMethod(
                this, [then = std::move(then), out = std::move(out)]() mutable { then(std::move(out)); },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void MediaRelay::retire(const QString& callID) {
    auto it = calls_.find(callID);
    if (it == calls_.end()) return;
    std::unique_ptr<Lane> lane = std::move(it->second);
    // callID may refer to the key inside this very entry, as it does when the destructor calls, so
    // it must not be read after the erase.
    calls_.erase(it);
    Lane* l = lane.get();
    l->ready = nullptr;
    // Letting the lane go out of scope here would make ~Lane block the server until the media is
    // down. Parked in this list, it is destroyed once its thread has finished.
    retiring_.push_back(std::move(lane));
    // Connected before the quit is posted, so the finished signal cannot come too early to be
    // noticed.
    connect(
        &l->thread, &QThread::finished, this,
        [this, l] { std::erase_if(retiring_, [l](const std::unique_ptr<Lane>& r) { return r.get() == l; }); },
        Qt::QueuedConnection);
    // After the steps already queued: the media is taken down where it ran.
    QMetaObject::invokeMethod(
        l->context,
        [l] {
            l->media.reset();
            l->thread.quit();
        },
        Qt::QueuedConnection);
}

void MediaRelay::drop(const QString& callID, const QString& uid) {
    auto it = calls_.find(callID);
    if (it == calls_.end()) return;
    Lane* l = it->second.get();
    // Queued behind the steps already posted: if someone leaves while their push is running, the
    // drop comes after it and takes what that push made.
    QMetaObject::invokeMethod(
        l->context,
        [l, uid] {
            if (l->media) l->media->drop(uid);
        },
        Qt::QueuedConnection);
}

// The participant is still in the call once the lane is through; else what the step made goes.
std::optional<CallRefusal> MediaRelay::stillIn(const QString& callID, const QString& uid) {
    // A call that ended needs no drop, since retiring it removes all its media. A book that is
    // gone counts as ended too.
    const GroupCall* c = book_ ? book_->find(callID) : nullptr;
    if (!c) return refuse(410, "ended", "the call has ended");
    if (c->member(uid)) return std::nullopt;
    drop(callID, uid);
    return refuse(403, "not_member", "you are not in this call");
}

void MediaRelay::push(const QString& callID, const QString& uid, const Json& body, GcallBook::Done done) {
    const auto offer = sdpOf(body);
    if (!offer) return done(refuse(400, "", "sdp must be a session description"));
    const auto& list = jsafe::list(body, "tracks");
    if (list.empty() || list.size() > kMaxTracks) return done(refuse(400, "", "tracks must name 1 to 8 tracks"));
    std::vector<RelayCall::Published> tracks;
    for (const Json& t : list) {
        const QString kind = QString::fromStdString(jsafe::text(t, "kind"));
        const QString mid = QString::fromStdString(jsafe::text(t, "mid"));
        // One bad track refuses the whole request, before a thread is started or any media
        // changes.
        if (!knownKind(kind) || mid.size() > kMaxMid) return done(refuse(400, "", "a track needs a kind and a short mid"));
        tracks.push_back({mid, kind});
    }
    struct Pushed {
        std::optional<std::string> answer;
        QStringList kinds;
    };
    onLane<Pushed>(
        laneOf(callID),
        [uid, offer = *offer, tracks](RelayCall& call) {
            Pushed p;
            p.answer = call.push(uid, offer, tracks);
            // Read in the same lane step as the push, so no other step can change the kinds in
            // between.
            p.kinds = call.kindsOf(uid);
            return p;
        },
        [this, callID, uid, done](Pushed p) {
            // Comes before published, so the book is not told of tracks from someone who left
            // while the lane was working.
            if (auto gone = stillIn(callID, uid)) return done(*gone);
            if (!p.answer) return done(refuse(502, "sfu", "the media relay could not take the offer"));
            book_->published(callID, uid, p.kinds);
            done(Json{{"sdp", *p.answer}, {"type", "answer"}});
        });
}

void MediaRelay::pull(const QString& callID, const QString& uid, const Json& body, GcallBook::Done done) {
    const auto& list = jsafe::list(body, "tracks");
    if (list.empty() || list.size() > kMaxPulls) return done(refuse(400, "", "tracks must name 1 to 128 tracks"));
    std::vector<std::pair<QString, QString>> asked;
    for (const Json& t : list) {
        const QString from = QString::fromStdString(jsafe::text(t, "uid"));
        const QString kind = QString::fromStdString(jsafe::text(t, "kind"));
        if (from.isEmpty() || !knownKind(kind)) return done(refuse(400, "", "a track needs a uid and a kind"));
        asked.emplace_back(from, kind);
    }
    // The book is consulted here, on its own thread, and the lane gets plain copies. Tracks of
    // people not in the call become error entries without reaching the lane.
    const GroupCall* c = book_ ? book_->find(callID) : nullptr;
    std::vector<Served> served;
    std::vector<std::pair<QString, QString>> present;
    for (const auto& a : asked) {
        // Only tracks of participants of this call are sent.
        if (c && c->member(a.first)) present.push_back(a);
        else served.push_back({a.first, a.second, {}, QStringLiteral("not_found_track_error")});
    }
    struct Pulled {
        std::optional<std::string> offer;
        std::vector<Served> served;
    };
    onLane<Pulled>(
        laneOf(callID),
        [uid, present, served](RelayCall& call) {
            // The offer starts as empty text, so when none of the asked participants is present
            // the pull is skipped and the reply is still a success, with an error for each track.
            Pulled p{std::string(), served};
            if (!present.empty()) p.offer = call.pull(uid, present, p.served);
            return p;
        },
        [this, callID, uid, done](Pulled p) {
            if (auto gone = stillIn(callID, uid)) return done(*gone);
            Json tracks = Json::array();
            for (const Served& s : p.served) {
                Json t = {{"uid", s.uid.toStdString()}, {"kind", s.kind.toStdString()}};
                if (!s.mid.isEmpty()) t["mid"] = s.mid.toStdString();
                if (!s.error.isEmpty()) t["error"] = s.error.toStdString();
                tracks.push_back(std::move(t));
            }
            Json reply = {{"tracks", std::move(tracks)}};
            // A missing offer and an empty one both leave out "sdp" and "type"; the client then
            // learns the outcome from the entries in "tracks".
            if (p.offer && !p.offer->empty()) {
                reply["sdp"] = *p.offer;
                reply["type"] = "offer";
            }
            done(reply);
        });
}

void MediaRelay::renegotiate(const QString& callID, const QString& uid, const Json& body, GcallBook::Done done) {
    const auto answer = sdpOf(body);
    if (!answer) return done(refuse(400, "", "sdp must be a session description"));
    auto lane = calls_.find(callID);
    // Looks the lane up instead of calling laneOf: without a lane no offer can have been made, and
    // a stray answer should not start a thread. The reply matches the one for an answer the lane
    // turns down.
    if (lane == calls_.end()) return done(refuse(409, "sfu", "no offer of the relay waits for this answer"));
    Lane* l = lane->second.get();
    onLane<bool>(
        *l,
        [l, uid, answer = *answer](RelayCall& call) {
            if (!call.answer(uid, answer)) return false;
            // A subscriber whose path comes up a moment later still starts on a key frame.
            QTimer::singleShot(1000, l->context, [l, uid] {
                // A second has passed, so the media is tested again. The timer is bound to the
                // lane's context: it fires on that thread, and not at all once the context is
                // deleted.
                if (l->media) l->media->refreshKeyFrames(uid);
            });
            return true;
        },
        [this, callID, uid, done](bool agreed) {
            if (auto gone = stillIn(callID, uid)) return done(*gone);
            if (!agreed) return done(refuse(409, "sfu", "no offer of the relay waits for this answer"));
            done(Json{{"ok", true}});
        });
}

void MediaRelay::sweep() {
    if (!book_) return;
    QStringList ended;
    for (const auto& [callID, lane] : calls_) {
        const GroupCall* c = book_->find(callID);
        if (!c) {
            // Collected first and retired after the loop, because retire erases from the map being
            // walked.
            ended << callID;
            continue;
        }
        // The lane compares: the call's media holds its lock across
        // webrtcbin's calls while a step adds sections, and this loop never
        // waits for a step.
        QSet<QString> members;
        for (const GcallMember& m : c->members) members.insert(m.uid);
        Lane* l = lane.get();
        // The member list is a snapshot, but the order of posting protects newcomers: a push from
        // someone who joins after it is queued behind this comparison, so their media is not
        // dropped by it.
        QMetaObject::invokeMethod(
            l->context,
            [l, members] {
                if (!l->media) return;
                for (const QString& uid : l->media->participants())
                    if (!members.contains(uid)) l->media->drop(uid);
            },
            Qt::QueuedConnection);
    }
    for (const QString& callID : ended) retire(callID);
    if (calls_.empty()) sweeper_->stop();  // an idle server is not woken
}

// Needs installGcallRoutes to have run, as the book is looked up on the server. The new relay is
// made a child of the book, which therefore deletes it.
MediaRelay& installMediaRelay(LocalServer& server) {
    return *new MediaRelay(gcallBookOf(server));
}

}  // namespace fenk::backend::relay
