// Channel operations: the request each sends, and how their replies are read.
#include "rest_table.h"
#include "support/printers.h"

#include <QTimeZone>

using namespace fenk;
using api::BizApi;
using test::dropResult;

// Covers the path, the query and the body of each call. The same value is escaped differently by
// place: a space is + in a query but %20 in a path segment.
TEST(RestChannels, RequestTable) {
    // The offset is 3600 seconds, one hour ahead of UTC, so 08:30 here has to leave as 07:30 with
    // a Z in the addChannelScheduled row. A client that sent the local clock time would fail that
    // row.
    const QDateTime at(QDate(2026, 3, 1), QTime(8, 30), QTimeZone(3600));
    // Watch three differences when adding rows. Subscribing sends no body, while converting and
    // dissolving send an empty object. An empty replyTo or a before of 0 is left out, but an empty
    // emoji, faceURL or username is sent as a key. updateChannel writes only the fields that were
    // set, so public=false is sent and is not the same as leaving it unset. The seqs in
    // channelStats keep their commas unescaped, unlike the & in q, which becomes %26.
    const std::vector<test::RestCase> cases = {
        {"publicChannels trims nothing and form-encodes q", [](BizApi& b) { return dropResult(b.publicChannels("a b&c", 20)); },
         "GET", "/biz/channels/public?q=a+b%26c&offset=20", std::nullopt},
        {"channelByName", [](BizApi& b) { return dropResult(b.channelByName("news_1")); }, "GET",
         "/biz/channel-names/news_1", std::nullopt},
        {"channelPreview encodes the name", [](BizApi& b) { return dropResult(b.channelPreview("a/b")); }, "GET",
         "/biz/channel-names/a%2Fb/preview", std::nullopt},
        {"subscribeChannel sends no body", [](BizApi& b) { return dropResult(b.subscribeChannel("g 1")); }, "POST",
         "/biz/channels/g%201/subscribe", std::nullopt},
        {"createChannel sends all five keys",
         [](BizApi& b) { return dropResult(b.createChannel("", "hi", "News", false, "")); }, "POST", "/biz/channels",
         Json{{"name", "News"}, {"faceURL", ""}, {"intro", "hi"}, {"username", ""}, {"public", false}}},
        {"convertToChannel", [](BizApi& b) { return dropResult(b.convertToChannel("g1")); }, "POST",
         "/biz/channels/g1/convert", Json::object()},
        {"channelInfo", [](BizApi& b) { return dropResult(b.channelSettings("g1")); }, "GET", "/biz/channels/g1",
         std::nullopt},
        {"updateChannel with only public false",
         [](BizApi& b) { return dropResult(b.updateChannel("g1", {.isPublic = false})); }, "PUT", "/biz/channels/g1",
         Json{{"public", false}}},
        {"updateChannel public then username",
         [](BizApi& b) { return dropResult(b.updateChannel("g1", {.isPublic = true, .username = QString("News_1")})); },
         "PUT", "/biz/channels/g1", Json{{"public", true}, {"username", "News_1"}}},
        {"updateChannel keeps its key order",
         [](BizApi& b) { return dropResult(b.updateChannel("g1", {.sign = true, .comments = false, .commentFold = true})); },
         "PUT", "/biz/channels/g1", Json{{"sign", true}, {"comments", false}, {"commentFold", true}}},
        {"dissolveChannel sends an empty object", [](BizApi& b) { return dropResult(b.dissolveChannel("g1")); },
         "POST", "/biz/channels/g1/dissolve", Json::object()},
        {"channelMembers", [](BizApi& b) { return dropResult(b.channelMembers("g1", 100, "al ice")); }, "GET",
         "/biz/channels/g1/members?q=al+ice&offset=100&limit=100", std::nullopt},
        {"channelInvite", [](BizApi& b) { return dropResult(b.channelInvite("g1", {"u1", "u2"})); }, "POST",
         "/biz/channels/g1/invite", Json{{"userIDs", {"u1", "u2"}}}},
        {"channelInviteRequests", [](BizApi& b) { return dropResult(b.channelInviteRequests("g1")); }, "GET",
         "/biz/channels/g1/invite-requests", std::nullopt},
        {"resolveChannelInvite approve", [](BizApi& b) { return dropResult(b.resolveChannelInvite("r/1", true)); },
         "POST", "/biz/channel-invite-requests/r%2F1/approve", std::nullopt},
        {"resolveChannelInvite decline", [](BizApi& b) { return dropResult(b.resolveChannelInvite("r1", false)); },
         "POST", "/biz/channel-invite-requests/r1/decline", std::nullopt},
        {"addChannelBot", [](BizApi& b) { return dropResult(b.addChannelBot("g1", "helper_bot")); }, "POST",
         "/biz/channels/g1/bots", Json{{"username", "helper_bot"}}},
        {"channelStats writes seqs plainly", [](BizApi& b) { return dropResult(b.channelStats("g1", {3, 5, 8})); },
         "GET", "/biz/channels/g1/stats?seqs=3,5,8", std::nullopt},
        {"reportChannelView", [](BizApi& b) { return dropResult(b.reportChannelView("g1", 7)); }, "POST",
         "/biz/channels/g1/views", Json{{"seq", 7}}},
        {"reactChannelPost with an empty emoji", [](BizApi& b) { return dropResult(b.reactChannelPost("g1", 4, "")); },
         "POST", "/biz/channels/g1/posts/4/reaction", Json{{"emoji", ""}}},
        {"reactChannelComment", [](BizApi& b) { return dropResult(b.reactChannelComment("g1", "c1", "🔥")); }, "POST",
         "/biz/channels/g1/comments/c1/reaction", Json{{"emoji", "🔥"}}},
        {"channelComments before 0 sends no query", [](BizApi& b) { return dropResult(b.channelComments("g1", 4, 0)); },
         "GET", "/biz/channels/g1/posts/4/comments", std::nullopt},
        {"channelComments before 5", [](BizApi& b) { return dropResult(b.channelComments("g1", 4, 5)); }, "GET",
         "/biz/channels/g1/posts/4/comments?before=5", std::nullopt},
        {"addChannelComment top level", [](BizApi& b) { return dropResult(b.addChannelComment("g1", 4, "hi", "")); },
         "POST", "/biz/channels/g1/posts/4/comments", Json{{"text", "hi"}}},
        {"addChannelComment reply", [](BizApi& b) { return dropResult(b.addChannelComment("g1", 4, "hi", "c1")); },
         "POST", "/biz/channels/g1/posts/4/comments", Json{{"text", "hi"}, {"replyTo", "c1"}}},
        {"deleteChannelComment", [](BizApi& b) { return dropResult(b.deleteChannelComment("g1", "c1")); }, "DELETE",
         "/biz/channels/g1/comments/c1", std::nullopt},
        {"setChannelCommentBan", [](BizApi& b) { return dropResult(b.setChannelCommentBan("g1", "u2")); }, "POST",
         "/biz/channels/g1/comment-bans/u2", std::nullopt},
        {"channelScheduled", [](BizApi& b) { return dropResult(b.channelScheduled("g1")); }, "GET",
         "/biz/channels/g1/scheduled", std::nullopt},
        {"addChannelScheduled sends the instant in UTC",
         [at](BizApi& b) { return dropResult(b.addChannelScheduled("g1", at, {{"content", "x"}}, 101, "x")); }, "POST",
         "/biz/channels/g1/scheduled",
         Json{{"at", "2026-03-01T07:30:00.000Z"}, {"contentType", 101}, {"content", {{"content", "x"}}}, {"pushText", "x"}}},
        {"deleteChannelScheduled", [](BizApi& b) { return dropResult(b.deleteChannelScheduled("g1", "s1")); },
         "DELETE", "/biz/channels/g1/scheduled/s1", std::nullopt},
    };
    // This one object is passed for the whole table, so it carries an id for calls that read one;
    // how replies are read is left to the next test.
    test::runRestTable(cases, Json{{"id", "g9"}});
}

