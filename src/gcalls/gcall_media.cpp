// The media half of GcallService: the one connection to the relay, what it
// publishes and pulls, the tracks it receives, its state, the rebuild step
// of the reconnect loop, the ICE refresh, speaking levels and teardown.
#include "gcalls/gcall_service.h"

#include "im/session/im_async.h"
#include "util/json_safe.h"

#include <QPointer>

namespace fenk::gcalls {

// Waits for the serial chain; released when it leaves scope.
struct ChainTurn {
    QPointer<GcallService> service;
    int epoch = 0;
    bool fresh = false;  // false: the chain was reset while waiting
    // Only a turn that really holds the chain gives it back. The epoch goes along so that a turn
    // which outlives a reset cannot free the chain under its new holder.
    ~ChainTurn() {
        if (service && fresh) service->releaseChain(epoch);
    }
};

namespace {

// A free chain is taken without suspending; otherwise the coroutine joins the queue and is resumed
// in order of arrival. A waiter resumed by releaseChain already owns the chain, since busy was
// never cleared in between. After the await the caller must check that the service lives and that
// the epoch is unchanged.
auto awaitChain(GcallService* s, bool& busy, int epoch, std::deque<std::coroutine_handle<>>& waiters) {
    struct Awaiter {
        bool& busy;
        std::deque<std::coroutine_handle<>>& waiters;
        bool await_ready() {
            if (busy) return false;
            busy = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> h) { waiters.push_back(h); }
        void await_resume() const noexcept {}
    };
    (void)s;
    (void)epoch;
    return Awaiter{busy, waiters};
}

std::runtime_error goneError() {
    return std::runtime_error("gone");
}

bool knownKind(const QString& kind) {
    return kind == QLatin1String("audio") || kind == QLatin1String("video") || kind == QLatin1String("screen");
}

}  // namespace

// Shared by waitUp, which suspends on it, and completeUp, which settles it. When done is set
// before the wait begins, the await does not suspend at all.
struct GcallService::UpWait {
    std::coroutine_handle<> waiting{};
    bool done = false;
    bool up = false;
};

namespace {

// The promise may copy an awaiter: the wait's state stays behind the pointer.
template <typename Wait>
struct UpAwait {
    std::shared_ptr<Wait> wait;
    bool await_ready() const noexcept { return wait->done; }
    void await_suspend(std::coroutine_handle<> h) { wait->waiting = h; }
    bool await_resume() const noexcept { return wait->up; }
};

}  // namespace

// The id is the object's address in hex, so it means something only in this process and while the
// track lives. It is the key of trackKey_ and trackStreams_, which are emptied with the
// connection.
QString GcallService::trackID(const rtc::TrackPtr& track) {
    return QString::number(quintptr(track.get()), 16);
}

void GcallService::releaseChain(int epoch) {
    if (epoch != chainEpoch_) return;
    if (chainWaiters_.empty()) {
        chainBusy_ = false;
        return;
    }
    // chainBusy_ stays true, so the turn passes straight to the first waiter and no newcomer can
    // slip in. The waiter is popped before it is resumed because it runs at once and may itself
    // release the chain.
    auto next = chainWaiters_.front();
    chainWaiters_.pop_front();
    next.resume();
}

void GcallService::resetChain() {
    // The new epoch makes the current holder's release do nothing and tells each queued waiter
    // that its turn is void.
    ++chainEpoch_;
    chainBusy_ = false;
    auto waiting = std::move(chainWaiters_);
    chainWaiters_.clear();
    // Resumed later, outside the teardown; each sees the reset and stops.
    for (auto h : waiting) QMetaObject::invokeMethod(this, [h] { h.resume(); }, Qt::QueuedConnection);
}

void GcallService::makePC(const Json& iceServers, int g) {
    auto conn = deps_->rtc->connect(iceServers.is_array() ? iceServers : Json::array());
    // The caller's generation has passed, so the new connection is closed instead of replacing the
    // one that belongs to the current call.
    if (generation != g) {
        conn->close();
        throw goneError();
    }
    // Raised before the old connection is closed: callbacks compare their own p with pcGen_, so
    // whatever the old one still reports, even during close, is ignored.
    const int p = ++pcGen_;
    if (pc_) pc_->close();
    pc_ = std::move(conn);
    connected_ = false;
    pc_->onState = [this, p](rtc::ConnectionState s) {
        if (pcGen_ == p) onState(s);
    };
    pc_->onTrack = [this, p](const QString& mid, const rtc::TrackPtr& track, const rtc::StreamPtr& stream) {
        if (pcGen_ != p || !track) return;
        // The stream is kept even when the media id is not yet known, because pull looks it up
        // here once its reply has tied ids to peers.
        if (stream && trackStreams_.size() < kMaxRemoteStreams) trackStreams_.insert(trackID(track), stream);
        if (midKey_.contains(mid)) gotTrack(midKey_.value(mid), track, stream);
    };
}

// Holds the chain for the whole offer and answer exchange, so that no pull or rebuild negotiates
// on the same connection in the meantime.
QCoro::Task<> GcallService::push(std::vector<LocalTrack> items) {
    QPointer<GcallService> self(this);
    const int epoch = chainEpoch_;
    auto step1 = awaitChain(this, chainBusy_, epoch, chainWaiters_);
    co_await std::move(step1);
    if (!self) throw goneError();
    ChainTurn turn{self, epoch, epoch == chainEpoch_};
    if (!turn.fresh) throw goneError();
    auto step2 = pushNow(std::move(items));
    co_await std::move(step2);
}

// Expects the caller to hold the chain already. rebuild calls it directly, since going through
// push there would wait for a turn that rebuild itself holds.
QCoro::Task<> GcallService::pushNow(std::vector<LocalTrack> items) {
    if (!pc_ || !deps_ || !deps_->api) co_return;
    QPointer<GcallService> self(this);
    // The bare pointer is good only while pcGen_ equals p, as replacing or dropping the connection
    // raises pcGen_. That is why the check follows each await, before c is used again.
    RelayConnection* c = pc_.get();
    const int p = pcGen_;
    auto api = deps_->api;
    const QString id = callID;
    auto step3 = c->publish(items);
    const PublishOffer offer = co_await std::move(step3);
    if (!self || pcGen_ != p) throw goneError();
    QList<GcallTrack> tracks;
    // Media ids are matched to items by position; an item beyond the end of the offer's list is
    // sent with an empty id.
    for (size_t i = 0; i < items.size(); ++i)
        tracks.append(GcallTrack{i < size_t(offer.mids.size()) ? offer.mids.at(int(i)) : QString(), {}, items[i].kind});
    auto step4 = api->push(id, offer.sdp, tracks);
    const Json reply = co_await std::move(step4);
    if (!self || pcGen_ != p) throw goneError();
    const auto answer = gcall_api::sdpIn(reply);
    if (!answer) throw std::runtime_error("no answer");
    auto step5 = c->setAnswer(*answer);
    co_await std::move(step5);
    if (!self || pcGen_ != p) throw goneError();
}

void GcallService::syncPulls() {
    // While resync_ is set the relay is not connected yet after a rebuild; onState calls this
    // again once it is.
    if (!view || !pc_ || phase == GcallPhase::ended || resync_) return;
    const QString mine = me().value_or(QString());
    QStringList keys;
    for (const GcallPeer& p : view->participants) {
        if (p.uid == mine) continue;
        for (const QString& kind : p.kinds) {
            if (!knownKind(kind)) continue;  // a peer cannot make us ask for anything else
            const QString prefix = p.uid + QLatin1Char('/') + kind + QLatin1Char('/');
            // The join time is part of the key, so a peer who leaves and returns is asked for
            // anew: "u7/video/200" replaces "u7/video/100". Without it the old key would count as
            // already asked.
            const QString key = prefix + QString::number(p.joinedAt);
            if (asked_.contains(key) || asked_.size() >= kMaxPullKeys) continue;
            for (auto it = asked_.begin(); it != asked_.end();) it = it->startsWith(prefix) ? asked_.erase(it) : ++it;
            asked_.insert(key);
            keys << key;
        }
    }
    if (!keys.isEmpty()) im_async::spawn(pullSoon(keys, 0));
}

// Runs one pull in its turn of the chain and plans the next try for the keys that failed. The turn
// ends with the try block, so the chain is free during the one-second pause. Keys stay in asked_
// while they are being retried, which keeps syncPulls from asking twice.
QCoro::Task<> GcallService::pullSoon(QStringList keys, int attempt) {
    QPointer<GcallService> self(this);
    const int g = generation, p = pcGen_;
    PullResult r;
    try {
        const int epoch = chainEpoch_;
        auto step6 = awaitChain(this, chainBusy_, epoch, chainWaiters_);
        co_await std::move(step6);
        if (!self) co_return;
        ChainTurn turn{self, epoch, epoch == chainEpoch_};
        if (!turn.fresh) co_return;
        auto step7 = pull(keys);
        r = co_await std::move(step7);
    } catch (...) {
        if (!self) co_return;
        if (gcall_models::gcallErrCode(std::current_exception()) == QLatin1String("ended")) {
            if (generation == g) ended();
            co_return;
        }
        // Any other error counts as a failure of every key, none of them marked as not ready.
        r = PullResult{keys, {}};
    }
    if (!self || generation != g || pcGen_ != p || r.failed.isEmpty()) co_return;
    ++attempt;
    QStringList next = r.failed;
    // From the fifth failed round on, only keys reported as not ready are tried again; the others
    // leave asked_, so a later syncPulls may request them afresh. The not-ready ones are given up
    // after the thirtieth round, roughly half a minute plus the time of the requests.
    if (attempt >= 5) {
        next.clear();
        for (const QString& k : r.failed) {
            if (r.notReady.contains(k)) next << k;
            else asked_.remove(k);
        }
        if (attempt >= 30) {
            for (const QString& k : next) asked_.remove(k);
            co_return;
        }
        if (next.isEmpty()) co_return;
    }
    // A timer, not a suspended wait: a service that goes away leaves nothing waiting.
    Clock::I().singleShot(1000, this, [this, g, p, next, attempt] {
        if (generation != g || pcGen_ != p) return;
        QStringList still;
        // A key that has left asked_ in the meantime, for instance because the peer rejoined under
        // a new join time, is not asked for again.
        for (const QString& k : next)
            if (asked_.contains(k)) still << k;
        if (!still.isEmpty()) im_async::spawn(pullSoon(still, attempt));
    });
}

// Asks the relay for the tracks, ties the returned media ids to peers, then answers the relay's
// offer. The caller must hold the chain. An empty result, as after the connection was replaced,
// reports no failures and so causes no retry.
QCoro::Task<GcallService::PullResult> GcallService::pull(QStringList keys) {
    if (!pc_ || !deps_ || !deps_->api) co_return PullResult{};
    QPointer<GcallService> self(this);
    RelayConnection* c = pc_.get();
    const int p = pcGen_;
    auto api = deps_->api;
    const QString id = callID;
    QList<GcallTrack> tracks;
    for (const QString& k : keys) tracks.append(GcallTrack{{}, k.section(QLatin1Char('/'), 0, 0), k.section(QLatin1Char('/'), 1, 1)});
    auto step8 = api->pull(id, tracks);
    const Json reply = co_await std::move(step8);
    if (!self || pcGen_ != p) co_return PullResult{};
    PullResult r;
    QSet<QString> served;
    // Finds the full keys behind a reply's "uid/kind", which carries no join time. The added slash
    // makes the kind match whole.
    const auto requestedOf = [&keys](const QString& trackKey) {
        QStringList out;
        for (const QString& k : keys)
            if (k.startsWith(trackKey + QLatin1Char('/'))) out << k;
        return out;
    };
    for (const Json& t : jsafe::list(reply, "tracks")) {
        if (!t.is_object()) continue;
        using gcall_models::readStr;
        const QString uid = readStr(jsafe::member(t, "uid")), kind = readStr(jsafe::member(t, "kind")),
                      mid = readStr(jsafe::member(t, "mid")), err = readStr(jsafe::member(t, "error"));
        const QString tk = uid + QLatin1Char('/') + kind;
        const QStringList requested = requestedOf(tk);
        if (requested.isEmpty()) continue;  // only what we asked for is taken
        if (err == QLatin1String("not_ready") || err == QLatin1String("not_found_track_error"))
            for (const QString& k : requested) r.notReady.insert(k);
        if (mid.isEmpty() || !err.isEmpty()) continue;
        // A peer's track lives on one media id and one track object at a time, so older entries
        // for it go before the new one is stored.
        for (auto it = midKey_.begin(); it != midKey_.end();) it = (it.value() == tk && it.key() != mid) ? midKey_.erase(it) : ++it;
        for (auto it = trackKey_.begin(); it != trackKey_.end();) it = it.value() == tk ? trackKey_.erase(it) : ++it;
        // A section we already receive on, now for this track: someone else's picture was on it.
        if (midKey_.value(mid) != tk && c->receiverTrack(mid)) c->restart(mid);
        // Stored before the offer is answered, so that an onTrack raised during the answer can
        // already find its peer.
        midKey_.insert(mid, tk);
        served.insert(tk);
    }
    if (const auto offer = gcall_api::sdpIn(reply)) {
        auto step9 = c->answerOffer(*offer);
        const QString answer = co_await std::move(step9);
        if (!self || pcGen_ != p) co_return PullResult{};
        auto step10 = api->renegotiate(id, answer);
        co_await std::move(step10);
        if (!self || pcGen_ != p) co_return PullResult{};
        // A section that was already in use may raise no new onTrack, so all known media ids are
        // gone through; gotTrack does nothing for a picture it already shows.
        for (auto it = midKey_.cbegin(); it != midKey_.cend(); ++it)
            if (const rtc::TrackPtr track = c->receiverTrack(it.key()))
                gotTrack(it.value(), track, trackStreams_.value(trackID(track)));
    }
    // Whatever was not served counts as failed, including keys the reply never mentioned.
    for (const QString& k : keys)
        if (!served.contains(k.section(QLatin1Char('/'), 0, 1))) r.failed << k;
    co_return r;
}

void GcallService::gotTrack(const QString& key, const rtc::TrackPtr& track, const rtc::StreamPtr& stream) {
    const QString id = trackID(track);
    // True only when this same track is already shown under this key. After a failed wrap the
    // stream is absent, so a later call tries again.
    const bool had = trackKey_.value(id) == key && remoteStreams.contains(key);
    trackKey_.insert(id, key);
    if (key.endsWith(QLatin1String("/audio"))) return;  // heard through the stack, never shown
    // At the limit a new key is refused, while one already shown may still change its stream.
    if (!remoteStreams.contains(key) && remoteStreams.size() >= kMaxRemoteStreams) return;
    if (stream && remoteStreams.value(key) != stream) {
        remoteStreams.insert(key, stream);
        notify();
        return;
    }
    // Without a stream from the relay the bare track is wrapped in one of its own. If that fails,
    // this picture is missing but the call goes on.
    if (stream || had || !deps_ || !deps_->rtc) return;
    try {
        remoteStreams.insert(key, deps_->rtc->wrap(track, QStringLiteral("gcall-") + key));
        notify();
    } catch (...) {
    }
}

void GcallService::completeUp(bool up) {
    upTimer_.cancel();
    // The waiter is taken out before it is resumed, because the resumed coroutine runs at once and
    // may start another waitUp that fills upWaiter_ again.
    auto w = std::move(upWaiter_);
    upWaiter_.reset();
    if (!w || w->done) return;
    w->done = true;
    w->up = up;
    if (w->waiting) w->waiting.resume();
}

void GcallService::onState(rtc::ConnectionState s) {
    using rtc::ConnectionState;
    if (s == ConnectionState::failed) {
        connected_ = false;
        graceTimer_.cancel();
        completeUp(false);
        // While reconnectGen equals generation, a reconnect of this call is under way and no
        // second one is started.
        if (reconnectGen != generation) im_async::spawn(reconnect());
    } else if (s == ConnectionState::disconnected) {
        connected_ = false;
        // A repeated report does not restart the grace period, so a connection that keeps dropping
        // cannot put off the reconnect by reporting it again.
        if (reconnectGen == generation || graceTimer_.isActive()) return;
        graceTimer_ = Clock::I().singleShot(kGraceMs, this, [this] {
            graceTimer_ = {};
            im_async::spawn(reconnect());
        });
    } else if (s == ConnectionState::connected) {
        connected_ = true;
        // Reported once per connection: one that drops and recovers within the grace period has
        // the same pcGen_ and is not reported again.
        if (liveGen_ != pcGen_) {
            liveGen_ = pcGen_;
            im_async::spawn(sendLive());
        }
        // The flag is cleared first, since syncPulls returns at once while it is set.
        if (resync_) {
            resync_ = false;
            syncPulls();
        }
        graceTimer_.cancel();
        completeUp(true);
        if (reconnecting && reconnectGen != generation) {
            reconnecting = false;
            notify();
        }
    }
}

QCoro::Task<> GcallService::sendLive() {
    auto step11 = report({.live = true});
    co_await std::move(step11);
}

// True when the relay is connected, at once or within kUpWaitMs; false on failure, timeout or
// teardown.
QCoro::Task<bool> GcallService::waitUp() {
    if (connected_) co_return true;
    // There is room for one waiter only, so an earlier one is released with false before its place
    // is taken.
    completeUp(false);
    auto w = std::make_shared<UpWait>();
    upWaiter_ = w;
    upTimer_ = Clock::I().singleShot(kUpWaitMs, this, [this] { completeUp(false); });
    UpAwait<UpWait> waiting{w};
    const bool up = co_await waiting;
    co_return up;
}

// The members are reset and pcGen_ raised before close, so nothing that close sets off can act on
// the old connection.
void GcallService::dropConnection() {
    auto old = std::move(pc_);
    pc_.reset();
    ++pcGen_;
    resync_ = false;
    connected_ = false;
    if (old) {
        old->onState = nullptr;
        old->onTrack = nullptr;
        old->close();
    }
}

// Holds the chain from the drop to the new publication, so pushes and pulls wait until the new
// connection has been set up. The result tells the caller whether to go on, try again or stop; on
// stop the call is over or has moved on to another generation.
QCoro::Task<GcallService::Rebuild> GcallService::rebuild(int g) {
    QPointer<GcallService> self(this);
    const int epoch = chainEpoch_;
    auto step12 = awaitChain(this, chainBusy_, epoch, chainWaiters_);
    co_await std::move(step12);
    if (!self) co_return Rebuild::stop;
    ChainTurn turn{self, epoch, epoch == chainEpoch_};
    if (!turn.fresh || generation != g || !deps_ || !deps_->api) co_return Rebuild::stop;
    // The call is the account's that entered it: another account signed in here never joins it.
    if (me().value_or(QString()) != enteredAs_) {
        ended();
        co_return Rebuild::stop;
    }
    dropConnection();
    // These entries belong to the old connection. Emptying asked_ is what lets syncPulls request
    // every peer's tracks again.
    midKey_.clear();
    trackKey_.clear();
    trackStreams_.clear();
    asked_.clear();
    heard_.clear();
    remoteStreams.clear();
    notify();
    auto api = deps_->api;
    Json reply;
    try {
        auto step13 = api->join(callID, true);
        reply = co_await std::move(step13);
    } catch (...) {
        const auto failure = std::current_exception();
        if (!self || generation != g) co_return Rebuild::stop;
        const QString code = gcall_models::gcallErrCode(failure);
        if (code == QLatin1String("ended")) {
            ended();
            co_return Rebuild::stop;
        }
        if (code == QLatin1String("not_member") || code == QLatin1String("full")) {
            quit(gcall_models::gcallErrText(failure, maxPeople, maxVideo));
            co_return Rebuild::stop;
        }
        co_return Rebuild::retry;
    }
    if (!self || generation != g) co_return Rebuild::stop;
    try {
        makePC(jsafe::member(reply, "iceServers"), g);
        scheduleIce(jsafe::member(reply, "iceTTL"));
        std::vector<LocalTrack> items;
        const auto firstOf = [](const rtc::StreamPtr& s, const char* kind) {
            const auto tracks = s ? s->tracksOf(QLatin1String(kind)) : std::vector<rtc::TrackPtr>{};
            return tracks.empty() ? rtc::TrackPtr() : tracks.front();
        };
        // The microphone is published again whenever it has a track; the camera and the shared
        // screen must also be switched on.
        if (auto t = firstOf(mic, "audio")) items.push_back({t, QStringLiteral("audio"), mic});
        if (auto t = firstOf(cam, "video"); t && camOn) items.push_back({t, QStringLiteral("video"), cam});
        if (auto t = firstOf(screen, "video"); t && screenOn) items.push_back({t, QStringLiteral("screen"), screen});
        auto step14 = pushNow(std::move(items));
        co_await std::move(step14);
    } catch (...) {
        if (!self) co_return Rebuild::stop;
        co_return generation == g ? Rebuild::retry : Rebuild::stop;
    }
    if (!self || generation != g) co_return Rebuild::stop;
    // The relay may have connected during the push, in which case pulls can start now; otherwise
    // they wait for onState.
    resync_ = !connected_;
    const auto v = GcallView::fromJson(jsafe::member(reply, "call"));
    if (v && v->callID == callID) setView(*v);
    else syncPulls();
    co_return Rebuild::rebuilt;
}

void GcallService::scheduleIce(const Json& ttl) {
    iceTimer_.cancel();
    qint64 secs = 3600;
    if (ttl.is_number()) {
        const auto n = jsafe::asInteger(ttl);
        if (n && *n > 0) secs = *n;
    }
    // Refreshes ten minutes before expiry but never sooner than a minute from now: 3600 s gives
    // 3000 s, 300 s gives 60 s. A missing, zero or negative lifetime counts as 3600 s.
    iceTimer_ = Clock::I().singleShot(std::max<qint64>(60, secs - 600) * 1000, this, [this] {
        im_async::spawn(refreshIce());
    });
}

QCoro::Task<> GcallService::refreshIce() {
    if (!deps_ || !deps_->api) co_return;
    QPointer<GcallService> self(this);
    const int g = generation;
    const QString id = callID;
    iceTimer_ = {};
    auto api = deps_->api;
    Json reply;
    try {
        auto step15 = api->ice(id);
        reply = co_await std::move(step15);
    } catch (...) {
        const QString code = gcall_models::gcallErrCode(std::current_exception());
        if (!self || generation != g) co_return;
        if (code == QLatin1String("ended")) {
            ended();
            co_return;
        }
        iceTimer_ = Clock::I().singleShot(30'000, this, [this] { im_async::spawn(refreshIce()); });
        co_return;
    }
    if (!self || generation != g) co_return;
    scheduleIce(jsafe::member(reply, "iceTTL"));
    if (!pc_ || reconnectGen == generation) co_return;
    RelayConnection* c = pc_.get();
    const Json& servers = jsafe::member(reply, "iceServers");
    c->setIceServers(servers.is_array() ? servers : Json::array());
    const bool viaRelay = co_await c->relayed();
    // A direct connection carries on with the new servers merely set; one that runs through a
    // relay server is replaced by a planned reconnect. The checks are repeated because the call or
    // the connection may have changed during the wait.
    if (!self || generation != g || pc_.get() != c || reconnectGen == generation || !viaRelay) co_return;
    auto planned = reconnect(true);
    co_await std::move(planned);
}

QCoro::Task<> GcallService::readLevels() {
    if (phase != GcallPhase::active || !pc_) co_return;
    QPointer<GcallService> self(this);
    RelayConnection* c = pc_.get();
    const int p = pcGen_;
    std::vector<LevelReport> reports;
    try {
        reports = co_await c->levels();
    } catch (...) {
        // A failed reading is skipped and leaves the speakers as they were.
        co_return;
    }
    if (!self || pcGen_ != p) co_return;
    const qint64 now = Clock::I().nowMs();
    const QString mine = me().value_or(QString());
    for (const LevelReport& r : reports) {
        if (r.level < 0.03) continue;
        if (r.local) {
            if (!muted && !mine.isEmpty()) heard_.insert(mine, now);
            continue;
        }
        // The media id is tried first, then the track id; the peer is the part before the first
        // slash, so "u7/audio" gives "u7".
        QString key = midKey_.value(r.mid);
        if (key.isEmpty()) key = trackKey_.value(r.trackID);
        if (!key.isEmpty()) heard_.insert(key.section(QLatin1Char('/'), 0, 0), now);
    }
    QSet<QString> now600;
    for (auto it = heard_.cbegin(); it != heard_.cend(); ++it)
        if (now - it.value() < 600) now600.insert(it.key());
    if (now600 != speaking) {
        speaking = now600;
        notify();
    }
}

// Nothing here suspends, so all is released by the time the call returns. The wait for the
// connection is settled with false first, which also cancels its timer, and the chain is reset
// last, so queued work resumes only after the state is gone.
QCoro::Task<> GcallService::teardown() {
    for (TimerHandle* t : {&pingTimer_, &levelTimer_, &graceTimer_, &iceTimer_, &giveUpTimer_}) t->cancel();
    completeUp(false);
    dropConnection();
    for (rtc::StreamPtr* s : {&mic, &cam, &screen}) {
        if (*s) (*s)->stopAll();
        s->reset();
    }
    remoteStreams.clear();
    midKey_.clear();
    trackKey_.clear();
    trackStreams_.clear();
    asked_.clear();
    heard_.clear();
    resetChain();
    notify();
    co_return;
}

}  // namespace fenk::gcalls
