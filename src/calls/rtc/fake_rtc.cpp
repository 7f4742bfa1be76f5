/*
 * Holds the process's choice of media engine and implements the fake one. engine() answers the
 * engine that was set, else one built by the stored maker, else a static fake. A fake peer needs
 * both a local and a remote description before it connects. Its candidate, remote stream and
 * connected state are posted as zero timers, so the caller's callbacks run in a later turn of the
 * event loop, after the description calls have returned.
 */
#include "calls/rtc/fake_rtc.h"

#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QUuid>

#include <optional>
#include <stdexcept>
#include <utility>

namespace fenk::rtc {
namespace {

RtcEngine* g_engine = nullptr;
std::function<RtcEngine*()> g_make;
QString g_problem;
std::function<void()> g_warm;
std::optional<QFuture<void>> g_warming;

const QString kFakeSdp = QStringLiteral("v=0 fake-rtc ");

}  // namespace

RtcEngine& engine() {
    static FakeRtcEngine fallback;
    // The maker is emptied before it runs, so each one set is tried at most once; if it answers
    // null, later calls get the fallback without trying again.
    if (!g_engine && g_make) g_engine = std::exchange(g_make, {})();
    return g_engine ? *g_engine : fallback;
}

void setEngine(RtcEngine* e) {
    g_engine = e;
}

void setEngineMaker(std::function<RtcEngine*()> make) {
    g_make = std::move(make);
}

QString engineProblem() {
    return g_engine ? QString() : g_problem;
}

void setEngineProblem(QString why) {
    g_problem = std::move(why);
}

void setEngineWarmer(std::function<void()> warm) {
    g_warm = std::move(warm);
    // Dropping the old future lets the next warmEngine() start the new warmer; a run already under
    // way is not cancelled.
    g_warming.reset();
}

QFuture<void> warmEngine() {
    if (g_engine || !g_make || !g_warm) return QtFuture::makeReadyFuture();
    // Callers share this one future, so a call that arrives during warming waits for the same run
    // instead of starting another.
    if (!g_warming) g_warming = QtConcurrent::run(g_warm);
    return *g_warming;
}

bool engineMade() {
    // Without a maker engine() has nothing to build, so this is true even when only the fallback
    // is there.
    return g_engine || !g_make;
}

FakePeer::FakePeer(PeerConfig c) : config(std::move(c)) {}

void FakePeer::addTrack(const TrackPtr& track, const StreamPtr&) {
    senders.push_back(track);
}

QCoro::Task<SessionDescription> FakePeer::createOffer(bool iceRestart) {
    if (state_ == ConnectionState::closed) throw std::runtime_error("closed");
    ++offers;
    if (iceRestart) ++restarts;
    // The serial makes descriptions differ: a first offer reads "v=0 fake-rtc 1", and an ICE
    // restart after it "v=0 fake-rtc 2 restart".
    co_return SessionDescription{kFakeSdp + QString::number(++serial_) + (iceRestart ? " restart" : ""),
                                 QStringLiteral("offer")};
}

QCoro::Task<SessionDescription> FakePeer::createAnswer() {
    if (state_ == ConnectionState::closed || !hasRemote) throw std::runtime_error("no offer");
    ++answers;
    co_return SessionDescription{kFakeSdp + QString::number(++serial_), QStringLiteral("answer")};
}

QCoro::Task<> FakePeer::setLocalDescription(SessionDescription d) {
    if (state_ == ConnectionState::closed) throw std::runtime_error("closed");
    hasLocal = true;
    // One host candidate per description, told after it as an engine would.
    QTimer::singleShot(0, this, [this, n = serial_, type = d.type] {
        if (state_ == ConnectionState::closed || !onIceCandidate) return;
        // n was copied when the description was set, so a later offer cannot change the port:
        // serial 1 gives 40001.
        onIceCandidate(IceCandidate{QStringLiteral("candidate:%1 1 udp 2122260223 127.0.0.1 %2 typ host")
                                        .arg(type)
                                        .arg(40000 + n),
                                    QStringLiteral("0"), 0});
    });
    maybeConnect();
    co_return;
}

QCoro::Task<> FakePeer::setRemoteDescription(SessionDescription d) {
    if (state_ == ConnectionState::closed) throw std::runtime_error("closed");
    // The shared prefix is the only thing checked, so a real engine's SDP is refused.
    if (!d.sdp.startsWith(kFakeSdp)) throw std::runtime_error("not a description");
    hasRemote = true;
    QTimer::singleShot(0, this, [this] {
        if (state_ == ConnectionState::closed || !onTrack) return;
        auto remote = std::make_shared<FakeStream>();
        remote->add(std::make_shared<FakeTrack>(QStringLiteral("audio")));
        onTrack(remote);
    });
    maybeConnect();
    co_return;
}

QCoro::Task<bool> FakePeer::addIceCandidate(IceCandidate c) {
    // Candidates that come before the remote description are refused with false; they are neither
    // queued nor thrown on.
    if (state_ == ConnectionState::closed || !hasRemote || !c.candidate.startsWith("candidate:")) co_return false;
    added.push_back(std::move(c));
    co_return true;
}

void FakePeer::dropVideoSenders() {
    std::erase_if(senders, [](const TrackPtr& t) { return t && t->kind() == QLatin1String("video"); });
}

QCoro::Task<RtcStats> FakePeer::stats() {
    co_return RtcStats{state_ == ConnectionState::connected ? 1000 : 0,
                       state_ == ConnectionState::connected ? 1000 : 0, 1.0};
}

void FakePeer::close() {
    state_ = ConnectionState::closed;
}

void FakePeer::emitState(ConnectionState s) {
    // Closed is final: no later state is stored or told, and close() itself calls nothing back.
    if (state_ == ConnectionState::closed) return;
    state_ = s;
    if (onConnectionState) onConnectionState(s);
}

void FakePeer::maybeConnect() {
    // Both description setters come here, and whichever runs second gets past this check.
    if (!hasLocal || !hasRemote || state_ == ConnectionState::connected) return;
    QTimer::singleShot(0, this, [this] {
        // Checked again because the peer may have closed meanwhile, or two queued timers may both
        // fire; only the first reports the connection.
        if (state_ == ConnectionState::closed || state_ == ConnectionState::connected) return;
        emitState(ConnectionState::connected);
    });
}

QCoro::Task<StreamPtr> FakeRtcEngine::openMedia(bool video) {
    if (refuseMedia) throw std::runtime_error("no media device");
    auto s = std::make_shared<FakeStream>();
    s->add(std::make_shared<FakeTrack>(QStringLiteral("audio")));
    if (video) s->add(std::make_shared<FakeTrack>(QStringLiteral("video")));
    opened.push_back(s);
    co_return s;
}

std::unique_ptr<PeerConnection> FakeRtcEngine::createPeer(const PeerConfig& config) {
    if (!missingPart.isEmpty()) throw std::runtime_error(missingPart.toStdString());
    auto p = std::make_unique<FakePeer>(config);
    // The caller owns the peer; the list's QPointer turns null when it is destroyed.
    peers.push_back(p.get());
    return p;
}

}  // namespace fenk::rtc
