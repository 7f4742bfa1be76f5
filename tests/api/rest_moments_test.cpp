// Moments, notes feed, collections and music operations: requests and replies.
#include "rest_table.h"
#include "api/records/square_profiles.h"
#include "support/printers.h"

using namespace fenk;
using api::BizApi;
using test::dropResult;

// Paging differs from call to call. In the feed, the cursor "1_m 2" becomes "&before=1_m+2", and
// both a missing cursor and a null string leave the parameter out. The discover call always sends
// "cursor=", even with nothing in it. The friends and saved lists build their query after a fixed
// "?", which remains when there is no cursor. Encoding varies too: the videos cursor turns a space
// into %20, the search cursor into "+". The targets are spelled out in full so that these
// differences stay visible.
TEST(RestMoments, RequestTable) {
    // Switches come in two styles. Saving a note uses POST for on and DELETE for off, on one path
    // and without a body; liking a moment is a POST either way and carries {"on": false} in the
    // body. Optional fields are left out when not given: a top-level comment has no "replyTo", and
    // updating a collection with neither name nor items sends {}. Given items keep the caller's
    // order, so "p2" stays ahead of "p1". Ids that hold a slash, such as "u/1", are encoded to
    // stay within one path segment.
    const std::vector<test::RestCase> cases = {
        {"momentsFeed first page", [](BizApi& b) { return dropResult(b.momentsFeed()); }, "GET",
         "/biz/moments/feed?limit=20", std::nullopt},
        {"momentsFeed with a cursor", [](BizApi& b) { return dropResult(b.momentsFeed(QString("1_m 2"))); }, "GET",
         "/biz/moments/feed?limit=20&before=1_m+2", std::nullopt},
        {"momentsFeed with an empty cursor", [](BizApi& b) { return dropResult(b.momentsFeed(QString())); }, "GET",
         "/biz/moments/feed?limit=20", std::nullopt},
        {"momentsOf", [](BizApi& b) { return dropResult(b.momentsOf("u/1", QString("c"), 10)); }, "GET",
         "/biz/moments/user/u%2F1?limit=10&before=c", std::nullopt},
        {"moment", [](BizApi& b) { return dropResult(b.moment("m 1")); }, "GET", "/biz/moments/m%201", std::nullopt},
        {"postMoment", [](BizApi& b) { return dropResult(b.postMoment({{"text", "hi"}})); }, "POST", "/biz/moments",
         Json{{"text", "hi"}}},
        {"deleteMoment", [](BizApi& b) { return dropResult(b.deleteMoment("m1")); }, "DELETE", "/biz/moments/m1",
         std::nullopt},
        {"likeMoment", [](BizApi& b) { return dropResult(b.likeMoment("m1", false)); }, "POST",
         "/biz/moments/m1/like", Json{{"on", false}}},
        {"commentMoment top level", [](BizApi& b) { return dropResult(b.commentMoment("m1", "yes")); }, "POST",
         "/biz/moments/m1/comments", Json{{"text", "yes"}}},
        {"commentMoment reply", [](BizApi& b) { return dropResult(b.commentMoment("m1", "yes", "u2")); }, "POST",
         "/biz/moments/m1/comments", Json{{"text", "yes"}, {"replyTo", "u2"}}},
        {"deleteMomentComment", [](BizApi& b) { return dropResult(b.deleteMomentComment("m1", "c/1")); }, "DELETE",
         "/biz/moments/m1/comments/c%2F1", std::nullopt},
        {"momentsInbox", [](BizApi& b) { return dropResult(b.momentsInbox(std::nullopt, 1)); }, "GET",
         "/biz/moments/inbox?limit=1", std::nullopt},
        {"readMomentsInbox", [](BizApi& b) { return dropResult(b.readMomentsInbox()); }, "POST",
         "/biz/moments/inbox/read", std::nullopt},
        {"momentsBadge", [](BizApi& b) { return dropResult(b.momentsBadge()); }, "GET", "/biz/moments/badge",
         std::nullopt},
        {"momentSettings", [](BizApi& b) { return dropResult(b.momentSettings()); }, "GET", "/biz/moments/settings",
         std::nullopt},
        {"saveMomentSettings", [](BizApi& b) { return dropResult(b.saveMomentSettings({{"range", "3d"}})); }, "PUT",
         "/biz/moments/settings", Json{{"range", "3d"}}},
        {"momentTags", [](BizApi& b) { return dropResult(b.momentTags()); }, "GET", "/biz/moments/tags", std::nullopt},
        {"saveMomentTags", [](BizApi& b) { return dropResult(b.saveMomentTags({Json{{"id", "t1"}}})); }, "PUT",
         "/biz/moments/tags", Json{{"tags", {{{"id", "t1"}}}}}},
        {"notesVideos percent-encodes its cursor", [](BizApi& b) { return dropResult(b.notesVideos("a b")); }, "GET",
         "/biz/moments/notes/videos?cursor=a%20b&limit=20", std::nullopt},
        {"notesDiscover", [](BizApi& b) { return dropResult(b.notesDiscover("")); }, "GET",
         "/biz/moments/notes/discover?cursor=&limit=20", std::nullopt},
        {"notesFriends first page ends in a bare ?", [](BizApi& b) { return dropResult(b.notesFriends()); }, "GET",
         "/biz/moments/notes/friends?", std::nullopt},
        {"notesTopic", [](BizApi& b) { return dropResult(b.notesTopic("cats & dogs", QString("x"))); }, "GET",
         "/biz/moments/notes/topic/cats%20%26%20dogs?before=x", std::nullopt},
        {"notesSearch form-encodes q and cursor", [](BizApi& b) { return dropResult(b.notesSearch("users", "a b", QString("c d"))); },
         "GET", "/biz/moments/notes/search?type=users&q=a+b&cursor=c+d", std::nullopt},
        {"notesSearch cannot bend its type into the query",
         [](BizApi& b) { return dropResult(b.notesSearch("notes&q=x", "y")); }, "GET",
         "/biz/moments/notes/search?type=notes%26q%3Dx&q=y", std::nullopt},
        {"hotTopics", [](BizApi& b) { return dropResult(b.hotTopics()); }, "GET", "/biz/moments/notes/hot-topics",
         std::nullopt},
        {"savedNotes", [](BizApi& b) { return dropResult(b.savedNotes()); }, "GET", "/biz/moments/notes/saves?",
         std::nullopt},
        {"saveNote on", [](BizApi& b) { return dropResult(b.saveNote("p1", true)); }, "POST",
         "/biz/moments/notes/saves/p1", std::nullopt},
        {"saveNote off", [](BizApi& b) { return dropResult(b.saveNote("p1", false)); }, "DELETE",
         "/biz/moments/notes/saves/p1", std::nullopt},
        {"followState", [](BizApi& b) { return dropResult(b.followState("u1")); }, "GET",
         "/biz/moments/notes/follow/u1", std::nullopt},
        {"setFollow off", [](BizApi& b) { return dropResult(b.setFollow("u1", false)); }, "DELETE",
         "/biz/moments/notes/follow/u1", std::nullopt},
        {"followingList", [](BizApi& b) { return dropResult(b.followingList()); }, "GET",
         "/biz/moments/notes/following", std::nullopt},
        {"myCollections", [](BizApi& b) { return dropResult(b.myCollections()); }, "GET",
         "/biz/moments/notes/collections", std::nullopt},
        {"userCollections", [](BizApi& b) { return dropResult(b.userCollections("u1")); }, "GET",
         "/biz/moments/notes/collections/user/u1", std::nullopt},
        {"collection", [](BizApi& b) { return dropResult(b.collection("k1")); }, "GET",
         "/biz/moments/notes/collections/k1", std::nullopt},
        {"putCollection with nothing sends an empty object", [](BizApi& b) { return dropResult(b.putCollection("k1")); },
         "PUT", "/biz/moments/notes/collections/k1", Json::object()},
        {"putCollection name and items",
         [](BizApi& b) { return dropResult(b.putCollection("k1", QString("N"), QStringList{"p2", "p1"})); }, "PUT",
         "/biz/moments/notes/collections/k1", Json{{"name", "N"}, {"items", {"p2", "p1"}}}},
        {"deleteCollection", [](BizApi& b) { return dropResult(b.deleteCollection("k1")); }, "DELETE",
         "/biz/moments/notes/collections/k1", std::nullopt},
        {"removeFromCollection", [](BizApi& b) { return dropResult(b.removeFromCollection("k1", "p1")); }, "DELETE",
         "/biz/moments/notes/collections/k1/items/p1", std::nullopt},
        {"feedEvents", [](BizApi& b) { return dropResult(b.feedEvents({Json{{"e", 1}}})); }, "POST",
         "/biz/moments/feed/events", Json{{"events", {{{"e", 1}}}}}},
        {"musicTracks", [](BizApi& b) { return dropResult(b.musicTracks()); }, "GET", "/biz/music", std::nullopt},
    };
    // Every row shares this empty object, so a call added to the table must cope with it. Calls
    // that need fuller data are tested separately below.
    test::runRestTable(cases, Json::object());
}

