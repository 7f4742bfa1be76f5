// Pair, Us circle, streak and live-location operations: requests and replies.
#include "rest_table.h"
#include "support/printers.h"

using namespace fenk;
using api::BizApi;
using backend::HttpReply;
using test::dropResult;

// Checks both directions of these BizApi calls against a local server. The first test is a table
// of calls, each with the method, raw target and body it must send; runRestTable plays the rows
// one at a time and answers them all alike, so only the request is judged. The second test works
// the other way round: it scripts a reply for a route, awaits the operation and inspects the
// record or exception that comes out. A reply has to be set before the await that reads it, and
// setting a route again replaces its earlier reply.
TEST(RestPairs, RequestTable) {
    // Ids placed in the path are percent-encoded as one segment, and "%" itself is encoded too:
    // "u%2/x" becomes "u%252%2Fx", so the receiver decodes it back to the same id. The body column
    // separates two cases that look alike: std::nullopt expects no bytes at all, as for liveOp,
    // while Json::object() expects the two characters "{}", as for agreePair. Optional arguments
    // left empty must drop their key rather than send an empty value.
    const std::vector<test::RestCase> cases = {
        {"pairs", [](BizApi& b) { return dropResult(b.pairs()); }, "GET", "/biz/pairs", std::nullopt},
        {"invitePair with a start date",
         [](BizApi& b) { return dropResult(b.invitePair("u2", "couple", true, "2024-02-14")); }, "POST",
         "/biz/pairs/invite", Json{{"to", "u2"}, {"kind", "couple"}, {"since", "2024-02-14"}, {"public", true}}},
        {"invitePair without a start date sends no since",
         [](BizApi& b) { return dropResult(b.invitePair("u2", "friend", false, "")); }, "POST",
         "/biz/pairs/invite", Json{{"to", "u2"}, {"kind", "friend"}, {"public", false}}},
        {"cancelPair", [](BizApi& b) { return dropResult(b.cancelPair("u2")); }, "POST", "/biz/pairs/cancel",
         Json{{"to", "u2"}}},
        {"acceptPair", [](BizApi& b) { return dropResult(b.acceptPair("u1", true)); }, "POST",
         "/biz/pairs/accept", Json{{"from", "u1"}, {"public", true}}},
        {"declinePair", [](BizApi& b) { return dropResult(b.declinePair("u1")); }, "POST",
         "/biz/pairs/decline", Json{{"from", "u1"}}},
        {"proposePair with nothing posts an empty object",
         [](BizApi& b) { return dropResult(b.proposePair("u/2", "", "")); }, "POST",
         "/biz/pairs/u%2F2/propose", Json::object()},
        {"proposePair with kind and since",
         [](BizApi& b) { return dropResult(b.proposePair("u2", "family", "2020-01-01")); }, "POST",
         "/biz/pairs/u2/propose", Json{{"kind", "family"}, {"since", "2020-01-01"}}},
        {"agreePair", [](BizApi& b) { return dropResult(b.agreePair("u2")); }, "POST", "/biz/pairs/u2/agree",
         Json::object()},
        {"rejectPair", [](BizApi& b) { return dropResult(b.rejectPair("u2")); }, "POST", "/biz/pairs/u2/reject",
         Json::object()},
        {"endPair", [](BizApi& b) { return dropResult(b.endPair("u 2")); }, "DELETE", "/biz/pairs/u%202",
         std::nullopt},
        {"setPairPublic", [](BizApi& b) { return dropResult(b.setPairPublic("u2", false)); }, "PUT",
         "/biz/pairs/u2/public", Json{{"public", false}}},
        {"publicPairs", [](BizApi& b) { return dropResult(b.publicPairs("u?3")); }, "GET",
         "/biz/pairs/public/u%3F3", std::nullopt},
        {"pairHistory east of UTC", [](BizApi& b) { return dropResult(b.pairHistory(480)); }, "GET",
         "/biz/pairs/history?tz=480", std::nullopt},
        {"pairTimeline west of UTC", [](BizApi& b) { return dropResult(b.pairTimeline("u2", -300)); }, "GET",
         "/biz/pairs/timeline/u2?tz=-300", std::nullopt},
        // An id holding "%" or "/" stays one segment, whatever else the path carries.
        {"pairTimeline of an odd id", [](BizApi& b) { return dropResult(b.pairTimeline("u%2/x", 480)); }, "GET",
         "/biz/pairs/timeline/u%252%2Fx?tz=480", std::nullopt},
        {"hidePairHistory", [](BizApi& b) { return dropResult(b.hidePairHistory("r1", true)); }, "POST",
         "/biz/pairs/history/hide", Json{{"id", "r1"}, {"hidden", true}}},
        {"deletePairHistory", [](BizApi& b) { return dropResult(b.deletePairHistory("r1")); }, "POST",
         "/biz/pairs/history/delete", Json{{"id", "r1"}}},
        {"circle", [](BizApi& b) { return dropResult(b.circle()); }, "GET", "/biz/circle", std::nullopt},
        {"saveCircle",
         [](BizApi& b) { return dropResult(b.saveCircle({Json{{"id", "main"}, {"name", "Us"}}})); }, "PUT",
         "/biz/circle", Json{{"groups", {{{"id", "main"}, {"name", "Us"}}}}}},
        {"circleMoveIn", [](BizApi& b) { return dropResult(b.circleMoveIn("si_1_2", "main", "Mia")); }, "POST",
         "/biz/circle/chats", Json{{"chat", "si_1_2"}, {"group", "main"}, {"name", "Mia"}}},
        {"circleMoveOut sends DELETE with a body", [](BizApi& b) { return dropResult(b.circleMoveOut("si_1_2")); },
         "DELETE", "/biz/circle/chats", Json{{"chat", "si_1_2"}}},
        {"usLock", [](BizApi& b) { return dropResult(b.usLock()); }, "GET", "/biz/circle/lock", std::nullopt},
        {"setUsPin first time", [](BizApi& b) { return dropResult(b.setUsPin("1234")); }, "POST",
         "/biz/circle/lock", Json{{"pin", "1234"}}},
        {"setUsPin change", [](BizApi& b) { return dropResult(b.setUsPin("5678", QString("1234"))); }, "POST",
         "/biz/circle/lock", Json{{"pin", "5678"}, {"current", "1234"}}},
        {"usPinOff sends DELETE with a body", [](BizApi& b) { return dropResult(b.usPinOff("1234")); }, "DELETE",
         "/biz/circle/lock", Json{{"pin", "1234"}}},
        {"updateUsLock only autoLock", [](BizApi& b) { return dropResult(b.updateUsLock(60, std::nullopt)); },
         "PUT", "/biz/circle/lock", Json{{"autoLock", 60}}},
        {"updateUsLock both, hidden first", [](BizApi& b) { return dropResult(b.updateUsLock(0, true)); }, "PUT",
         "/biz/circle/lock", Json{{"hidden", true}, {"autoLock", 0}}},
        {"updateUsLock neither", [](BizApi& b) { return dropResult(b.updateUsLock(std::nullopt, std::nullopt)); },
         "PUT", "/biz/circle/lock", Json::object()},
        {"verifyUsPin", [](BizApi& b) { return dropResult(b.verifyUsPin("1234")); }, "POST",
         "/biz/circle/lock/verify", Json{{"pin", "1234"}}},
        {"resetUsPin", [](BizApi& b) { return dropResult(b.resetUsPin("pw", "0000")); }, "POST",
         "/biz/circle/lock/reset", Json{{"password", "pw"}, {"pin", "0000"}}},
        {"streaks", [](BizApi& b) { return dropResult(b.streaks()); }, "GET", "/biz/streaks", std::nullopt},
        {"liveShares", [](BizApi& b) { return dropResult(b.liveShares()); }, "GET", "/biz/live-shares",
         std::nullopt},
        {"liveShare", [](BizApi& b) { return dropResult(b.liveShare("s/1")); }, "GET", "/biz/live-shares/s%2F1",
         std::nullopt},
        {"inviteLive", [](BizApi& b) { return dropResult(b.inviteLive("u2", 60)); }, "POST", "/biz/live-shares",
         Json{{"peer", "u2"}, {"minutes", 60}}},
        {"liveOp", [](BizApi& b) { return dropResult(b.liveOp("s1", "pause")); }, "POST",
         "/biz/live-shares/s1/pause", std::nullopt},
        {"liveOp of an odd id", [](BizApi& b) { return dropResult(b.liveOp("s%1/2", "pause")); }, "POST",
         "/biz/live-shares/s%251%2F2/pause", std::nullopt},
        {"putLivePoint with battery",
         [](BizApi& b) { return dropResult(b.putLivePoint({31.5, 121.25, 12}, 80)); }, "PUT", "/biz/live-point",
         Json{{"lat", 31.5}, {"lng", 121.25}, {"acc", 12.0}, {"battery", 80}}},
        {"putLivePoint without battery sends exactly lat, lng, acc",
         [](BizApi& b) { return dropResult(b.putLivePoint({1.0, 2.0, 3.0}, std::nullopt)); }, "PUT",
         "/biz/live-point", Json{{"lat", 1.0}, {"lng", 2.0}, {"acc", 3.0}}},
    };
    // Bodies are compared as dumped text, so number types count: the accuracy given as 12 must be
    // expected as 12.0, because a double is written with its decimal point. Each operation here
    // must also accept "{}" as a reply, since runRestTable asserts that the call does not throw.
    // That assertion and the one on exactly one request are fatal and end the run at that row; a
    // wrong method, target or body is reported and the next row still runs.
    test::runRestTable(cases, Json::object());
}

