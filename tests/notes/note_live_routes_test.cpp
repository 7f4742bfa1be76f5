// The back end's live notes through the app's own client: the event stream,
// the edits post with its checks and transforms, presence, replay, bye.
#include "engine/fake_clock.h"
#include "notes/delta/delta_algebra.h"
#include "notes/live/live_requests.h"
#include "notes_world.h"

using namespace fenk;
using namespace fenk::notes;
using test::NotesWorld;
using test::StreamProbe;
using test::await;

namespace {

// Documents are compared as JSON text, so a failed expectation prints the operations of both
// sides.
QString docText(const Delta& d) { return QString::fromStdString(deltaToJson(d).dump()); }

// The status a post ends with: 200, or the failure class.
std::string postResult(BizLiveTransport& t, const QString& note, qint64 base, const Delta& d, const QString& cid) {
    // Waits for the answer and maps the three failure classes of a post to words. Another kind of
    // exception is not caught here, so it leaves the helper and fails the calling test instead of
    // passing for one of these results.
    try {
        await(t.postOps(note, base, d, cid));
        return "ok";
    } catch (const OpsRejected&) {
        return "rejected";
    } catch (const LiveGone&) {
        return "gone";
    } catch (const OpsRetry&) {
        return "retry";
    }
}

}  // namespace

TEST(NoteLiveRoutes, HelloFanOutAndAcknowledgement) {
    NotesWorld world;
    const QString note = world.makeNote();
    auto aliceApi = world.bizOf("u_alice");
    auto bobApi = world.bizOf("u_bob");
    BizLiveTransport alice(*aliceApi), bob(*bobApi);
    StreamProbe a, b;
    a.open(alice, note, "ca");
    ASSERT_TRUE(a.waitFor<LiveHello>());
    const LiveHello hello = a.all<LiveHello>()[0];
    EXPECT_EQ(hello.role, "owner");
    EXPECT_FALSE(hello.resume);
    ASSERT_TRUE(hello.delta.has_value());
    EXPECT_EQ(docText(*hello.delta), R"([{"insert":"hello\n"}])");
    b.open(bob, note, "cb");
    ASSERT_TRUE(b.waitFor<LiveHello>());
    EXPECT_EQ(b.all<LiveHello>()[0].role, "edit");
    // Alice's stream is already open, so she is the one user listed. The client that is just
    // joining is not listed in its own hello.
    ASSERT_EQ(b.all<LiveHello>()[0].users.size(), 1);
    EXPECT_EQ(b.all<LiveHello>()[0].users[0].cid, "ca");

    // The edit is made on revision 0, the one alice's hello described. Retaining 5 passes "hello"
    // and puts the "!" before the last line break. The operation then comes back on both streams:
    // for alice it is news, for bob, under his own cid, the acknowledgement.
    EXPECT_EQ(postResult(bob, note, 0, Delta().retain(5).insert("!"), "cb"), "ok");
    ASSERT_TRUE(a.waitFor<LiveOp>());
    ASSERT_TRUE(b.waitFor<LiveOp>());
    EXPECT_EQ(a.all<LiveOp>()[0].cid, "cb");
    EXPECT_EQ(a.all<LiveOp>()[0].user, "u_bob");
    EXPECT_EQ(a.all<LiveOp>()[0].v, 1);
    EXPECT_EQ(docText(world.serverDoc(note)), R"([{"insert":"hello!\n"}])");

    // Bob's presence reaches alice, clamped to the document.
    await(bob.presence(note, "cb", NoteSel{4, 99}));
    ASSERT_TRUE(a.waitFor<LivePresence>());
    // The document is now "hello!\n", 7 positions long. From index 4 only 3 remain, so the length
    // 99 is cut to 3.
    EXPECT_EQ(a.all<LivePresence>()[0].sel, (NoteSel{4, 3}));
    // A client without an open stream may not post presence.
    EXPECT_THROW(await(bob.presence(note, "nostream", NoteSel{0, 0})), api::BizException);

    // Dropping the subscription closes bob's stream without any goodbye from him. The back end has
    // to tell alice itself, with a second presence marked gone after the one that carried his
    // selection.
    b.sub.reset();
    ASSERT_TRUE(test::waitUntil([&] { return a.all<LivePresence>().size() >= 2; }));
    EXPECT_TRUE(a.all<LivePresence>()[1].gone);
}

