#include "backend/notes/note_live_hub.h"

#include "backend/program/local_server.h"
#include "backend/notes/note_book.h"
#include "backend/notes/note_version_routes.h"
#include "backend/raw_connection.h"
#include "notes/delta/delta_algebra.h"
#include "notes/delta/delta_json.h"
#include "notes/delta/note_document.h"
#include "notes/live/collab.h"
#include "util/json_safe.h"

#include <QDateTime>

namespace fenk::backend {

using notes::Delta;

namespace {

HttpReply rejected(int status, const char* why) { return HttpReply::json({{"error", why}}, status); }

}  // namespace

NoteLiveHub::NoteLiveHub(LocalServer& server) : QObject(&server), server_(server) {
    setObjectName(QStringLiteral("noteLiveHub"));
}

NoteLiveHub* NoteLiveHub::of(LocalServer& server) { return server.findChild<NoteLiveHub*>(QStringLiteral("noteLiveHub")); }

const Delta& NoteLiveHub::document(const QString& noteID, const Json& note) {
    CachedDoc& cached = docs_[noteID];
    const qint64 version = jsafe::integer(note, "version");
    if (cached.version != version) {
        cached.doc = notes::documentFromStoredText(QString::fromStdString(jsafe::text(note, "delta")));
        cached.version = version;
        cached.bytes = notes::documentBytes(cached.doc);
    }
    return cached.doc;
}

namespace {

// How the stored size of doc changes with change: what it inserts minus what
// it deletes, read from the deleted ranges only.
qint64 bytesChange(const Delta& doc, const Delta& change) {
    qint64 at = 0, diff = 0;
    for (const notes::DeltaOp& op : change.ops()) {
        if (op.isRetain()) {
            at += op.count;
        } else if (op.isDelete()) {
            diff -= notes::documentBytes(notes::slice(doc, at, at + op.count));
            at += op.count;
        } else {
            diff += notes::documentBytes(Delta().push(op));
        }
    }
    return diff;
}

}  // namespace

void NoteLiveHub::send(Stream& stream, const notes::LiveEvent& event) {
    if (!stream.connection) return;
    stream.connection->writeChunk("data: " + QByteArray::fromStdString(notes::liveEventJson(event).dump()) + "\n\n");
}

void NoteLiveHub::broadcast(const QString& noteID, const notes::LiveEvent& event, const QString& exceptCid) {
    const auto it = streams_.constFind(noteID);
    if (it == streams_.constEnd()) return;
    const QByteArray chunk = "data: " + QByteArray::fromStdString(notes::liveEventJson(event).dump()) + "\n\n";
    for (const StreamPtr& s : *it)
        if (s->connection && s->cid != exceptCid) s->connection->writeChunk(chunk);
}

void NoteLiveHub::drop(const StreamPtr& stream, bool tellOthers) {
    auto it = streams_.find(stream->noteID);
    if (it == streams_.end()) return;
    auto& list = *it;
    const auto found = std::find(list.begin(), list.end(), stream);
    if (found == list.end()) return;
    list.erase(found);
    stream->keepAlive.cancel();
    if (list.empty()) streams_.erase(it);
    if (tellOthers)
        broadcast(stream->noteID, notes::LivePresence{stream->cid, stream->userID, std::nullopt, true});
}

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
    for (const auto& list : std::as_const(streams_))
        for (const StreamPtr& s : list)
            mine += s->userID == userID && !(s->noteID == noteID && s->cid == cid) ? 1 : 0;
    if (mine >= kMaxStreamsPerUser) return connection.reply(rejected(429, "too many open live streams"));
    // One stream per client id: a reconnect replaces the old one.
    if (auto it = streams_.find(noteID); it != streams_.end()) {
        const std::vector<StreamPtr> list = *it;
        for (const StreamPtr& s : list) {
            if (s->cid != cid) continue;
            QPointer<RawConnection> old = s->connection;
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
    const Json& log = jsafe::member(jsafe::member(server_.data, "noteOps"), noteID.toStdString());
    const qint64 first = jsafe::integer(log, "first", version + 1);
    const Json& ops = jsafe::list(log, "ops");
    notes::LiveHello hello;
    hello.role = role;
    for (const StreamPtr& s : streams_.value(noteID))
        hello.users.append({s->cid, s->userID, s->sel});
    const bool resume = since && *since >= 0 && *since <= version && *since + 1 >= first &&
                        qint64(ops.size()) >= version - first + 1;
    if (resume) {
        hello.v = *since;
        hello.resume = true;
        send(*stream, hello);
        for (qint64 v = *since + 1; v <= version; ++v) {
            const Json& entry = ops[size_t(v - first)];
            send(*stream, notes::LiveOp{v, notes::collab::deltaFromWire(jsafe::member(entry, "delta")),
                                        QString::fromStdString(jsafe::text(entry, "user")),
                                        QString::fromStdString(jsafe::text(entry, "cid"))});
        }
    } else {
        hello.v = version;
        hello.delta = document(noteID, *note);
        send(*stream, hello);
    }
    streams_[noteID].push_back(stream);
    std::weak_ptr<Stream> weak = stream;
    stream->keepAlive = Clock::I().periodic(kKeepAliveMs, this, [weak] {
        if (auto s = weak.lock(); s && s->connection) s->connection->writeChunk(": keep-alive\n\n");
    });
    connect(&connection, &RawConnection::disconnected, this, [this, weak] {
        if (auto s = weak.lock()) drop(s, true);
    });
}

HttpReply NoteLiveHub::accept(const QString& noteID, const QString& userID, const QString& cid, qint64 base,
                              const Delta& delta) {
    const Json* note = note_book::live(server_, noteID);
    if (!note) return rejected(404, "no such note");
    const qint64 version = jsafe::integer(*note, "version");
    const std::string key = noteID.toStdString();
    const Json& log = jsafe::member(jsafe::member(server_.data, "noteOps"), key);
    // A resend racing its original: that client has had a later edit accepted.
    const qint64 lastOfClient = jsafe::integer(jsafe::object(log, "clients"), cid.toStdString(), -1);
    if (base < lastOfClient) return HttpReply::json({{"v", version}, {"applied", true}});
    if (base < 0 || base > version) return rejected(400, "base is not a revision of this note");
    const qint64 first = jsafe::integer(log, "first", version + 1);
    const Json& ops = jsafe::list(log, "ops");
    if (base + 1 < first || qint64(ops.size()) < version - first + 1)
        return rejected(409, "base is older than the kept operations");

    if (const QString why = notes::embedsProblem(delta); !why.isEmpty())
        return HttpReply::json({{"error", why.toStdString()}}, 400);
    // Line breaks as every client's view counts them.
    Delta change = notes::normalizedLineBreaks(delta);
    for (qint64 v = base + 1; v <= version; ++v)
        change = notes::transform(notes::collab::deltaFromWire(jsafe::member(ops[size_t(v - first)], "delta")), change,
                                  true);
    const Delta& doc = document(noteID, *note);
    if (change.baseLength() > doc.length()) return rejected(400, "the edit reaches past the end of the note");
    if (notes::splitsSurrogatePair(doc, change)) return rejected(400, "the edit cuts a character in two");
    Delta changed = notes::compose(doc, change);
    if (!notes::endsWithLineBreak(changed)) return rejected(400, "a note ends with a line break");
    const qint64 bytes = docs_[noteID].bytes + bytesChange(doc, change);
    if (changed.length() > kMaxNoteLength || bytes > kMaxNoteBytes) return rejected(400, "the note is too long");

    note_versions::beforeEdit(server_, noteID, userID, doc);
    const qint64 next = version + 1;
    Json& stored = server_.store.edit("notes", key);
    stored["delta"] = notes::documentToStoredText(changed).toStdString();
    stored["version"] = next;
    stored["updatedAt"] = QDateTime::currentMSecsSinceEpoch();
    stored["editedBy"] = userID.toStdString();
    // Comment anchors follow the text, so a client that loads them later finds them in place.
    if (stored.contains("comments") && stored["comments"].is_array()) {
        for (Json& c : stored["comments"]) {
            if (!jsafe::text(c, "parent").empty() || jsafe::flag(c, "gone")) continue;
            const auto moved = notes::collab::shiftRange(change, jsafe::integer(c, "index"), jsafe::integer(c, "length"));
            if (moved) {
                c["index"] = moved->index;
                c["length"] = moved->length;
            } else {
                c["length"] = 0;
                c["gone"] = true;
            }
        }
    }
    docs_[noteID] = {next, std::move(changed), bytes};

    Json& kept = server_.store.edit("noteOps", key);
    if (!kept.is_object()) kept = Json::object();
    if (!jsafe::member(kept, "ops").is_array()) {
        kept["ops"] = Json::array();
        kept["first"] = next;
    }
    kept["ops"].push_back({{"delta", notes::deltaToJson(change)}, {"user", userID.toStdString()}, {"cid", cid.toStdString()}});
    const qint64 over = qint64(kept["ops"].size()) - kKeptOps;
    if (over > 0) {
        kept["ops"].erase(kept["ops"].begin(), kept["ops"].begin() + over);
        kept["first"] = jsafe::integer(kept, "first") + over;
    }
    Json& clients = kept["clients"];
    if (!clients.is_object()) clients = Json::object();
    clients.erase(cid.toStdString());  // re-added last: the oldest client ids go first
    clients[cid.toStdString()] = next;
    while (clients.size() > size_t(kKeptClientIDs)) clients.erase(clients.begin());

    QPointer<NoteLiveHub> self(this);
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
    for (const StreamPtr& s : *it)
        if (s->cid == cid && s->userID == userID) stream = s;
    if (!stream) return false;
    if (sel) {
        const qint64 length = document(noteID, *note).length();
        sel->index = std::clamp<qint64>(sel->index, 0, length);
        sel->length = std::clamp<qint64>(sel->length, 0, length - sel->index);
    }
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
    const std::vector<StreamPtr> list = streams_.value(noteID);
    for (const StreamPtr& s : list) {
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
    docs_.remove(noteID);
}

int NoteLiveHub::openStreams(const QString& noteID) const { return int(streams_.value(noteID).size()); }

}  // namespace fenk::backend