// Missing or partly broken data is tolerated up to a point. Bad entries within a list are skipped
// and missing keys read as empty, but a wrong type for the list or for the whole reply ends in
// BadReply. Each step sets its route's reply first and then makes the call.
TEST(RestMoments, RepliesAreReadLeniently) {
    test::LocalBackend backend;
    backend::TestServer& server = backend.server;
    BizApi biz([] { return QString("tok"); }, [] { return QString(); });
    // An empty object is an empty inbox; "notes" that is no list fails the call.
    server.replyJson("GET", "/biz/moments/inbox", Json::object());
    // Missing "notes" is read as none at all, unlike "notes" of the wrong type in the next step.
    EXPECT_TRUE(test::await(biz.momentsInbox()).isEmpty());
    server.replyJson("GET", "/biz/moments/inbox", {{"notes", "x"}});
    EXPECT_THROW(test::await(biz.momentsInbox()), api::BadReply);
    server.replyJson("GET", "/biz/moments/feed", Json::array());
    // The array is refused even though it is empty; it is not taken for a page without posts.
    EXPECT_THROW(test::await(biz.momentsFeed()), api::BadReply) << "a post page must be an object";
    server.replyJson("DELETE", "/biz/moments/notes/follow/u1", Json::object());
    // The result is the follow state after the call. The empty reply does not state one, and that
    // reads as not following.
    EXPECT_FALSE(test::await(biz.setFollow("u1", false)));
    server.replyJson("GET", "/biz/moments/notes/following",
                     {{"users", {"u7", 5, "u8"}}, {"profiles", {{"u7", {{"nickname", "Seven"}, {"face", "f7"}}}, {"u8", 3}}}});
    // The number 5 is dropped from the users, and the order of the others is kept. u8 stays in the
    // list although its profile, the number 3, is unusable: the ids do not depend on the profiles.
    EXPECT_EQ(test::await(biz.followingList()), (QStringList{"u7", "u8"}));
    // Reading the list has a side effect: profiles that come with it are put into a store outside
    // the client, where they can be looked up by user id. The assertion guards the access through
    // the result on the next line.
    ASSERT_TRUE(square::squareProfileOf("u7"));
    EXPECT_EQ(square::squareProfileOf("u7")->name, "Seven");
    // A profile that is not an object leaves no entry, so the lookup finds nothing instead of a
    // blank profile.
    EXPECT_FALSE(square::squareProfileOf("u8"));
    // The store outlives this test's client and server. Without clearing it, u7 would still be
    // known to tests that run later in the same process.
    square::clearSquareProfiles();
    server.replyJson("GET", "/biz/music", {{"tracks", {{{"id", "t1"}, {"title", "Rain"}, {"dur", 61.9}}, 4}}});
    const auto tracks = test::await(biz.musicTracks());
    // The 4 beside the track object is skipped. The size is asserted because the next line reads
    // the first element.
    ASSERT_EQ(tracks.size(), 1);
    // Durations are cut, not rounded: 61.9 gives 61, where rounding would give 62.
    EXPECT_EQ(tracks[0].dur, 61);
    server.replyJson("GET", "/biz/moments/notes/hot-topics", {{"topics", {{{"name", "cats"}, {"count", 3}}, "x"}}});
    // Of the two topics only the object counts; the text "x" is skipped without failing the call.
    EXPECT_EQ(test::await(biz.hotTopics()).size(), 1);
}
