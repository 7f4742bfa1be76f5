// The live session over a scripted transport, on the fake clock: back-off,
// gone, resume and resend, reloads, presence throttling, users.
#include "engine/fake_clock.h"
#include "fake_live_transport.h"
#include "notes/live/note_live.h"

#include <gtest/gtest.h>

using namespace fenk;
using namespace fenk::notes;
using test::FakeLiveTransport;
using Outcome = FakeLiveTransport::Outcome;

namespace {

// A session with everything its callbacks report. The callbacks hold a pointer to the rig, so it
// must stay where it was built. The session is declared last and so destroyed first, while the
// clock, the transport and the lists it reports to still exist.
struct LiveRig {
    ScopedFakeClock time;
    std::shared_ptr<FakeLiveTransport> net = std::make_shared<FakeLiveTransport>();
    std::vector<std::pair<QString, bool>> docs;  // (text json, first)
    std::vector<Delta> remotes;
    int resets = 0;
    std::unique_ptr<NoteLive> live;

    LiveRig() {
        NoteLive::Callbacks cb;
        cb.onDoc = [this](const Delta& d, bool first) {
            docs.push_back({QString::fromStdString(deltaToJson(d).dump()), first});
        };
        // Only edits by others are expected here; an operation with the cid "me" acknowledges the
        // session's own edit.
        cb.onRemote = [this](const Delta& d, const LiveOp&) { remotes.push_back(d); };
        cb.onReset = [this] { ++resets; };
        live = std::make_unique<NoteLive>("me", "n1", net, cb);
    }
    // Brings the session to live at revision v with the text "ab\n". A pushed event is handled
    // before push returns, so tests can check its effect on the next line.
    void startLive(qint64 v = 0) {
        live->start();
        net->push(test::helloEvent(v, "ab\n"));
    }
    // The starting revision asked for by the newest connection; nullopt asks for the whole note.
    // At least one connection must have been made.
    std::optional<qint64> since() const { return net->connects.back().since; }
};

}  // namespace

TEST(NoteLive, BackOffAfterConsecutiveDrops) {
    LiveRig rig;
    rig.live->start();
    ASSERT_EQ(rig.net->connects.size(), 1u);
    // The wait grows with each drop in a row and stays at 10 seconds from the fourth on; the
    // repeated last value checks that limit.
    const qint64 waits[] = {1000, 2000, 5000, 10000, 10000};
    for (qint64 wait : waits) {
        const size_t before = rig.net->connects.size();
        rig.net->end();
        EXPECT_EQ(rig.live->status(), LiveStatus::connecting);
        // One millisecond short of the wait nothing may happen, and the next one must connect.
        // Together the two steps pin the wait exactly.
        rig.time.clock.advance(wait - 1);
        EXPECT_EQ(rig.net->connects.size(), before) << wait;
        rig.time.clock.advance(1);
        EXPECT_EQ(rig.net->connects.size(), before + 1) << wait;
    }
    rig.net->push(test::helloEvent(3, "x\n"));
    EXPECT_EQ(rig.live->status(), LiveStatus::live);
    // A stream that breaks with an error backs off like one that simply ends. Without the hello
    // before it this drop would wait 10 seconds, not 1.
    rig.net->fail(std::make_exception_ptr(std::runtime_error("cut")));
    const size_t before = rig.net->connects.size();
    rig.time.clock.advance(1000);
    EXPECT_EQ(rig.net->connects.size(), before + 1) << "a hello resets the back-off";
}