TEST(NoteLiveRoutes, EditsAreChecked) {
    NotesWorld world;
    // The letter a is at 0, the emoji takes 1 and 2 as a surrogate pair, b is at 3 and the line
    // break at 4. Retaining 2 therefore lands inside the emoji, while retaining 3 lands just after
    // it.
    const QString note = world.makeNote(QStringLiteral("a\U0001F600b\n"));  // 5 positions
    auto aliceApi = world.bizOf("u_alice"), carolApi = world.bizOf("u_carol");
    BizLiveTransport alice(*aliceApi), carol(*carolApi);
    struct Case {
        const char* name;
        BizLiveTransport* who;
        qint64 base;
        Delta delta;
        const char* expected;
    };
    // The cases run in order on one note, and each refused one must leave it at revision 0. So
    // base 7 stays in the future, the last case still has a current base, and the version read
    // after the loop is exactly 1.
    const Case cases[] = {
        {"a viewer's edit is refused, not forbidden", &carol, 0, Delta().insert("x"), "rejected"},
        {"base past the note's revision", &alice, 7, Delta().insert("x"), "rejected"},
        {"retain past the end", &alice, 0, Delta().retain(6).insert("x"), "rejected"},
        {"the last line break deleted", &alice, 0, Delta().retain(4).remove(1), "rejected"},
        {"a character cut in two", &alice, 0, Delta().retain(2).insert("x"), "rejected"},
        {"text after the last line break", &alice, 0, Delta().retain(5).insert("x"), "rejected"},
        {"a fine edit", &alice, 0, Delta().retain(3).insert("x"), "ok"},
    };
    for (const Case& c : cases) EXPECT_EQ(postResult(*c.who, note, c.base, c.delta, "c1"), c.expected) << c.name;
    EXPECT_EQ(world.serverVersion(note), 1);

    auto bobApi = world.bizOf("u_bob");
    // Someone with no right to the note: gone.
    world.server.store.edit("notes", note.toStdString())["access"]["users"] = Json::array();
    BizLiveTransport bob(*bobApi);
    // Base 1 is the current revision and the insert at the start would be valid, so the lost
    // access is the one reason left for refusing. The store was edited without telling the hub,
    // which means the post has to look at the access itself.
    EXPECT_EQ(postResult(bob, note, 1, Delta().insert("x"), "c2"), "gone");

    // Malformed bodies straight at the route.
    for (const char* body : {R"({"base":0,"cid":"c","delta":{"ops":[{"retain":-1}]}})",
                             R"({"base":0,"cid":"c","delta":{"ops":[{"insert":1}]}})",
                             R"({"base":"x","cid":"c","delta":{"ops":[]}})", R"({"base":0,"delta":{"ops":[]}})",
                             R"([1])"}) {
        try {
            // Each body parses as JSON and is wrong only in its shape. It is sent past the live
            // transport, so the test sees the HTTP status itself. ADD_FAILURE does not stop the
            // test, and the remaining bodies are still tried.
            await(aliceApi->_send("POST", api::BizApi::_n(note) + "/ops", Json::parse(body)));
            ADD_FAILURE() << body;
        } catch (const api::BizException& e) {
            EXPECT_EQ(e.status, 400) << body;
        }
    }
}

TEST(NoteLiveRoutes, ConcurrentEditsAreTransformedWithMirroredFlags) {
    NotesWorld world;
    const QString note = world.makeNote(QStringLiteral("ab\n"));
    auto aliceApi = world.bizOf("u_alice"), bobApi = world.bizOf("u_bob");
    BizLiveTransport alice(*aliceApi), bob(*bobApi);
    EXPECT_EQ(postResult(alice, note, 0, Delta().retain(1).insert("A"), "ca"), "ok");
    // Alice's edit made the text "aAb\n". Bob's retain of 1 has to grow to 2 to pass her "A"; his
    // remove then still hits the "b" he saw and not her letter.
    EXPECT_EQ(postResult(bob, note, 0, Delta().retain(1).insert("B").remove(1).insert("c"), "cb"),
              "ok");
    // Bob's edit was made against revision 0: transformed past alice's, whose
    // insert at the same place stays first.
    EXPECT_EQ(docText(world.serverDoc(note)), R"([{"insert":"aABc\n"}])");
    EXPECT_EQ(world.serverVersion(note), 2);
}

