#pragma once
// The live session of one open note: keeps its event stream open and
// reconnects it with back-off (1, 2, 5, then 10 s), feeds every operation
// through the OT client, posts this client's edits one at a time, sends one
// again after a broken connection without ever sending it twice, keeps the
// other clients and their selections, and publishes this client's selection
// (at most one post per 200 ms, plus a heartbeat every 30 s). All timing
// runs on the injectable clock.
#include "engine/clock.h"
#include "notes/live/live_events.h"
#include "notes/live/live_transport.h"
#include "notes/live/note_journal.h"
#include "notes/live/ot_client.h"

#include <QHash>
#include <QMap>
#include <QObject>

#include <functional>
#include <memory>

namespace fenk::notes {

enum class LiveStatus { connecting, live, gone };

class NoteLive : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kPresenceThrottleMs = 200;
    static constexpr qint64 kHeartbeatMs = 30'000;
    // Every open editor posts its selection at least once per heartbeat: one
    // not heard of for two heartbeats and a margin has stopped, and its caret
    // and selection go.
    static constexpr qint64 kPresenceExpiryMs = 2 * kHeartbeatMs + 5'000;

    struct Callbacks {
        // Show this whole document; first is true for the session's first hello.
        std::function<void(const Delta& doc, bool first)> onDoc;
        // Apply this transformed remote operation.
        std::function<void(const Delta& delta, const LiveOp& op)> onRemote;
        // A hello (after it was handled), another client's presence, a meta, a comment or a bye.
        std::function<void(const LiveEvent& event)> onEvent;
        // A later hello replaced the document and dropped unaccepted edits.
        std::function<void()> onReset;
        // Edits of an earlier run from the journal, brought up to the first
        // document (after onDoc): apply them as local edits.
        std::function<void(const Delta& pending)> onRestored;
    };

    NoteLive(QString cid, QString noteID, std::shared_ptr<LiveTransport> transport, Callbacks callbacks,
             QObject* parent = nullptr);
    ~NoteLive() override;

    // Keeps this session's unacknowledged edits in the journal; when the
    // journal holds edits of the note from before, start() takes over their
    // client id and replays them once the first document has come. Call
    // before start().
    void setJournal(std::shared_ptr<NoteJournal> journal);
    void start();
    void local(const Delta& delta);
    void select(std::optional<NoteSel> selection);
    // Reconnect at once and ask for the whole note.
    void reload();
    void pause();
    void resume();
    void dispose();

    bool connected() const { return status_ == LiveStatus::live; }
    LiveStatus status() const { return status_; }
    // The other clients present, by client id (never this client).
    const QMap<QString, LiveUser>& users() const { return users_; }
    const OtClient& ot() const { return ot_; }
    const QString& cid() const { return cid_; }

signals:
    void statusChanged(fenk::notes::LiveStatus status);
    void usersChanged();

private:
    void connectStream();
    QCoro::Task<> readVersionThenOpen(int generation);
    void open(std::optional<qint64> since);
    void streamFailed(std::exception_ptr error);
    void dropped();
    void goGone();
    void reconnectNow(bool full);
    void onData(const QString& text);
    void onHello(const LiveHello& hello);
    void onOp(const LiveOp& op);
    void onPresence(const LivePresence& presence);
    QCoro::Task<> post(Delta delta);
    void resendIfDue();
    void shiftUsers(const Delta& delta);
    void sendPresence(bool force);
    void setStatus(LiveStatus status);
    void setUsers(QMap<QString, LiveUser> users);
    void expireUsers();
    void writeJournal();
    void catchUp(LiveHello hello, JournalEdits edits);
    void finishCatchUp(const LiveHello& hello, std::optional<Delta> pending);

    QString cid_;
    QString noteID_;
    std::shared_ptr<LiveTransport> transport_;
    Callbacks callbacks_;
    OtClient ot_;
    LiveStatus status_ = LiveStatus::connecting;
    QMap<QString, LiveUser> users_;
    std::unique_ptr<LiveSubscription> subscription_;
    TimerHandle reconnectTimer_;
    TimerHandle presenceTimer_;
    TimerHandle heartbeat_;
    int attempt_ = 0;
    qint64 catchUpVersion_ = 0;
    int generation_ = 0;
    bool joined_ = false;
    bool fullReload_ = false;
    bool resendDue_ = false;
    bool disposed_ = false;
    bool paused_ = false;
    std::optional<NoteSel> selection_;
    bool presenceDirty_ = false;
    QHash<QString, qint64> lastSeen_;  // client id -> when last heard of
    TimerHandle expiry_;
    std::shared_ptr<NoteJournal> journal_;
    std::optional<JournalEdits> restore_;
    // While the journal's edits catch up, the stream's events wait here.
    bool catchingUp_ = false;
    QStringList held_;
    std::unique_ptr<LiveSubscription> catchUpStream_;
};

}  // namespace fenk::notes
