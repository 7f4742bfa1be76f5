// The live hub's keeping on a store file: an accepted edit is one row of the
// edit log, committed before it is answered, and the note's record is not
// written for it; the record's document is a snapshot made now and then,
// which compacts the log; a note read again is its snapshot plus the edits
// logged after it. "Again" is a second program on the same folder while the
// first still runs: nothing of the first was closed or flushed, as after a kill.
#include "backend/program/program_store.h"
#include "backend/store/sqlite_db.h"
#include "notes/live/biz_live_transport.h"
#include "notes_world.h"

#include <QTemporaryDir>
#include <sqlite3.h>

using namespace fenk;
using namespace fenk::notes;
using backend::NoteLiveHub;
using test::await;
using test::NotesWorld;
using test::StreamProbe;
using test::waitUntil;

// Named: the suite's files are compiled together.
namespace edit_log {

std::string logDump(const Delta& d) { return deltaToJson(d).dump(); }

// The program started again on the folder.
struct ProgramAgain {
    backend::LocalServer server;
    explicit ProgramAgain(const QString& folder) { backend::program_store::start(server, folder, {}, {}); }
    Delta doc(const QString& id) { return backend::note_book::document(server, id); }
    const Json& note(const QString& id) { return *backend::note_book::find(server, id); }
    NoteLiveHub& hub() { return *NoteLiveHub::of(server); }
};

qint64 loggedEdits(backend::sql::Db& db, const QString& id) {
    auto& q = db.cached("SELECT COUNT(*) FROM note_ops WHERE note=?1");
    q.bind(1, id.toStdString());
    q.step();
    const qint64 n = q.integer(0);
    q.reset();
    return n;
}

qint64 versionOf(backend::LocalServer& server, const QString& id) {
    return jsafe::integer(*backend::note_book::find(server, id), "version");
}

// The edit accepted, then committed as a request's answer is.
void acceptAndCommit(NotesWorld& world, const QString& id, const QString& user, const QString& cid, qint64 base,
          const Delta& change) {
    const backend::HttpReply reply = world.hub().accept(id, user, cid, base, change);
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    world.server.store.commit();
}

}  // namespace edit_log

using namespace edit_log;

TEST(NoteEditLog, EditsTheirAuthorsAndCommentAnchorsSurviveWithNothingClosed) {
    QTemporaryDir dir;
    NotesWorld world(dir.path());
    const QString id = world.makeNote(QStringLiteral("hello world\n"));
    world.server.store.edit("notes", id.toStdString())["comments"] =
        Json::array({{{"id", "c1"}, {"user", "u_bob"}, {"text", "this"}, {"index", 6}, {"length", 5}}});
    world.server.store.commit();

    acceptAndCommit(world, id, "u_bob", "b1", 0, Delta().insert("Oh, "));
    // The record written between edits (a title): at that revision, its document older.
    world.server.store.edit("notes", id.toStdString())["title"] = "second";
    world.server.store.commit();
    acceptAndCommit(world, id, "u_alice", "a1", 1, Delta().retain(4).insert("big "));
    // Based on revision 1: transformed through the logged edit 2.
    acceptAndCommit(world, id, "u_bob", "b1", 1, Delta().retain(15).insert("!"));
    ASSERT_EQ(logDump(world.serverDoc(id)), R"([{"insert":"Oh, big hello world!\n"}])");
    const Json& before = *backend::note_book::find(world.server, id);

    ProgramAgain again(dir.path());
    EXPECT_EQ(logDump(again.doc(id)), logDump(world.serverDoc(id)));
    const Json& after = again.note(id);
    for (const char* key : {"version", "updatedAt", "editedBy", "title", "comments"})
        EXPECT_EQ(jsafe::member(after, key), jsafe::member(before, key)) << key;
    EXPECT_EQ(jsafe::integer(jsafe::list(after, "comments").at(0), "index"), 14) << "the anchor followed both inserts";
    // The client ids came back too: a resend of an accepted edit is not applied twice.
    const backend::HttpReply resent = again.hub().accept(id, "u_bob", "b1", 1, Delta().retain(15).insert("!"));
    EXPECT_EQ(resent.status, 200);
    EXPECT_TRUE(Json::parse(resent.body.toStdString()).value("applied", false));
    EXPECT_EQ(again.hub().accept(id, "u_alice", "a2", 3, Delta().insert(">")).status, 200);
    EXPECT_EQ(logDump(again.doc(id)), R"([{"insert":">Oh, big hello world!\n"}])");
}