TEST(NoteLive, GoneIsNotRetriedUntilResumed) {
    LiveRig rig;
    rig.live->start();
    rig.net->fail(std::make_exception_ptr(LiveGone()));
    EXPECT_EQ(rig.live->status(), LiveStatus::gone);
    // Far longer than the longest back-off, so a retry that was merely scheduled would show up
    // here.
    rig.time.clock.advance(60'000);
    EXPECT_EQ(rig.net->connects.size(), 1u);
    rig.live->pause();
    rig.live->resume();
    ASSERT_EQ(rig.net->connects.size(), 2u);
    // Opening a new stream is not yet proof that the note is back, so the status stays gone until
    // a hello arrives.
    EXPECT_EQ(rig.live->status(), LiveStatus::gone);
    rig.net->push(test::helloEvent(1, "a\n"));
    EXPECT_EQ(rig.live->status(), LiveStatus::live);
}

TEST(NoteLive, HellosDocumentsAndResets) {
    LiveRig rig;
    rig.live->start();
    rig.net->push(test::opEvent(1, Delta().insert("x"), "o"));  // before any hello: ignored
    EXPECT_TRUE(rig.remotes.empty());
    rig.net->push(test::helloEvent(0));
    ASSERT_EQ(rig.docs.size(), 1u);
    // A hello without text stands for an empty note, which is still one line break.
    EXPECT_EQ(rig.docs[0].first, R"([{"insert":"\n"}])");
    EXPECT_TRUE(rig.docs[0].second);
    EXPECT_EQ(rig.resets, 0);

    rig.live->local(Delta().insert("q"));
    ASSERT_EQ(rig.net->posts.size(), 1u);
    rig.live->reload();
    EXPECT_EQ(rig.since(), std::nullopt) << "a reload asks for the whole note";
    rig.net->push(test::helloEvent(4, "server\n"));
    // The unacknowledged "q" is dropped with the old document, and onReset reports it. The first
    // document did not count as a reset because nothing was there to replace.
    EXPECT_EQ(rig.resets, 1);
    EXPECT_FALSE(rig.live->ot().outstanding.has_value());
    EXPECT_FALSE(rig.docs.back().second);

    // A resuming hello keeps what is in flight and takes the revision.
    rig.live->local(Delta().insert("r"));
    rig.net->end();
    rig.time.clock.advance(1000);
    // The revision comes from the last hello. The local "r" does not raise it, since it has not
    // been acknowledged.
    EXPECT_EQ(rig.since(), 4);
    rig.net->push(test::helloEvent(6, nullptr, true));
    EXPECT_EQ(rig.live->ot().rev, 6);
    EXPECT_TRUE(rig.live->ot().outstanding.has_value());
    // The resuming hello brought no document, so onDoc is not called again and the local text
    // stays.
    EXPECT_EQ(rig.docs.size(), 2u);
}

TEST(NoteLive, ANewNoteResumesFromRevisionZero) {
    LiveRig rig;
    rig.startLive(0);
    EXPECT_EQ(rig.net->connects.front().since, std::nullopt) << "the first stream asks for the whole note";
    rig.live->local(Delta().insert("a"));
    ASSERT_EQ(rig.net->posts.size(), 1u);
    rig.net->end();
    rig.time.clock.advance(1000);
    // Revision 0 has to stay distinct from no revision at all. Treated as missing, it would fetch
    // the whole note and throw away the edit in flight.
    EXPECT_EQ(rig.since(), 0) << "a resume from revision 0 is still a resume";
    rig.net->push(test::helloEvent(0, nullptr, true));
    EXPECT_TRUE(rig.live->ot().outstanding.has_value());
    EXPECT_EQ(rig.resets, 0);
    EXPECT_EQ(rig.docs.size(), 1u);
    // The operation carries this session's own cid and the next revision, so it settles the
    // outstanding edit and moves the revision to 1.
    rig.net->push(test::opEvent(1, Delta().insert("a"), "me"));
    EXPECT_FALSE(rig.live->ot().outstanding.has_value());
    EXPECT_EQ(rig.live->ot().rev, 1);
}

TEST(NoteLive, ResumeWithEditInFlightAcknowledgedByTheReplay) {
    LiveRig rig;
    rig.startLive(2);
    rig.live->local(Delta().insert("a"));
    ASSERT_EQ(rig.net->posts.size(), 1u);
    rig.live->pause();
    // The server is one revision ahead of the session's 2. Operation 3 may be the session's own
    // edit, whose answer was lost, or somebody else's. Until the replay shows which, posting again
    // could apply the edit twice.
    rig.net->serverVersion = 3;
    rig.live->resume();
    EXPECT_EQ(rig.net->versionReads, 1) << "the server version is read before the stream opens";
    EXPECT_EQ(rig.since(), 2);
    rig.net->push(test::helloEvent(2, nullptr, true));
    EXPECT_EQ(rig.net->posts.size(), 1u) << "not sent again before the revision reaches the version";
    rig.net->push(test::opEvent(3, Delta().insert("a"), "me"));
    EXPECT_FALSE(rig.live->ot().outstanding.has_value());
    EXPECT_EQ(rig.net->posts.size(), 1u) << "acknowledged by the replay: never posted again";
}

TEST(NoteLive, ResumeWithEditInFlightThatNeverArrived) {
    LiveRig rig;
    rig.startLive(2);
    rig.live->local(Delta().insert("a"));
    rig.live->pause();
    rig.net->serverVersion = 3;
    rig.live->resume();
    rig.net->push(test::helloEvent(2, nullptr, true));
    // Revision 3 turns out to be another client's, so the edit never arrived and is sent again.
    // Both inserts are at position 0 and the other one goes first, so "a" moves behind "zz" and
    // becomes retain 2, insert "a" on base 3.
    rig.net->push(test::opEvent(3, Delta().insert("zz"), "other"));
    ASSERT_EQ(rig.net->posts.size(), 2u);
    EXPECT_EQ(rig.net->posts[1].base, 3);
    EXPECT_EQ(deltaToJson(rig.net->posts[1].delta).dump(), R"([{"retain":2},{"insert":"a"}])");
}

TEST(NoteLive, FailedPostsRetryOnceOrReload) {
    LiveRig rig;
    rig.startLive(1);
    rig.net->postOutcomes = {Outcome::Retry};
    rig.live->local(Delta().insert("a"));
    // A retry outcome closes the stream and goes through the ordinary back-off of 1 second,
    // without posting again right away.
    EXPECT_EQ(rig.live->status(), LiveStatus::connecting);
    EXPECT_FALSE(rig.net->streamOpen());
    rig.net->serverVersion = 1;
    rig.time.clock.advance(1000);
    EXPECT_EQ(rig.net->versionReads, 1);
    // The hello already stands at the version just read, 1, so there is no replay to wait for and
    // the edit is sent again at once.
    rig.net->push(test::helloEvent(1, nullptr, true));
    ASSERT_EQ(rig.net->posts.size(), 2u) << "sent again once";
    rig.time.clock.advance(60'000);
    EXPECT_EQ(rig.net->posts.size(), 2u);

    LiveRig other;
    other.startLive(1);
    other.net->postOutcomes = {Outcome::Rejected};
    other.live->local(Delta().insert("a"));
    // The clock has not moved, so a refusal reconnects without any back-off.
    EXPECT_EQ(other.net->connects.size(), 2u);
    EXPECT_EQ(other.since(), std::nullopt) << "a refused edit reloads the whole note";
    other.net->push(test::helloEvent(2, "fresh\n"));
    EXPECT_EQ(other.resets, 1);

    LiveRig net;
    net.startLive(1);
    net.net->postOutcomes = {Outcome::Network};
    net.live->local(Delta().insert("a"));
    EXPECT_EQ(net.net->connects.size(), 2u) << "no answer: reconnect at once";
}

TEST(NoteLive, LocalEditWhileReconnectingIsPostedAtOnce) {
    LiveRig rig;
    rig.startLive(1);
    // The clock is not advanced after the drop, so no stream is open when the edit is made.
    // Posting does not have to wait for one.
    rig.net->end();
    rig.live->local(Delta().insert("a"));
    EXPECT_EQ(rig.net->posts.size(), 1u);
}

TEST(NoteLive, PresenceThrottledAndOnlyWhileLive) {
    LiveRig rig;
    rig.live->start();
    rig.live->select(NoteSel{1, 0});
    rig.time.clock.advance(30'000);
    EXPECT_TRUE(rig.net->presences.empty()) << "nothing while connecting, not even the heartbeat";
    rig.net->push(test::helloEvent(0, "abcdef\n"));
    // The range chosen while connecting was kept, and the hello sends it.
    ASSERT_EQ(rig.net->presences.size(), 1u);
    EXPECT_EQ(rig.net->presences[0], (NoteSel{1, 0}));
    // Selections at 0, 50 and 100 ms end in a single post at 200 ms at the latest, with the last
    // range; the two in between are never sent.
    rig.live->select(NoteSel{2, 0});
    rig.time.clock.advance(50);
    rig.live->select(NoteSel{3, 0});
    rig.time.clock.advance(50);
    rig.live->select(NoteSel{4, 1});
    rig.time.clock.advance(100);
    ASSERT_EQ(rig.net->presences.size(), 2u);
    EXPECT_EQ(rig.net->presences[1], (NoteSel{4, 1}));
    rig.live->select(NoteSel{4, 1});
    rig.time.clock.advance(200);
    EXPECT_EQ(rig.net->presences.size(), 2u) << "the same range again posts nothing";
    // The heartbeat repeats the range although it has not changed, which is what keeps this user
    // listed for the others.
    rig.time.clock.advance(30'000);
    EXPECT_EQ(rig.net->presences.size(), 3u) << "the heartbeat";
}

TEST(NoteLive, UsersFollowPresenceAndEdits) {
    LiveRig rig;
    rig.live->start();
    rig.net->push(test::helloEvent(0, "hello world\n", false,
                                   Json::array({{{"cid", "me"}, {"user", "u0"}},
                                                {{"cid", "b"}, {"user", "ub"}, {"sel", {{"index", 6}, {"length", 5}}}}})));
    // The hello lists the session itself too, and it is left out by its cid. The presence for "me"
    // below is ignored in the same way.
    EXPECT_EQ(rig.live->users().keys(), QStringList{"b"});
    rig.net->push({{"type", "presence"}, {"cid", "c"}, {"user", "uc"}, {"sel", {{"index", 0}, {"length", 0}}}});
    rig.net->push({{"type", "presence"}, {"cid", "me"}, {"user", "u0"}, {"sel", nullptr}});
    EXPECT_EQ(rig.live->users().keys(), (QStringList{"b", "c"}));
    rig.net->push(test::opEvent(1, Delta().insert("XY"), "c"));
    // Two characters inserted at 0 push the range from 6 to 8 and leave its length at 5. Local
    // edits move the ranges of others as well: removing 8 to 13 below takes all of its text.
    EXPECT_EQ(rig.live->users()["b"].sel, (NoteSel{8, 5}));
    rig.live->local(Delta().retain(8).remove(5));
    EXPECT_EQ(rig.live->users()["b"].sel, (NoteSel{8, 0})) << "its text deleted: a caret";
    rig.net->push({{"type", "presence"}, {"cid", "c"}, {"user", "uc"}, {"sel", nullptr}, {"gone", true}});
    EXPECT_EQ(rig.live->users().keys(), QStringList{"b"});
}

TEST(NoteLive, AnEditorNotHeardOfForTwoHeartbeatsGoes) {
    LiveRig rig;
    rig.live->start();
    rig.net->push(test::helloEvent(0, "hello world\n", false,
                                   Json::array({{{"cid", "b"}, {"user", "ub"}, {"sel", {{"index", 6}, {"length", 5}}}},
                                                {{"cid", "c"}, {"user", "uc"}, {"sel", {{"index", 0}, {"length", 0}}}}})));
    ASSERT_EQ(rig.live->users().keys(), (QStringList{"b", "c"}));
    // b posts its heartbeat; c has stopped without a word.
    for (int i = 0; i < 3; ++i) {
        // After three rounds c was last heard of three heartbeats ago, in the hello, while b has
        // just reported.
        rig.time.clock.advance(NoteLive::kHeartbeatMs);
        rig.net->push({{"type", "presence"}, {"cid", "b"}, {"user", "ub"}, {"sel", {{"index", 6}, {"length", 5}}}});
    }
    EXPECT_EQ(rig.live->users().keys(), QStringList{"b"});
    // An edit counts as being heard of as well.
    rig.time.clock.advance(NoteLive::kHeartbeatMs);
    rig.net->push(test::opEvent(1, Delta().insert("X"), "b"));
    // The last presence of b is now two heartbeats and 10 seconds old, so only the edit keeps it
    // listed. One heartbeat later the edit is too old as well.
    rig.time.clock.advance(NoteLive::kHeartbeatMs + 10'000);
    EXPECT_EQ(rig.live->users().keys(), QStringList{"b"});
    rig.time.clock.advance(NoteLive::kHeartbeatMs);
    EXPECT_TRUE(rig.live->users().isEmpty());
}

TEST(NoteLive, DisposeLeavesOnce) {
    LiveRig rig;
    rig.startLive(0);
    const size_t before = rig.net->presences.size();
    rig.live->dispose();
    ASSERT_EQ(rig.net->presences.size(), before + 1);
    // Leaving is posted as a presence without a range, and a second dispose must not repeat it.
    EXPECT_FALSE(rig.net->presences.back().has_value());
    rig.live->dispose();
    EXPECT_EQ(rig.net->presences.size(), before + 1);
    EXPECT_FALSE(rig.net->streamOpen());

    LiveRig connecting;
    connecting.live->start();
    connecting.live->dispose();
    // This session never got a hello, so the others never saw it and there is nothing to take
    // back.
    EXPECT_TRUE(connecting.net->presences.empty());
}

TEST(NoteLive, GapReconnectsAtOnceFromTheRevision) {
    LiveRig rig;
    rig.startLive(3);
    // After revision 3 the next operation has to be 4, so receiving 5 means one was missed. It
    // cannot be applied; resuming from 3 has the server replay both.
    rig.net->push(test::opEvent(5, Delta().insert("x"), "o"));
    EXPECT_EQ(rig.net->connects.size(), 2u);
    EXPECT_EQ(rig.since(), 3);
    // The second stream has had no hello yet, and a bye still ends the session as gone.
    rig.net->push({{"type", "bye"}});
    EXPECT_EQ(rig.live->status(), LiveStatus::gone);
}