TEST(NoteLiveRoutes, AResendRacingItsOriginalIsNotAppliedTwice) {
    NotesWorld world;
    const QString note = world.makeNote(QStringLiteral("x\n"));
    auto api = world.bizOf("u_bob");
    BizLiveTransport bob(*api);
    EXPECT_EQ(postResult(bob, note, 0, Delta().insert("1"), "cb"), "ok");
    EXPECT_EQ(postResult(bob, note, 1, Delta().insert("2"), "cb"), "ok");
    // Same cid, base and text as the first post, although the note has moved on to revision 2.
    // Applying it again would add a second "1" and a revision 3, so the document and version are
    // checked as well as the answer.
    EXPECT_EQ(postResult(bob, note, 0, Delta().insert("1"), "cb"), "ok") << "answered as applied";
    EXPECT_EQ(docText(world.serverDoc(note)), R"([{"insert":"21x\n"}])");
    EXPECT_EQ(world.serverVersion(note), 2);
    // Another client with the same base is a real concurrent edit.
    EXPECT_EQ(postResult(bob, note, 0, Delta().insert("3"), "other"), "ok");
    // The user and the base are those of the resend above, but the cid and the text are new, so
    // this one is applied and moves the revision from 2 to 3.
    EXPECT_EQ(world.serverVersion(note), 3);
}

TEST(NoteLiveRoutes, ReplayFromSinceAndTheKeptLog) {
    NotesWorld world;
    const QString note = world.makeNote(QStringLiteral("x\n"));
    auto api = world.bizOf("u_alice");
    BizLiveTransport alice(*api);
    // Each post is based on the revision the one before it produced, so nothing needs transforming
    // and the note ends at revision 3.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(postResult(alice, note, i, Delta().insert("a"), "c1"), "ok");
    // Revision 0 is a resume like any other: it replays every operation.
    for (const qint64 since : {0, 1}) {
        SCOPED_TRACE(since);
        StreamProbe resumed;
        resumed.open(alice, note, "c2", since);
        // Resuming from 0 replays operations 1 to 3, and from 1 only 2 and 3, which is 3 - since
        // in both cases.
        ASSERT_TRUE(resumed.waitFor<LiveOp>(size_t(3 - since)));
        const LiveHello hello = resumed.all<LiveHello>()[0];
        EXPECT_TRUE(hello.resume);
        // A resuming hello gives the revision the client already has, not the newest one, and no
        // document. The client keeps its own text and moves forward through the replayed
        // operations.
        EXPECT_EQ(hello.v, since);
        EXPECT_FALSE(hello.delta.has_value());
        EXPECT_EQ(resumed.all<LiveOp>()[0].v, since + 1);
        EXPECT_EQ(resumed.all<LiveOp>().back().v, 3);
    }

    // Past the kept log: a base below it is refused, a since below it gets the whole note.
    for (int i = 3; i < backend::NoteLiveHub::kKeptOps + 4; ++i)
        world.hub().accept(note, "u_alice", "c1", i, Delta().insert("b"));
    // The loop left the note at revision kKeptOps + 4. An edit on base 1 would have to be
    // transformed past every operation from 2 on, and the log no longer reaches back that far.
    EXPECT_EQ(postResult(alice, note, 1, Delta().insert("z"), "c9"), "rejected");
    StreamProbe full;
    full.open(alice, note, "c3", 1);
    ASSERT_TRUE(full.waitFor<LiveHello>());
    // Without the resume flag the client takes the hello as a fresh start, so its revision is the
    // current one and not the since that was asked for.
    EXPECT_FALSE(full.all<LiveHello>()[0].resume);
    EXPECT_EQ(full.all<LiveHello>()[0].v, world.serverVersion(note));
}