TEST(NoteEditLog, ASnapshotWritesTheDocumentAndCompactsTheLog) {
    struct Case {
        const char* why;
        int edits;
        int length;       // of each insert, in two-byte letters
        bool openStream;  // and closed after the edits
    };
    const Case cases[] = {
        {"many edits", int(NoteLiveHub::kSnapshotOps), 1, false},
        {"many bytes of edits", 3, int(NoteLiveHub::kSnapshotBytes / 4), false},
        {"the last stream closed", 3, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        QTemporaryDir dir;
        NotesWorld world(dir.path());
        const QString id = world.makeNote(QStringLiteral("x\n"));
        world.server.store.commit();
        auto api = world.bizOf("u_alice");
        BizLiveTransport transport(*api);
        StreamProbe stream;
        if (c.openStream) {
            stream.open(transport, id, "s1");
            ASSERT_TRUE(stream.waitFor<LiveHello>());
        }
        const QString text(c.length, QChar(0xE9));
        for (int i = 0; i < c.edits; ++i) {
            ASSERT_EQ(world.hub().accept(id, "u_alice", "c1", i, Delta().insert(text)).status, 200);
            if (i % 50 == 49 || i + 1 == c.edits) world.server.store.commit();
        }
        const qint64 v = versionOf(world.server, id);
        const Json& record = *backend::note_book::find(world.server, id);
        EXPECT_EQ(jsafe::integer(record, "deltaV"), 0) << "no snapshot while the edits come";
        if (c.openStream) {
            stream.sub.reset();
            ASSERT_TRUE(waitUntil([&] { return world.hub().openStreams(id) == 0; }));
        }
        ASSERT_TRUE(waitUntil([&] { return jsafe::integer(record, "deltaV") == v && !world.server.store.pending(); }));
        EXPECT_EQ(jsafe::text(record, "delta"), documentToStoredText(world.serverDoc(id)).toStdString());
        // Only the edits a client may still resume from or base an edit on stay.
        EXPECT_EQ(loggedEdits(world.server.store.db(), id), std::min<qint64>(v, NoteLiveHub::kKeptOps));

        ProgramAgain again(dir.path());
        EXPECT_EQ(logDump(again.doc(id)), logDump(world.serverDoc(id)));
        EXPECT_EQ(versionOf(again.server, id), v);
        EXPECT_EQ(again.doc(id).length(), qint64(c.edits) * c.length + 2);
    }
}

TEST(NoteEditLog, AnEditOfAMegabyteNoteIsOneLoggedRowCommittedBeforeItsAnswer) {
    QTemporaryDir dir;
    NotesWorld world(dir.path());
    const QString id = world.makeNote(QString(999'000, QLatin1Char('a')) + QLatin1Char('\n'));
    world.server.store.commit();
    auto api = world.bizOf("u_bob");
    BizLiveTransport bob(*api);
    await(bob.postOps(id, 0, Delta().retain(500'000).insert("x"), "b1"));  // bob becomes one of its editors

    // A second connection: the program as started after a kill.
    backend::sql::Db other;
    other.open(dir.path() + QStringLiteral("/store.db"));
    auto record = [&] {
        auto& q = other.cached("SELECT value FROM docs WHERE kind='notes' AND key=?1");
        q.bind(1, "/" + id.toStdString());
        std::string value = q.step() ? q.text(0) : std::string();
        q.reset();
        return value;
    };
    const std::string stored = record();
    ASSERT_GT(stored.size(), size_t(999'000));
    const int changes = sqlite3_total_changes(world.server.store.db().handle());
    await(bob.postOps(id, 1, Delta().retain(10).insert("y"), "b1"));
    // Answered: committed, the edit's row and its client's last revision written, nothing else.
    EXPECT_EQ(loggedEdits(other, id), 2);
    EXPECT_EQ(sqlite3_total_changes(world.server.store.db().handle()) - changes, 2);
    EXPECT_EQ(record(), stored) << "the record with the document was not written again";
    EXPECT_EQ(world.serverDoc(id).length(), 999'003);
}