TEST(RestPairs, ReplyReaders) {
    test::LocalBackend backend;
    // The first callback supplies the bearer token and the second the chat token.
    BizApi biz([] { return QString("tok"); }, [] { return QString(); });
    auto& server = backend.server;

    // No body reads as empty status; a list reply is a type error.
    server.reply("GET", "/biz/pairs", HttpReply::empty(204));
    EXPECT_TRUE(test::await(biz.pairs()).pairs.isEmpty());
    server.replyJson("GET", "/biz/pairs", Json::array());
    // An array is valid JSON, so this failure comes from the shape of the reply and not from
    // parsing it.
    EXPECT_THROW(test::await(biz.pairs()), api::BadReply);
    server.replyJson("GET", "/biz/pairs",
                     {{"pairs",
                       {{{"peer", "u2"}, {"kind", "couple"}, {"pending", {{"by", "me"}, {"kind", ""}, {"since", ""}}}},
                        {{"peer", 5}},
                        {{"peer", "u3"}, {"pending", {{"by", "u3"}, {"kind", "family"}}}}}},
                      {"incoming", {{{"from", "u4"}, {"kind", "friend"}}, {{"from", ""}}}},
                      {"outgoing", {{{"to", "u5"}, {"public", true}}}}});
    const api::PairsStatus st = test::await(biz.pairs());
    // Three pairs come in and the one whose peer is the number 5 is dropped, so "u3" ends up at
    // index 1. The check is fatal because the lines below index the list.
    ASSERT_EQ(st.pairs.size(), 2) << "a peer that is not a non-empty string drops the pair";
    EXPECT_FALSE(st.pairs[0].pending) << "a change with neither kind nor since is no change";
    // This change carries a kind and no since key at all, so one of the two is enough to keep it.
    ASSERT_TRUE(st.pairs[1].pending);
    // The reply names "u3" as the proposer; the first pair shows the other form, "me", for the
    // signed-in user.
    EXPECT_FALSE(st.pairs[1].pending->byMe);
    ASSERT_TRUE(st.incomingFrom("u4"));
    // Two requests came in, but the one with an empty sender is dropped, as a pair with a bad peer
    // is.
    EXPECT_EQ(st.incoming.size(), 1);
    // The lookup can come back empty, so it is asserted before the next line reads through it.
    ASSERT_TRUE(st.outgoingTo("u5"));
    EXPECT_TRUE(st.outgoingTo("u5")->isPublic);
    // An empty id matches no pair and gives a null pointer, so the result of a lookup needs a test
    // before use.
    EXPECT_EQ(st.of(""), nullptr);

    server.replyJson("GET", "/biz/streaks",
                     {{"streaks", {{{"peer", "u2"}, {"count", 4}, {"expires", 99}}, {{"count", 1}}, "x"}}});
    const auto streaks = test::await(biz.streaks());
    // The entry without a peer and the bare string are skipped without failing the call. What is
    // left is keyed by peer.
    ASSERT_EQ(streaks.size(), 1);
    EXPECT_EQ(streaks["u2"].count, 4);

    server.replyJson("GET", "/biz/live-shares",
                     {{"shares", {{{"id", "s1"}, {"peer", "u2"}, {"status", "active"}}, {{"id", "s2"}}, 7}}});
    // Only "s1" survives: an id alone does not make a share, and 7 is not an object. Bad entries
    // cost themselves, not the whole list.
    EXPECT_EQ(test::await(biz.liveShares()).size(), 1);
    server.replyJson("GET", "/biz/live-shares/s1", Json::array());
    // Compare this with pairs above, where an array in place of the object throws BadReply.
    EXPECT_FALSE(test::await(biz.liveShare("s1")).share) << "a non-object detail reads as empty";

    // An empty object names no share: none, not a failure.
    server.replyJson("POST", "/biz/live-shares", Json::object());
    EXPECT_FALSE(test::await(biz.inviteLive("u2", 15)));
    server.replyJson("POST", "/biz/live-shares", {{"id", "s9"}, {"peer", "u2"}, {"status", "pending"}});
    const auto share = test::await(biz.inviteLive("u2", 15));
    // The same call gave nothing a moment ago, so the result is asserted before it is read. This
    // time the reply holds an id, a peer and a status.
    ASSERT_TRUE(share);
    EXPECT_TRUE(share->pending());

    server.replyJson("GET", "/biz/pairs/history",
                     {{"active", {{{"peer", "u2"}, {"days", 10}}, {{"peer", ""}}}},
                      {"ended", {{{"id", "r1"}, {"peer", "u3"}}, {{"peer", "u4"}}}}});
    // The offset travels in the query string, while the route above is registered by its path
    // alone and still matches.
    const api::PairHistory h = test::await(biz.pairHistory(0));
    // The active entry with an empty peer is dropped. The one that is kept has no id, so active
    // pairs do not need one.
    ASSERT_EQ(h.active.size(), 1);
    EXPECT_EQ(h.active[0].days, 10);
    // Ended pairs do need an id: "u4" has a valid peer and is still dropped, unlike the active
    // entry above.
    ASSERT_EQ(h.ended.size(), 1);
    // Nothing inside the entry says that it ended; the flag follows from the list it arrived in.
    EXPECT_TRUE(h.ended[0].ended);

    // A wrong PIN keeps the server's status and data for the lock screen.
    server.replyJson("POST", "/biz/circle/lock/verify", {{"error", "wrong PIN"}, {"left", 2}}, 403);
    // A try block is used instead of EXPECT_THROW because the fields of the exception are checked
    // as well.
    try {
        test::await(biz.verifyUsPin("0000"));
        // Without this line a call that returned normally would skip the catch block and the test
        // would pass with nothing checked.
        ADD_FAILURE() << "a 403 must fail";
    } catch (const api::BizException& e) {
        EXPECT_EQ(e.status, 403);
        // The data is optional, so its presence is asserted before it is read through.
        ASSERT_TRUE(e.data);
        EXPECT_EQ((*e.data)["left"], 2);
    }
}