TEST(NoteLiveRoutes, StreamRefusalsOneStreamPerClientAndBye) {
    NotesWorld world;
    const QString note = world.makeNote();
    auto aliceApi = world.bizOf("u_alice"), bobApi = world.bizOf("u_bob");
    BizLiveTransport alice(*aliceApi), bob(*bobApi);

    StreamProbe missing;
    missing.open(alice, "no-such-note", "c1");
    ASSERT_TRUE(test::waitUntil([&] { return bool(missing.error); }));
    // The probe keeps the failure as an exception pointer; rethrowing it is how its class can be
    // checked.
    EXPECT_THROW(std::rethrow_exception(missing.error), LiveGone);

    StreamProbe first, second;
    first.open(bob, note, "same");
    ASSERT_TRUE(first.waitFor<LiveHello>());
    second.open(bob, note, "same");
    ASSERT_TRUE(second.waitFor<LiveHello>());
    // The second stream with the same cid replaces the first. The old one may finish normally or
    // with an error, and either counts, as long as one open stream is left.
    ASSERT_TRUE(test::waitUntil([&] { return first.ended || bool(first.error); }));
    EXPECT_EQ(world.hub().openStreams(note), 1);

    // Bob loses the note: his stream says bye; then alice deletes it.
    StreamProbe owner;
    // Alice's stream is open before the access changes, so it can show that the bye goes to the
    // user who lost the note and not to everybody on it.
    owner.open(alice, note, "own");
    ASSERT_TRUE(owner.waitFor<LiveHello>());
    world.server.store.edit("notes", note.toStdString())["access"]["users"] = Json::array();
    // Editing the store directly tells nobody about it. This call makes the hub check its open
    // streams against the new access.
    world.hub().accessChanged(note);
    ASSERT_TRUE(second.waitFor<LiveBye>());
    EXPECT_TRUE(owner.all<LiveBye>().empty());
    StreamProbe refused;
    refused.open(bob, note, "again");
    ASSERT_TRUE(test::waitUntil([&] { return bool(refused.error); }));
    EXPECT_THROW(std::rethrow_exception(refused.error), LiveGone) << "403 reads as gone";

    await(aliceApi->_req("DELETE", api::BizApi::_n(note)));
    ASSERT_TRUE(owner.waitFor<LiveBye>());
    EXPECT_EQ(postResult(alice, note, 0, Delta().insert("x"), "own"), "gone");
}

TEST(NoteLiveRoutes, KeepAliveOnTheInjectableClock) {
    // Declared before the world, so the fake clock is in place while the back end is built and
    // outlives it.
    ScopedFakeClock time;
    NotesWorld world;
    const QString note = world.makeNote();
    // A line starting with a colon is a comment in an event stream and carries no event. The test
    // therefore reads the raw bytes instead of going through the transport and its parsed events.
    QNetworkAccessManager manager;
    QNetworkRequest request(live_requests::noteLiveUrl(note, "k1", std::nullopt));
    request.setRawHeader("Authorization", "Bearer " + world.tokens.value("u_alice").toUtf8());
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QByteArray seen;
    // Bytes arrive in pieces, so they are collected until a blank line ends the first event. Only
    // then is the stream known to be open and the clock may move.
    auto readSome = [&] {
        seen += reply->readAll();
        return seen.contains("\n\n");
    };
    ASSERT_TRUE(test::waitUntil(readSome));
    EXPECT_FALSE(seen.contains(": keep-alive"));
    time.clock.advance(backend::NoteLiveHub::kKeepAliveMs);
    // The advance above follows the constant whatever its value, so the upper limit needs a check
    // of its own.
    EXPECT_LE(backend::NoteLiveHub::kKeepAliveMs, 25'000);
    ASSERT_TRUE(test::waitUntil([&] {
        seen += reply->readAll();
        return seen.contains(": keep-alive");
    }));
    reply->abort();
}
