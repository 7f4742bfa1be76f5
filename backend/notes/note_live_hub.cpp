/*
 * Puts the edits of each note into one numbered sequence and fans them out to the note's open
 * streams. An edit is transformed over the logged edits its sender had not seen, applied to a
 * cached document, logged as a row and broadcast once the commit is done. A stream starts either
 * with the logged edits it missed or with the whole document, which is rebuilt from the record's
 * snapshot plus the log. The record's "version" ties these together: a cached document counts only
 * while its version equals it, and the next edit gets the number after it. Startup recovery
 * therefore has to bring that number up to the log before edits are accepted.
 */
#include "backend/notes/note_live_hub.h"

#include "backend/program/local_server.h"
#include "backend/notes/note_book.h"
#include "backend/notes/note_version_routes.h"
#include "backend/raw_connection.h"
#include "engine/stall_watchdog.h"
#include "notes/delta/delta_algebra.h"
#include "notes/delta/delta_json.h"
#include "notes/delta/note_document.h"
#include "notes/live/collab.h"
#include "util/json_safe.h"

#include <QDateTime>
#include <QTimer>

namespace fenk::backend {

using notes::Delta;

namespace {

HttpReply rejected(int status, const char* why) { return HttpReply::json({{"error", why}}, status); }

}  // namespace

// The server is the QObject parent, so it deletes the hub; the object name is what of() searches
// for.
NoteLiveHub::NoteLiveHub(LocalServer& server) : QObject(&server), server_(server) {
    setObjectName(QStringLiteral("noteLiveHub"));
}

// Null until a hub has been constructed on this server.
NoteLiveHub* NoteLiveHub::of(LocalServer& server) { return server.findChild<NoteLiveHub*>(QStringLiteral("noteLiveHub")); }

namespace {

// UTF-8 bytes of what a change inserts, as a document stores them.
qint64 insertedBytes(const Delta& change) {
    // Retains and deletes add nothing here. accept() also runs this on the inverse of a change,
    // whose inserts are the text the change deleted.
    qint64 n = 0;
    for (const notes::DeltaOp& op : change.ops())
        if (op.isInsert()) n += notes::documentBytes(Delta().push(op));
    return n;
}

// Comment anchors follow the text, so a client that loads them later finds them in place.
void moveComments(Json& note, const Delta& change) {
    const auto it = note.find("comments");
    if (it == note.end() || !it->is_array()) return;
    for (Json& c : *it) {
        // A reply has a parent and no range to move; a comment already marked gone stays as it is.
        if (!jsafe::text(c, "parent").empty() || jsafe::flag(c, "gone")) continue;
        const auto moved = notes::collab::shiftRange(change, jsafe::integer(c, "index"), jsafe::integer(c, "length"));
        if (moved) {
            c["index"] = moved->index;
            c["length"] = moved->length;
        } else {
            // The commented text was deleted. The index stays at its last value, and the flag
            // keeps later edits from moving this comment again.
            c["length"] = 0;
            c["gone"] = true;
        }
    }
}

// What an accepted edit changes in the note's record besides its document.
void recordEdit(Json& note, qint64 v, qint64 at, const QString& user, const Delta& change) {
    // Shared by accept() and recover(), so a replayed edit leaves the same fields as a live one.
    // It must run once per revision: a second run would shift the comment anchors twice.
    note["version"] = v;
    note["updatedAt"] = at;
    note["editedBy"] = user.toStdString();
    moveComments(note, change);
}

}  // namespace

// The bound is exclusive: since 40 gives 41 and up. Rows are returned as found, so callers that
// need an unbroken run check the count and the first revision themselves.
std::vector<NoteLiveHub::Logged> NoteLiveHub::loggedAfter(const QString& noteID, qint64 since) {
    std::vector<Logged> out;
    auto& q = server_.store.db().cached(
        "SELECT v, at, user, cid, delta FROM note_ops WHERE note=?1 AND v>?2 ORDER BY v");
    q.bind(1, noteID.toStdString()).bind(2, since);
    while (q.step()) {
        Logged e;
        e.v = q.integer(0);
        e.at = q.integer(1);
        e.user = QString::fromStdString(q.text(2));
        e.cid = QString::fromStdString(q.text(3));
        const std::string wire = q.text(4);
        e.bytes = qint64(wire.size());
        // Parsing with exceptions off yields a discarded value for malformed text instead of
        // throwing.
        e.delta = notes::collab::deltaFromWire(Json::parse(wire, nullptr, false));
        out.push_back(std::move(e));
    }
    // The statement is cached and used again, so it is reset before leaving.
    q.reset();
    return out;
}

// Rebuilds the document only when the cached version differs from the record's. The reference
// points into docs_ and must not be held while entries are added to or removed from it.
NoteLiveHub::CachedDoc& NoteLiveHub::document(const QString& noteID, const Json& note) {
    CachedDoc& cached = docs_[noteID];
    const qint64 version = jsafe::integer(note, "version");
    if (cached.version != version) {
        Delta doc = notes::documentFromStoredText(QString::fromStdString(jsafe::text(note, "delta")));
        cached.loggedOps = cached.loggedBytes = 0;
        // A record without "deltaV" counts as holding its document at the current version, so
        // nothing is replayed.
        const qint64 from = jsafe::integer(note, "deltaV", version);
        if (from < version) {
            // The edits after the snapshot, composed into one change first:
            // each then costs what it changes, not the document's length.
            Delta edits;
            // With deltaV 40 and version 43, edits 41, 42 and 43 are composed and applied in one
            // go; a row 44 would be left out.
            for (const Logged& e : loggedAfter(noteID, from)) {
                if (e.v > version) break;
                edits = notes::compose(edits, e.delta);
                ++cached.loggedOps;
                cached.loggedBytes += e.bytes;
            }
            if (auto changed = notes::applyChange(doc, edits)) doc = std::move(*changed);
        }
        cached.doc = std::move(doc);
        cached.version = version;
        // Measured over the whole document here; after this accept() only adds the difference each
        // edit makes.
        cached.length = cached.doc.length();
        cached.bytes = notes::documentBytes(cached.doc);
    }
    return cached;
}

// Tries the cheapest source first: the cached document, then a snapshot that is already current,
// and only then a replay of the log. An unknown note gives the empty document.
Delta NoteLiveHub::currentDocument(const QString& noteID) {
    const Json* note = note_book::find(server_, noteID);
    if (!note) return notes::emptyDocument();
    const qint64 version = jsafe::integer(*note, "version");
    if (const auto it = docs_.constFind(noteID); it != docs_.constEnd() && it->version == version) return it->doc;
    // A current snapshot is read as it is, without keeping the document.
    if (jsafe::integer(*note, "deltaV", version) == version)
        return notes::documentFromStoredText(QString::fromStdString(jsafe::text(*note, "delta")));
    // Loaded for a reader while nobody has it open: its record catches up,
    // and the document is not kept.
    if (!streams_.contains(noteID) && note_book::kept(server_, noteID)) scheduleSnapshot(noteID);
    return document(noteID, *note).doc;
}

void NoteLiveHub::scheduleSnapshot(const QString& noteID) {
    // Several requests before the timer fires lead to one snapshot.
    if (snapshotDue_.contains(noteID)) return;
    snapshotDue_.insert(noteID);
    // In a turn of its own: the edit that made it due is answered first.
    QTimer::singleShot(0, this, [this, noteID] {
        const StallWatchdog::Elsewhere serving;  // the server's turn, not a UI's
        // A direct snapshot() or noteDeleted() may have cleared the mark since the timer was set;
        // then there is nothing left to do.
        if (snapshotDue_.contains(noteID)) snapshot(noteID);
    });
}

// Folds the logged edits into the record, then trims both tables. The trimming also runs when the
// stored document is already current.
void NoteLiveHub::snapshot(const QString& noteID) {
    // Cleared first, so that an edit accepted later can schedule the next snapshot.
    snapshotDue_.remove(noteID);
    const Json* note = note_book::kept(server_, noteID);
    if (!note) return;
    const std::string key = noteID.toStdString();
    const qint64 version = jsafe::integer(*note, "version");
    if (jsafe::integer(*note, "deltaV", version) != version || !note->contains("deltaV")) {
        // Has to come before the deletion below, because rebuilding the document may need those
        // very rows.
        CachedDoc& cached = document(noteID, *note);
        const std::string text = notes::documentToStoredText(cached.doc).toStdString();
        Json& stored = server_.store.edit("notes", key);
        stored["delta"] = text;
        stored["deltaV"] = version;
        // The thresholds in accept() count from the latest snapshot.
        cached.loggedOps = cached.loggedBytes = 0;
    }
    // Written in the same commit as the record: the log always holds every
    // edit after the stored snapshot.
    server_.store.begin();
    // At version 1500 the rows up to 1300 go and 1301 to 1500 stay. Below version 200 the bound is
    // negative or zero and no numbered edit matches.
    server_.store.db()
        .cached("DELETE FROM note_ops WHERE note=?1 AND v<=?2")
        .bind(1, key)
        .bind(2, version - kKeptOps)
        .run();
    // The subquery finds the revision of the 200th most recent client, and rows older than that
    // go. With fewer than 200 clients it yields NULL, the comparison is not true for any row, and
    // nothing is deleted.
    server_.store.db()
        .cached("DELETE FROM note_clients WHERE note=?1 AND v<(SELECT v FROM note_clients WHERE note=?1"
                " ORDER BY v DESC LIMIT 1 OFFSET ?2)")
        .bind(1, key)
        .bind(2, kKeptClientIDs - 1)
        .run();
    // A note nobody has open holds no memory.
    if (!streams_.contains(noteID)) docs_.remove(noteID);
}

// Moves edits kept in the older form into the log, then replays into each record the logged edits
// past its version. Only the record's fields are replayed; the document follows later through
// document(), since "deltaV" stays behind.
void NoteLiveHub::recover() {
    sql::Db& db = server_.store.db();
    Json& all = server_.data["notes"];
    if (!all.is_object()) return;
    // The edits' former home, a record per note: into the log, once.
    if (auto old = server_.data.find("noteOps"); old != server_.data.end() && old->is_object() && !old->empty()) {
        server_.store.begin();
        for (auto it = old->begin(); it != old->end(); ++it) {
            const qint64 first = jsafe::integer(*it, "first", 1);
            // The old list has no revision per entry, so it is counted up from "first": first 7
            // with three entries gives rows 7, 8 and 9. A row that already exists is left alone,
            // and the time is stored as 0.
            qint64 v = first;
            for (const Json& e : jsafe::list(*it, "ops"))
                db.cached("INSERT OR IGNORE INTO note_ops(note, v, at, user, cid, delta) VALUES(?1, ?2, 0, ?3, ?4, ?5)")
                    .bind(1, it.key())
                    .bind(2, v++)
                    .bind(3, jsafe::text(e, "user"))
                    .bind(4, jsafe::text(e, "cid"))
                    .bind(5, jsafe::member(e, "delta").dump())
                    .run();
            for (const auto& [cid, last] : jsafe::object(*it, "clients").items())
                if (const auto n = jsafe::asInteger(last))
                    db.cached("INSERT OR REPLACE INTO note_clients(note, cid, v) VALUES(?1, ?2, ?3)")
                        .bind(1, it.key())
                        .bind(2, cid)
                        .bind(3, *n)
                        .run();
        }
        *old = Json::object();
        // The emptied object is marked as changed, so that the move is not repeated on the next
        // start.
        server_.store.touch("noteOps");
    }
    // Records from before the log hold their document at their revision.
    for (auto it = all.begin(); it != all.end(); ++it)
        if (it->is_object() && it->contains("delta") && !it->contains("deltaV"))
            (*it)["deltaV"] = jsafe::integer(*it, "version");
    // Collected before the loop, which deletes from the same table and runs further queries on it.
    std::vector<std::pair<std::string, qint64>> logged;
    auto& q = db.cached("SELECT note, MAX(v) FROM note_ops GROUP BY note");
    while (q.step()) logged.emplace_back(q.text(0), q.integer(1));
    q.reset();
    for (const auto& [id, last] : logged) {
        const QString noteID = QString::fromStdString(id);
        const auto it = all.find(id);
        // With the note missing or flagged as deleted there is no record to replay into, so its
        // rows leave both tables.
        if (it == all.end() || !it->is_object() || jsafe::flag(*it, "deleted")) {
            server_.store.begin();
            db.cached("DELETE FROM note_ops WHERE note=?1").bind(1, id).run();
            db.cached("DELETE FROM note_clients WHERE note=?1").bind(1, id).run();
            continue;
        }
        Json& note = *it;
        if (last <= jsafe::integer(note, "version")) continue;
        for (const Logged& e : loggedAfter(noteID, jsafe::integer(note, "version"))) {
            // Replay stops at a gap: from version 10 with rows 11, 12 and 14, the record ends at
            // 12.
            if (e.v != jsafe::integer(note, "version") + 1) break;
            recordEdit(note, e.v, e.at, e.user, e.delta);
        }
    }
}

void NoteLiveHub::send(Stream& stream, const notes::LiveEvent& event) {
    if (!stream.connection) return;
    // One server-sent event is a data line closed by an empty line. The JSON is dumped without
    // line breaks, so it fits on that one line.
    stream.connection->writeChunk("data: " + QByteArray::fromStdString(notes::liveEventJson(event).dump()) + "\n\n");
}

// The event is serialized once for all receivers. An empty exceptCid excludes nobody, as client
// ids are not empty.
void NoteLiveHub::broadcast(const QString& noteID, const notes::LiveEvent& event, const QString& exceptCid) {
    const auto it = streams_.constFind(noteID);
    if (it == streams_.constEnd()) return;
    const QByteArray chunk = "data: " + QByteArray::fromStdString(notes::liveEventJson(event).dump()) + "\n\n";
    for (const StreamPtr& s : *it)
        if (s->connection && s->cid != exceptCid) s->connection->writeChunk(chunk);
}

// Does nothing for a stream that was already dropped. Callers count on this: they drop a stream
// and then close its connection, whose disconnect signal leads here a second time.
void NoteLiveHub::drop(const StreamPtr& stream, bool tellOthers) {
    auto it = streams_.find(stream->noteID);
    if (it == streams_.end()) return;
    auto& list = *it;
    const auto found = std::find(list.begin(), list.end(), stream);
    if (found == list.end()) return;
    list.erase(found);
    stream->keepAlive.cancel();
    if (list.empty()) {
        // Empty lists are removed, so finding a note in streams_ means that somebody has it open.
        streams_.erase(it);
        // The note is closed: its edits go into a snapshot.
        scheduleSnapshot(stream->noteID);
    }
    if (tellOthers)
        broadcast(stream->noteID, notes::LivePresence{stream->cid, stream->userID, std::nullopt, true});
}

// The farewell is sent while the stream still has its connection. That pointer is copied because
// the connection is closed only after the drop, when its disconnect has nothing left to announce.
void NoteLiveHub::bye(const StreamPtr& stream) {
    send(*stream, notes::LiveBye{});
    QPointer<RawConnection> connection = stream->connection;
    drop(stream, true);
    if (connection) {
        connection->writeChunk({});
        connection->close();
    }
}

void NoteLiveHub::open(RawConnection& connection, const QString& noteID, const QString& cid, const QString& userID,
                       std::optional<qint64> since, const QString& role) {
    const Json* note = note_book::live(server_, noteID);
    if (!note) return connection.reply(rejected(404, "no such note"));
    // Streams hold server room: one user keeps a few, never enough to crowd others out.
    int mine = 0;
    // Counts this user's streams over all notes except the one this request would replace. A
    // client at the limit of 16 that reconnects with the same id counts 15 and is let in.
    for (const auto& list : std::as_const(streams_))
        for (const StreamPtr& s : list)
            mine += s->userID == userID && !(s->noteID == noteID && s->cid == cid) ? 1 : 0;
    if (mine >= kMaxStreamsPerUser) return connection.reply(rejected(429, "too many open live streams"));
    // One stream per client id: a reconnect replaces the old one.
    if (auto it = streams_.find(noteID); it != streams_.end()) {
        // A copy, because drop() erases from the list and may remove the whole entry.
        const std::vector<StreamPtr> list = *it;
        for (const StreamPtr& s : list) {
            if (s->cid != cid) continue;
            QPointer<RawConnection> old = s->connection;
            // Others are not told of a leaving, since the same client is coming back. Dropping
            // before the abort keeps the disconnect handler from announcing it.
            drop(s, false);
            if (old) old->abort();
        }
    }
    connection.writeHead(200, {{"Content-Type", "text/event-stream; charset=utf-8"},
                               {"Cache-Control", "no-cache"},
                               {"Transfer-Encoding", "chunked"}});
    auto stream = std::make_shared<Stream>();
    stream->connection = &connection;
    stream->noteID = noteID;
    stream->cid = cid;
    stream->userID = userID;
    stream->role = role;

    const qint64 version = jsafe::integer(*note, "version");
    notes::LiveHello hello;
    hello.role = role;
    // The new stream is not in the list yet, so its hello names only the others.
    for (const StreamPtr& s : streams_.value(noteID))
        hello.users.append({s->cid, s->userID, s->sel});
    std::vector<Logged> missed;
    // At version 500 a client can resume from 300 to 500; from 299 it gets the whole document.
    bool resume = since && *since >= 0 && *since <= version && *since >= version - kKeptOps;
    if (resume) {
        missed = loggedAfter(noteID, *since);
        // The log must really hold the run: from 495 to 500 takes five rows starting at 496. With
        // since equal to version there are none, and the hello alone resumes the client.
        resume = qint64(missed.size()) >= version - *since && (missed.empty() || missed.front().v == *since + 1);
    }
    if (resume) {
        hello.v = *since;
        hello.resume = true;
        send(*stream, hello);
        for (const Logged& e : missed)
            if (e.v <= version) send(*stream, notes::LiveOp{e.v, e.delta, e.user, e.cid});
    } else {
        hello.v = version;
        hello.delta = document(noteID, *note).doc;
        send(*stream, hello);
    }
    // Joins the list after its hello and replay are written, so that no broadcast gets ahead of
    // them.
    streams_[noteID].push_back(stream);
    // The stream owns the timer, so a strong pointer in the timer's callback would keep the stream
    // alive for good.
    std::weak_ptr<Stream> weak = stream;
    stream->keepAlive = Clock::I().periodic(kKeepAliveMs, this, [weak] {
        // A line starting with a colon is a comment in an event stream; clients ignore it.
        if (auto s = weak.lock(); s && s->connection) s->connection->writeChunk(": keep-alive\n\n");
    });
    connect(&connection, &RawConnection::disconnected, this, [this, weak] {
        if (auto s = weak.lock()) drop(s, true);
    });
}

// Checks the base, transforms the edit up to the current version, tries it on the cached document,
// then logs it and updates the record. Each refusal leaves the log, the record and the cached
// content as they were.
HttpReply NoteLiveHub::accept(const QString& noteID, const QString& userID, const QString& cid, qint64 base,
                              const Delta& delta) {
    const Json* note = note_book::live(server_, noteID);
    if (!note) return rejected(404, "no such note");
    const qint64 version = jsafe::integer(*note, "version");
    const std::string key = noteID.toStdString();
    sql::Db& db = server_.store.db();
    // A resend racing its original: that client has had a later edit accepted.
    qint64 lastOfClient = -1;
    {
        auto& q = db.cached("SELECT v FROM note_clients WHERE note=?1 AND cid=?2");
        q.bind(1, key).bind(2, cid.toStdString());
        if (q.step()) lastOfClient = q.integer(0);
        q.reset();
    }
    // A client whose edit became revision 12 sends its next one on base 12 or later. One on base
    // 11 is a repeat, so it is answered as applied and not inserted again.
    if (base < lastOfClient) return HttpReply::json({{"v", version}, {"applied", true}});
    if (base < 0 || base > version) return rejected(400, "base is not a revision of this note");
    if (base < version - kKeptOps) return rejected(409, "base is older than the kept operations");
    std::vector<Logged> since;
    if (base < version) {
        since = loggedAfter(noteID, base);
        // A gap in the log cannot be transformed over. The count is tested first, so front() is
        // not reached on an empty list.
        if (qint64(since.size()) < version - base || since.front().v != base + 1)
            return rejected(409, "base is older than the kept operations");
    }

    if (const QString why = notes::embedsProblem(delta); !why.isEmpty())
        return HttpReply::json({{"error", why.toStdString()}}, 400);
    // Line breaks as every client's view counts them.
    Delta change = notes::normalizedLineBreaks(delta);
    // Taken in revision order: an edit on base 40 at version 43 passes over 41, 42 and 43 and then
    // fits the current document.
    for (const Logged& e : since)
        if (e.v <= version) change = notes::transform(e.delta, change, true);
    CachedDoc& cached = document(noteID, *note);
    if (change.baseLength() > cached.length) return rejected(400, "the edit reaches past the end of the note");
    if (notes::splitsSurrogatePair(cached.doc, change)) return rejected(400, "the edit cuts a character in two");
    // The length follows from the change alone: 999,990 positions plus 20 inserted and 5 deleted
    // make 1,000,005, which is refused.
    const qint64 length = cached.length + change.changeLength();
    if (length > kMaxNoteLength) return rejected(400, "the note is too long");
    // Applied in place around the change only; undone when refused.
    const std::optional<Delta> inverse = notes::applyLocally(cached.doc, change);
    if (!inverse) return rejected(400, "the edit reaches past the end of the note");
    // The inverse inserts what the change deleted: inserting 2 bytes and deleting 3 makes the
    // total one less.
    const qint64 bytes = cached.bytes + insertedBytes(change) - insertedBytes(*inverse);
    // The cached document holds inserts only, so its last one is all there
    // is to look at (endsWithLineBreak would walk every operation).
    const auto& ops = cached.doc.ops();
    const bool endsWithBreak = !ops.empty() && !ops.back().isEmbed() && ops.back().text.endsWith(QLatin1Char('\n'));
    const char* refusal = !endsWithBreak ? "a note ends with a line break"
                          : bytes > kMaxNoteBytes ? "the note is too long"
                                                  : nullptr;
    if (refusal) {
        // Without this the refused edit would stay in docs_ under an unchanged version, and
        // document() would go on serving it. The cached length and bytes have not been touched
        // yet.
        notes::applyLocally(cached.doc, *inverse);
        return rejected(400, refusal);
    }

    const qint64 next = version + 1;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const Delta& after = cached.doc;
    // The document is already changed at this point, so the state before the edit is composed from
    // it and the inverse, and only if the callback is called.
    note_versions::beforeEdit(server_, noteID, userID, [&after, &inverse] { return notes::compose(after, *inverse); });
    // The edit is one row of the log, committed before the answer; the
    // record changes in memory only (see the header).
    const std::string wire = notes::deltaToJson(change).dump();
    server_.store.begin();
    db.cached("INSERT INTO note_ops(note, v, at, user, cid, delta) VALUES(?1, ?2, ?3, ?4, ?5, ?6)")
        .bind(1, key)
        .bind(2, next)
        .bind(3, now)
        .bind(4, userID.toStdString())
        .bind(5, cid.toStdString())
        .bind(6, wire)
        .run();
    // Moves the client's last revision forward; the repeat check above reads it on the next post.
    db.cached("INSERT INTO note_clients(note, cid, v) VALUES(?1, ?2, ?3)"
              " ON CONFLICT(note, cid) DO UPDATE SET v=excluded.v")
        .bind(1, key)
        .bind(2, cid.toStdString())
        .bind(3, next)
        .run();
    Json& stored = server_.data["notes"][key];
    // A record from before the log: its document is at its revision.
    if (!stored.contains("deltaV")) stored["deltaV"] = version;
    recordEdit(stored, next, now, userID, change);
    // Set together with the record's version; a mismatch would make the next document() call
    // rebuild everything from the log.
    cached.version = next;
    cached.length = length;
    cached.bytes = bytes;
    ++cached.loggedOps;
    cached.loggedBytes += qint64(wire.size());
    if (cached.loggedOps >= kSnapshotOps || cached.loggedBytes >= kSnapshotBytes) scheduleSnapshot(noteID);

    QPointer<NoteLiveHub> self(this);
    // Waits for the commit, so no stream hears of an edit whose row is not stored. The author's
    // own stream gets it too, with its cid in the event. The hub may be gone by then, hence the
    // guarded pointer.
    server_.store.afterCommit([self, noteID, event = notes::LiveOp{next, change, userID, cid}] {
        if (self) self->broadcast(noteID, event);
    });
    return HttpReply::json({{"v", next}});
}

bool NoteLiveHub::presence(const QString& noteID, const QString& userID, const QString& cid,
                           std::optional<notes::NoteSel> sel) {
    const Json* note = note_book::live(server_, noteID);
    if (!note) return false;
    const auto it = streams_.constFind(noteID);
    if (it == streams_.constEnd()) return false;
    StreamPtr stream;
    // Client id and user must both match the open stream.
    for (const StreamPtr& s : *it)
        if (s->cid == cid && s->userID == userID) stream = s;
    if (!stream) return false;
    if (sel) {
        const qint64 length = document(noteID, *note).length;
        // In a note of 100 positions, index 95 with length 20 becomes 95 and 5, and index 130
        // becomes 100 and 0. The length is limited after the index because it depends on it.
        sel->index = std::clamp<qint64>(sel->index, 0, length);
        sel->length = std::clamp<qint64>(sel->length, 0, length - sel->index);
    }
    // Kept on the stream so that the hello of a later client can show it. No selection clears the
    // earlier one.
    stream->sel = sel;
    broadcast(noteID, notes::LivePresence{cid, userID, sel, false}, cid);
    return true;
}

void NoteLiveHub::tell(const QString& noteID, const notes::LiveEvent& event) {
    QPointer<NoteLiveHub> self(this);
    server_.store.afterCommit([self, noteID, event] {
        if (self) self->broadcast(noteID, event);
    });
}

void NoteLiveHub::accessChanged(const QString& noteID) {
    const Json* note = note_book::live(server_, noteID);
    // A copy, since the loop drops streams from the original list.
    const std::vector<StreamPtr> list = streams_.value(noteID);
    for (const StreamPtr& s : list) {
        // A note that is no longer live gives an empty role, so all of its streams end with a bye.
        const QString role = note ? note_book::roleOf(server_, *note, s->userID) : QString();
        if (role.isEmpty()) {
            bye(s);
        } else if (role != s->role) {
            // Still allowed, with another role: end the stream so that the
            // client reconnects and its new hello carries the new role.
            QPointer<RawConnection> old = s->connection;
            drop(s, true);
            if (old) old->abort();
        }
    }
}

void NoteLiveHub::noteDeleted(const QString& noteID) {
    const std::vector<StreamPtr> list = streams_.value(noteID);
    for (const StreamPtr& s : list) bye(s);
    if (note_book::kept(server_, noteID)) {
        // In the trash: kept whole in its record.
        snapshot(noteID);
    } else {
        // The bye of the last stream has just scheduled a snapshot; without the mark its timer
        // does nothing.
        snapshotDue_.remove(noteID);
        server_.store.begin();
        server_.store.db().cached("DELETE FROM note_ops WHERE note=?1").bind(1, noteID.toStdString()).run();
        server_.store.db().cached("DELETE FROM note_clients WHERE note=?1").bind(1, noteID.toStdString()).run();
    }
    // Comes last, because snapshot() above may still need the cached document or load it anew.
    docs_.remove(noteID);
}

// A note without streams gives 0.
int NoteLiveHub::openStreams(const QString& noteID) const { return int(streams_.value(noteID).size()); }

}  // namespace fenk::backend
