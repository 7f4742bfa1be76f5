#pragma once
// GcallService: the one group call this device can be in. It keeps the
// phase and what the screens show, follows the "fenk.gcall" notices, runs
// the user's commands, keeps the call alive (pings, reconnects) and
// remembers across restarts which call this device is in. Its media half
// (the relay connection, publishing, pulls, levels, teardown) is in
// gcall_media.cpp. Screens follow the signal changed().
#include "engine/clock.h"
#include "gcalls/gcall_deps.h"
#include "gcalls/gcall_relay.h"

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QObject>
#include <QSet>

#include <coroutine>
#include <deque>
#include <optional>

namespace fenk::gcalls {

enum class GcallPhase { idle, incoming, joining, active, ended };
QString phaseText(GcallPhase p);

class GcallService : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kPingMs = 10'000;
    static constexpr qint64 kLevelMs = 300;
    static constexpr qint64 kEndMs = 1'500;
    static constexpr qint64 kGraceMs = 3'000;
    static constexpr qint64 kUpWaitMs = 10'000;
    static constexpr int kDefaultRingSeconds = 45;
    // Outside input fills these; they stay bounded whatever peers send.
    static constexpr int kMaxRemoteStreams = 256;
    static constexpr int kMaxPullKeys = 512;

    explicit GcallService(QObject* parent = nullptr);
    ~GcallService() override;
    static GcallService& I();

    // ---- Wiring (after each IM login) ----
    void attach(GcallDeps deps);
    QCoro::Task<> restore();
    void onNotice(GcallEvent event);

    // ---- Commands: none on success, else the failure's display text ----
    QCoro::Task<std::optional<QString>> start(QString groupID, QString media, std::optional<QString> face, QString name);
    QCoro::Task<std::optional<QString>> join(QString callID, QString groupID, QString media,
                                             std::optional<QString> face, QString name);
    QCoro::Task<std::optional<QString>> accept();
    QCoro::Task<> decline();
    QCoro::Task<> leave(QString error = {});
    QCoro::Task<> toggleMute();
    QCoro::Task<std::optional<QString>> toggleCamera();
    QCoro::Task<std::optional<QString>> toggleScreen();
    void setMinimized(bool on);

    // ---- What the screens read ----
    const std::optional<GcallDeps>& deps() const { return deps_; }
    GcallPhase phase = GcallPhase::idle;
    QString callID, groupID, media = QStringLiteral("voice"), from, fromName, groupName;
    std::optional<QString> groupFace;
    std::optional<GcallView> view;
    bool rejoin = false;
    std::optional<QString> elsewhereCall;
    QStringList ringPeers;
    int ringCount = 0;
    bool muted = false, camOn = false, screenOn = false, speakerOn = false, minimized = false, reconnecting = false;
    QString error;
    int maxPeople = 0, maxVideo = 0;
    QSet<QString> speaking;
    QHash<QString, FaceName> names;
    int generation = 0;
    bool entering = false;
    int reconnectGen = -1;

    bool video() const { return media == QLatin1String("video"); }
    std::optional<QString> me() const;
    FaceName whoIs(const QString& uid) const;
    qint64 reconnectForMs() const;
    // Joining, holding or entering a call (the one-to-one calls ask it).
    bool busy() const { return phase == GcallPhase::joining || phase == GcallPhase::active || entering; }

    // Media state the screens and tests read.
    rtc::StreamPtr mic, cam, screen;
    QHash<QString, rtc::StreamPtr> remoteStreams;
    RelayConnection* connection() const { return pc_.get(); }
    int pcGen() const { return pcGen_; }
    const QSet<QString>& asked() const { return asked_; }
    const QHash<QString, QString>& midKeys() const { return midKey_; }
    bool ringing() const { return ringTimer_.isActive(); }

signals:
    void changed();
    // A group whose call status may have changed (chat banners reload).
    void groupEvent(const QString& groupID);

private:
    using Request = std::function<QCoro::Task<Json>(GcallApi& api)>;
    void notify() { emit changed(); }
    void resetFields();
    void groupChanged(const QString& gid);
    void quiet();
    void ended();
    void otherDevice();
    void quit(const QString& text);
    void remember(const std::optional<QString>& id);
    void alertFor(const QString& uid);
    void onRing(const GcallEvent& e);
    QCoro::Task<> ringNames(int gen, QString id, QString gid, QString fromUid);
    QCoro::Task<> loadRingPeers(QString gid, QString id);
    void ringPeersFrom(const GcallView& v);
    QCoro::Task<> name(QString uid);
    QCoro::Task<std::optional<QString>> enter(QString gid, QString media, QString name, std::optional<QString> face,
                                              Request request);
    void startPing();
    QCoro::Task<> pingOnce(QString id);
    void setView(const GcallView& v);
    QCoro::Task<> report(GcallApi::StateFlags flags);
    QCoro::Task<> stopScreen();
    void setReconnecting(bool on);
    QCoro::Task<> reconnect(bool planned = false);

    // The account that entered the current call.
    QString enteredAs_;

    // gcall_media.cpp
    void makePC(const Json& iceServers, int g);
    // Publishes through the serial chain; pushNow when the caller holds it.
    QCoro::Task<> push(std::vector<LocalTrack> items);
    // Pushes the stream's first video track as `kind`; false when it has none or the push fails.
    QCoro::Task<bool> publishVideo(rtc::StreamPtr stream, QString kind);
    QCoro::Task<> pushNow(std::vector<LocalTrack> items);
    void syncPulls();
    QCoro::Task<> pullSoon(QStringList keys, int attempt);
    struct PullResult {
        QStringList failed{};
        QSet<QString> notReady{};
    };
    QCoro::Task<PullResult> pull(QStringList keys);
    void gotTrack(const QString& key, const rtc::TrackPtr& track, const rtc::StreamPtr& stream);
    void onState(rtc::ConnectionState s);
    QCoro::Task<bool> waitUp();
    enum class Rebuild { stop, retry, rebuilt };
    QCoro::Task<Rebuild> rebuild(int g);
    void scheduleIce(const Json& ttl);
    QCoro::Task<> refreshIce();
    QCoro::Task<> readLevels();
    void dropConnection();
    QCoro::Task<> teardown();
    QCoro::Task<> sendLive();
    void completeUp(bool up);
    static QString trackID(const rtc::TrackPtr& track);

    std::optional<GcallDeps> deps_;
    TimerHandle pingTimer_, levelTimer_, ringTimer_, endTimer_, graceTimer_, iceTimer_, giveUpTimer_, upTimer_;
    std::unique_ptr<RelayConnection> pc_;
    int pcGen_ = 0, liveGen_ = -1;
    bool connected_ = false, resync_ = false;
    QHash<QString, QString> midKey_, trackKey_;
    QHash<QString, rtc::StreamPtr> trackStreams_;
    QSet<QString> asked_;
    QHash<QString, qint64> heard_;
    // The serial chain: one offer/answer exchange at a time. A reset (the
    // call's teardown) lets queued work run stale, so it changes nothing.
    bool chainBusy_ = false;
    int chainEpoch_ = 0;
    std::deque<std::coroutine_handle<>> chainWaiters_;
    friend struct ChainTurn;
    void releaseChain(int epoch);
    void resetChain();
    struct UpWait;
    std::shared_ptr<UpWait> upWaiter_;
};

}  // namespace fenk::gcalls
