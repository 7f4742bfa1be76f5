#pragma once
// CallService: places, receives and ends the signed-in user's one-to-one
// call. It owns the call state (changed only through reduceCall), the local
// and remote media and the peer connection (call_media.cpp), the ringing and
// the call's timers; it talks to the back end through "/calls" and hears it
// through "fenk.call" notices. Listeners (the call screen, the notifier)
// follow the signal changed().
#include "calls/call_event.h"
#include "calls/call_machine.h"
#include "calls/ringtone_prefs.h"
#include "calls/rtc/rtc_engine.h"
#include "engine/clock.h"
#include "util/json.h"

#include <qcoro/qcorotask.h>
#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace fenk::api {
class BizApi;
}

namespace fenk::calls {

// Built after every IM login and handed to the service.
struct CallDeps {
    api::BizApi* biz = nullptr;  // the back-end client of the signed-in account
    std::function<std::optional<QString>()> me;
    std::function<QString()> device;
    std::function<QCoro::Task<QString>(QString userID)> nameOf;
};

class CallService : public QObject {
    Q_OBJECT
public:
    // Queues that outside input fills are bounded: a peer cannot grow them.
    static constexpr int kMaxPendingSignals = 64;
    static constexpr int kMaxPendingIce = 128;
    // The largest signal payload taken or sent (a session description).
    static constexpr qsizetype kMaxSignalBytes = 64 * 1024;
    static constexpr qint64 kCloseMs = 1'500;
    static constexpr qint64 kPingMs = 10'000;
    // A callee's restart requests are taken at most this often.
    static constexpr qint64 kRestartGapMs = 2'000;
    // The ring watch's period.
    static qint64 watchEvery;
    // True while a group call is being entered, joined or held.
    static std::function<bool()> busyElsewhere;

    explicit CallService(QObject* parent = nullptr);
    ~CallService() override;
    static CallService& I();

    // Wiring of the current login (replaces the previous one).
    void setDeps(CallDeps deps);
    const std::optional<CallDeps>& deps() const { return deps_; }
    // The media engine (the process's by default).
    void setEngine(rtc::RtcEngine* engine) { engine_ = engine; }
    rtc::RtcEngine& engine() const { return engine_ ? *engine_ : rtc::engine(); }
    // The engine is made: asking for it costs the UI thread nothing.
    bool engineReady() const { return engine_ || rtc::engineMade(); }

    // ---- Commands ----
    // A failure's display text, or none when the call was placed.
    QCoro::Task<std::optional<QString>> start(QString peer, QString kind);
    QCoro::Task<std::optional<QString>> accept();
    QCoro::Task<> decline();
    QCoro::Task<> hangup();
    // The account is going: its call (ringing, placing or running) ends and
    // its screen closes at once, without the ended screen's pause.
    QCoro::Task<> leaveAccount();
    void toggleMute();
    void toggleCamera();
    void toggleSpeaker();
    void flipCamera();
    void toVoice();
    void setMinimized(bool on);
    QCoro::Task<> onNotice(CallEvent event);
    QCoro::Task<> restore();

    // ---- What the screens read ----
    const CallState& state() const { return state_; }
    bool inCall() const { return !state_.idleOrEnded(); }
    int lostAfter() const;
    RingtonePrefs& prefs();
    rtc::StreamPtr local() const { return local_; }
    rtc::StreamPtr remote() const { return remote_; }
    bool muted = false, camOff = false, peerMuted = false, peerCamOff = false, speakerOn = false,
         minimized = false;
    QString peerName;
    // A one-shot text for the call screen (it shows it once and clears it).
    QString error;

    // ---- Inside (read by tests) ----
    rtc::PeerConnection* peerConnection() const { return pc_.get(); }
    int pendingSignals() const { return int(pendingSignals_.size()); }
    int pendingIce() const { return int(pendingIce_.size()); }
    bool starting() const { return starting_; }
    // A call being placed before its dial went out (the media may still be
    // loading): the screen shows it at once. hangup() cancels it.
    struct Placing {
        QString peer{};
        QString kind{};
        QString name{};  // the peer's name once looked up
    };
    const std::optional<Placing>& placing() const { return placing_; }

signals:
    void changed();

private:
    void do_(const CallAction& action);
    void notify() { emit changed(); }
    void remember();
    QString errText(std::exception_ptr failure) const;
    // The "code" of a refusal of the back end, "" for any other failure.
    static QString errCode(std::exception_ptr failure);
    void alert(const QString& peer);
    void stopAlerting();
    void ended(const QString& callID, const QString& reason);
    void teardown();
    void resetLocal();
    void scheduleClose();
    void startPing();
    void watchRinging();
    QCoro::Task<> pingOnce(QString callID);
    QCoro::Task<> watchOnce(QString callID);
    QCoro::Task<QString> nameOf(QString userID);
    bool wasMine(const QString& callID, const QString& device) const;
    // Sends a step on a call without waiting (a failure is ignored).
    void fireStep(const QString& callID, const QString& op);

    // call_media.cpp
    QCoro::Task<rtc::StreamPtr> media(bool video);
    // Why calls cannot carry sound here (the media library failed to load), as shown; none when they can.
    // Loads the media library and the device list on a worker first (when not done ahead).
    QCoro::Task<std::optional<QString>> mediaMissing();
    void makePC();
    QCoro::Task<> offer(bool restart = false);
    void send(const QString& type, const Json& data);
    QCoro::Task<> onSignal(CallEvent event);
    QCoro::Task<> flushIce();
    void onConnectionState(const QString& callID, rtc::ConnectionState s);
    void startLostTimer(qint64 ms);
    void giveUp();
    void dropVideo();
    void control(const QString& op, bool on);

    std::optional<CallDeps> deps_;
    rtc::RtcEngine* engine_ = nullptr;
    CallState state_;
    rtc::StreamPtr local_, remote_;
    std::optional<Json> config_;
    std::unique_ptr<rtc::PeerConnection> pc_;
    std::deque<CallEvent> pendingSignals_;
    std::deque<rtc::IceCandidate> pendingIce_;
    bool remoteSet_ = false;
    // Offers made (caller) and taken (callee) on this call: a callee's
    // restart request names the one whose path failed.
    int offersMade_ = 0, offersHeard_ = 0;
    qint64 offeredAt_ = 0;
    TimerHandle pingTimer_, lostTimer_, closeTimer_, ringWatch_;
    // Signals leave strictly one after another, in the order made.
    struct Outgoing {
        api::BizApi* biz = nullptr;
        QString callID{};
        Json body{};
    };
    std::deque<Outgoing> outbox_;
    bool sending_ = false;
    QCoro::Task<> drainOutbox();
    QString mine_;
    bool starting_ = false;
    std::optional<Placing> placing_;
    int placings_ = 0;  // which placing a late name lookup belongs to
    QCoro::Task<> namePlacing(int placing, QString peer);
    std::unique_ptr<RingtonePrefs> prefs_;
};

}  // namespace fenk::calls
