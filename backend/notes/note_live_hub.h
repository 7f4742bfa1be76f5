#pragma once
// The live side of notes: every open event stream (one per note and client
// id), the accepting of edits in one order per note, and the fan-out of
// operations and presence to the streams. Accepted operations are kept per
// note (the last kKeptOps) so that a client can resume from a revision.
#include "engine/clock.h"
#include "notes/delta/delta.h"
#include "notes/live/live_events.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

namespace fenk::backend {

class LocalServer;
class RawConnection;
struct HttpReply;

class NoteLiveHub : public QObject {
    Q_OBJECT
public:
    static constexpr int kKeptOps = 200;
    static constexpr int kKeptClientIDs = 200;
    static constexpr qint64 kKeepAliveMs = 20'000;
    // Open streams of one user at most, over all notes (a new one past it: 429).
    static constexpr int kMaxStreamsPerUser = 16;
    // A note's document may not grow beyond this many positions.
    static constexpr qint64 kMaxNoteLength = 1'000'000;
    // Nor beyond this many bytes as stored: an embed is one position but may
    // be large.
    static constexpr qint64 kMaxNoteBytes = 4'000'000;

    explicit NoteLiveHub(LocalServer& server);

    // The hub installed on this server (see note_live_routes.h).
    static NoteLiveHub* of(LocalServer& server);

    // Takes over a stream request of a user with the right to read the note;
    // since (0 included) replays what came after it, none sends the whole note.
    void open(RawConnection& connection, const QString& noteID, const QString& cid, const QString& userID,
              std::optional<qint64> since, const QString& role);
    // An edit of a user who may edit: answered as the ops post is.
    HttpReply accept(const QString& noteID, const QString& userID, const QString& cid, qint64 base,
                     const notes::Delta& delta);
    // A selection of an open stream; false when that stream is not open.
    bool presence(const QString& noteID, const QString& userID, const QString& cid,
                  std::optional<notes::NoteSel> sel);

    // Tells every open stream of the note, once the change is committed.
    void tell(const QString& noteID, const notes::LiveEvent& event);
    // The note's rights changed: streams of users who lost it get a bye.
    void accessChanged(const QString& noteID);
    // The note is gone: every stream gets a bye.
    void noteDeleted(const QString& noteID);

    int openStreams(const QString& noteID) const;

private:
    struct Stream {
        QPointer<RawConnection> connection;
        QString noteID, cid, userID, role;
        std::optional<notes::NoteSel> sel;
        TimerHandle keepAlive;
    };
    using StreamPtr = std::shared_ptr<Stream>;

    const notes::Delta& document(const QString& noteID, const Json& note);
    void send(Stream& stream, const notes::LiveEvent& event);
    void broadcast(const QString& noteID, const notes::LiveEvent& event, const QString& exceptCid = {});
    // Drops a stream; others hear it left unless it was replaced.
    void drop(const StreamPtr& stream, bool tellOthers);
    void bye(const StreamPtr& stream);

    LocalServer& server_;
    QHash<QString, std::vector<StreamPtr>> streams_;  // note id -> its streams
    struct CachedDoc {
        qint64 version = -1;
        notes::Delta doc;
        qint64 bytes = 0;  // documentBytes(doc), kept up to date edit by edit
    };
    QHash<QString, CachedDoc> docs_;
};

}  // namespace fenk::backend
