#pragma once
// Raises the desktop notices: new chat messages, an incoming call and a
// sign-out while the window is hidden, with the chime and a taskbar flash.
// Everything it needs from the IM session and the desktop runner comes
// through NotifierPorts, which start-up fills (DesktopBridge by default).
#include "im/pipeline/notify_rules.h"

#include <qcoro/qcorotask.h>
#include <QObject>

#include <functional>
#include <optional>

namespace fenk {

class Im;

struct NotifierPorts {
    // Desktop channel (the app sets them; until then nothing is shown).
    std::function<QCoro::Task<>(QString id, QString title, QString body)> notify =
        [](QString, QString, QString) -> QCoro::Task<> { co_return; };
    std::function<QCoro::Task<>()> chime = []() -> QCoro::Task<> { co_return; };
    std::function<QCoro::Task<>(bool call)> attention = [](bool) -> QCoro::Task<> { co_return; };
    std::function<QCoro::Task<>(std::optional<QString> id)> clearNotifications =
        [](std::optional<QString>) -> QCoro::Task<> { co_return; };
    std::function<QCoro::Task<bool>()> requestNotify = []() -> QCoro::Task<bool> { co_return false; };
    // The window is in front (lifecycle resumed).
    std::function<bool()> inFront = [] { return false; };
    // IM session.
    std::function<std::optional<QString>()> openConversationID = [] { return std::nullopt; };
    std::function<std::optional<Json>(const QString& conversationID)> conversation =
        [](const QString&) { return std::nullopt; };
    std::function<std::optional<QString>()> myUserID = [] { return std::nullopt; };
    // Channel book: make the group's channel flag known, then read it.
    std::function<QCoro::Task<>(QString groupID)> ensureChannel;
    std::function<bool(const QString& groupID)> isChannel = [](const QString&) { return false; };
    // The app lock covers the window: notices show no names or texts.
    std::function<bool()> locked = [] { return false; };
};

// The incoming call as the call service shows it.
struct CallNotice {
    QString callID;  // empty when no call
    bool incoming = false;
    QString callerName;
    bool video = false;
};

class Notifier : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kChimeGapMs = 1500;
    // A burst of messages (a sync, a busy group) raises one balloon per gap:
    // every notice is still counted, and the newest is shown when the gap ends.
    static constexpr qint64 kBurstGapMs = 250;

    explicit Notifier(NotifierPorts ports, QObject* parent = nullptr);
    // The single instance, created on first use; the app gives it the desktop's ports.
    static Notifier& I();

    std::function<void(const QString& conversationID)> onOpen;
    bool hidePreview = false;
    bool chime = true;
    std::function<bool(const QString& conversationID, const std::optional<QString>& peer)>
        isPrivate = [](const QString&, const std::optional<QString>&) { return false; };
    NoticeBook book;

    // Once at start-up: the desktop channel's balloon clicks, the IM session's
    // message and revoke streams, and the stored notification switches.
    QCoro::Task<> init(Im& im);
    QCoro::Task<bool> requestPermission();
    QCoro::Task<> signedOut(QString reason);
    void clear(const QString& conversationID);
    void clearAll();
    void flushPending();

    // Handlers for the IM session's streams and the call service.
    QCoro::Task<> onMessage(imsdk::ImMessage m);
    QCoro::Task<> onRevoked(QString clientMsgID);
    // Im's revoke stream: the record's "clientMsgID", when it has one.
    void revokedRecord(const Json& revoke);
    QCoro::Task<> onCall(CallNotice call);
    // A clicked balloon.
    void open(const QString& id);

    NotifierPorts ports;

private:
    QCoro::Task<> post(QString conversationID, QString body, bool alert);
    // True when the notice may be shown now; otherwise it is kept as the burst's newest.
    bool showNow(const QString& conversationID, const QString& body);
    void endBurst();

    struct Burst {
        QString conversationID, body;
    };
    std::optional<Burst> burst_;
    bool burstTimer_ = false;
    std::optional<qint64> lastPost_;

    std::optional<QString> pendingOpen_;
    QHash<QString, QString> titles_;
    qint64 lastChime_ = 0;
    QString ringing_;
};

}  // namespace fenk