// All routes are set up first and then read one by one. The replies mix good entries with broken
// ones, so each check shows which part is dropped, cut or filled in and that the rest survives.
TEST(RestChannels, RepliesAreReadLeniently) {
    test::LocalBackend backend;
    // Two names separate the statuses: 404 for "gone" has to become an empty result, while 500 for
    // "broken" has to reach the caller as an exception.
    backend.server.on("GET", "/biz/channel-names/gone", [](const backend::HttpRequest&) {
        return backend::HttpReply::json({{"error", "no such channel"}}, 404);
    });
    backend.server.on("GET", "/biz/channel-names/broken", [](const backend::HttpRequest&) {
        return backend::HttpReply::json({{"error", "down"}}, 500);
    });
    // joined is a list and pending a plain number, and waiting is absent, so one reply covers
    // three ways a count can arrive.
    backend.server.on("POST", "/biz/channels/g1/invite", [](const backend::HttpRequest&) {
        return backend::HttpReply::json({{"joined", {"u1", "u2"}}, {"pending", 1}});
    });
    // Of these three entries the first has an empty userID and the last is no object, which leaves
    // only u2. Its nickname has the wrong type and its role level a fraction.
    backend.server.on("GET", "/biz/channels/g1/members", [](const backend::HttpRequest&) {
        return backend::HttpReply::json(
            {{"members", {{{"userID", ""}}, {{"userID", "u2"}, {"nickname", 5}, {"roleLevel", 60.9}}, "x"}}});
    });
    // The keys of stats are post numbers written as text. "x" is no number, so only the entry
    // under "5" can be kept.
    backend.server.on("GET", "/biz/channels/g1/stats", [](const backend::HttpRequest&) {
        return backend::HttpReply::json({{"stats", {{"x", {{"views", 1}}}, {"5", {{"views", 2}}}}}});
    });
    api::BizApi biz([] { return QString("tok"); }, [] { return QString(); });

    EXPECT_FALSE(test::await(biz.channelByName("gone")).has_value()) << "404 is no channel, not an error";
    // Starting from 0 means that a call which doesn't throw also fails the check for 500 below.
    int status = 0;
    // Only BizException is caught, because its status is what the check needs; another exception
    // type would fail the test.
    try {
        test::await(biz.channelByName("broken"));
    } catch (const api::BizException& e) {
        status = e.status;
    }
    EXPECT_EQ(status, 500) << "any other failure passes unchanged";
    // One user is invited but the reply lists two as joined, so the expected 2 shows that the
    // count comes from the reply and not from the request.
    const channels::ChannelInviteResult invited = test::await(biz.channelInvite("g1", {"u1"}));
    EXPECT_EQ(invited.joined, 2);
    // A number is taken as the count itself, where a list is counted by its entries.
    EXPECT_EQ(invited.pending, 1);
    // A missing count reads as 0, so an older or shorter reply doesn't fail the invitation.
    EXPECT_EQ(invited.waiting, 0);
    // The search text is left to its default here, while the request table passes one.
    const auto members = test::await(biz.channelMembers("g1", 0));
    // Asserted because the lines below index the first member.
    ASSERT_EQ(members.size(), 1u);
    // The reply carries no group id, so it has to be filled in from the argument of the call.
    EXPECT_EQ(members[0].groupID(), "g1");
    // The number 5 is not turned into text here, unlike in str(), which would give "5". A nickname
    // of the wrong type reads as empty.
    EXPECT_EQ(members[0].nickname(), "");
    // The fraction is cut, not rounded: 60.9 would round to 61.
    EXPECT_EQ(members[0].roleLevel(), 60);
    const auto stats = test::await(biz.channelStats("g1", {5}));
    // Comparing the whole key list shows both that "5" became the number 5 and that "x" left no
    // entry, for instance under 0.
    EXPECT_EQ(stats.keys(), QList<qint64>({5}));
}
