#pragma once
// The live side of notes: every open event stream (one per note and client
// id), the accepting of edits in one order per note, and the fan-out of
// operations and presence to the streams.
//
// Keeping: an accepted edit is one row appended to the store's table
// note_ops (and its client's last revision in note_clients), committed before
// it is acknowledged; the note's record is not written for it, so an edit
// costs the same in a long note as in a short one. The record's "delta" is a
// snapshot of the document at revision "deltaV", rewritten every
// kSnapshotOps edits or kSnapshotBytes of logged edits, when the last stream
// of the note closes, and when the note goes to the trash; the record's other
// fields ("version", "updatedAt", "editedBy", comment anchors) are kept in
// memory edit by edit and written whenever the record is. Loading a note is
// its snapshot plus the logged edits after it; on start, the edits past the
// record's revision are replayed into it. A snapshot drops the logged edits
// it holds except the last kKeptOps, from which a client can resume or an
// edit based on an older revision is transformed.
#include "engine/clock.h"
#include "notes/delta/delta.h"
#include "notes/live/live_events.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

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
    // A snapshot is due after this many logged edits, or this many bytes of them.
    static constexpr qint64 kSnapshotOps = 1000;
    static constexpr qint64 kSnapshotBytes = 1 << 20;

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

    // The note's document as it stands (its snapshot when no edit came since).
    notes::Delta currentDocument(const QString& noteID);
    // Writes the note's document into its record and drops the logged edits
    // the snapshot holds (but the last kKeptOps); nothing when it is current.
    void snapshot(const QString& noteID);
    // After the store is loaded: the edits logged past each record's
    // revision replayed into it (a program killed before it wrote the record).
    void recover();

private:
    struct Stream {
        QPointer<RawConnection> connection;
        QString noteID, cid, userID, role;
        std::optional<notes::NoteSel> sel;
        TimerHandle keepAlive;
    };
    using StreamPtr = std::shared_ptr<Stream>;

    struct CachedDoc;
    CachedDoc& document(const QString& noteID, const Json& note);
    struct Logged {
        qint64 v = 0, at = 0, bytes = 0;
        QString user, cid;
        notes::Delta delta;
    };
    // The logged edits of the note after revision since, oldest first.
    std::vector<Logged> loggedAfter(const QString& noteID, qint64 since);
    void scheduleSnapshot(const QString& noteID);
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
        qint64 length = 0;  // doc.length(), kept up to date edit by edit
        qint64 bytes = 0;   // documentBytes(doc), likewise
        // Logged since the snapshot: what loading the note would replay.
        qint64 loggedOps = 0, loggedBytes = 0;
    };
    QHash<QString, CachedDoc> docs_;
    QSet<QString> snapshotDue_;
};

}  // namespace fenk::backend
