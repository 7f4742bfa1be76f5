// Joining groups on the fenk-backend program: invite links only from members
// who may invite, links that expire or run out, invitations that wait for the
// consent of users who asked for it (answered once), and the public directory.
#include "backend_program/program_calls.h"

#include "backend/groups/group_join_book.h"

using namespace fenk;
using test::ProgramAnswer;

namespace {

using GroupJoinRoutesTest = test::ProgramRoutesTest;

// Carol, who is not in g2002, is refused a link of her own, reads the one alice makes, then joins
// through it. Each step uses the token from the step before, so the order matters.
TEST_F(GroupJoinRoutesTest, InviteLinksFromMembersLeadStrangersIn) {
    const QByteArray alice = tokenOf("alice", "alice-demo-1"), carol = tokenOf("carol", "carol-demo-3");
    // Carol gets 404 here, as for a group that does not exist, while the group settings routes
    // answer 403 to a non-member.
    EXPECT_EQ(call("POST", "/biz/groups/g2002/invites", carol, {{"expiresInHours", 24}, {"maxUses", 0}}).status, 404)
        << "a stranger cannot make links to a group";
    EXPECT_EQ(call("POST", "/biz/groups/g2002/invites", alice, {{"expiresInHours", -1}}).status, 400);
    // A maxUses of 0 does not mean a spent link: it is looked up, joined through and looked up
    // again below, and answers each time.
    const ProgramAnswer link = call("POST", "/biz/groups/g2002/invites", alice, {{"expiresInHours", 24}, {"maxUses", 0}});
    ASSERT_EQ(link.status, 200) << link.body.dump();
    const QString token = QString::fromStdString(link.body.value("token", ""));
    EXPECT_TRUE(QString::fromStdString(link.body.value("url", "")).endsWith("/join/" + token));

    const ProgramAnswer info = call("GET", "/biz/invites/" + token, carol);
    ASSERT_EQ(info.status, 200);
    EXPECT_EQ(info.body["groupID"], "g2002");
    EXPECT_EQ(info.body["memberCount"], 2);
    EXPECT_EQ(info.body["needApply"], false);
    // A token of ordinary shape that was never issued, one that is too short and one with an
    // encoded space all get the same 404.
    for (const char* bad : {"unknownToken1", "short", "bad%20token12"})
        EXPECT_EQ(call("GET", QString("/biz/invites/") + bad, carol).status, 404) << bad;

    const ProgramAnswer joined = call("POST", "/biz/invites/" + token + "/join", carol);
    ASSERT_EQ(joined.status, 200) << joined.body.dump();
    EXPECT_EQ(joined.body["groupID"], "g2002");
    EXPECT_EQ(joined.body["needApply"], false);
    // The two members reported before the join plus carol make 3, so the count is read at lookup
    // time and not frozen when the link was made.
    EXPECT_EQ(call("GET", "/biz/invites/" + token, carol).body["memberCount"], 3);
}

TEST_F(GroupJoinRoutesTest, UsersWhoAskForConsentAreInvitedAndAnswerOnce) {
    const QByteArray alice = tokenOf("alice", "alice-demo-1"), bob = tokenOf("bob", "bob-demo-2"),
                     carol = tokenOf("carol", "carol-demo-3");
    // This has to come before the invitation, because the preference is what puts carol under
    // "pending" instead of "joined".
    ASSERT_EQ(call("PUT", "/biz/me/prefs", carol, {{"groupInviteApproval", true}}).status, 200);
    EXPECT_EQ(call("POST", "/biz/groups/g2002/members/invite", carol, {{"userIDs", {"u1003"}}}).status, 404)
        << "only members invite";
    // One call mixes carol (u1003), who must be asked, with bob (u1002), who is already a member.
    // Bob ends up in neither list and does not make the call fail.
    const ProgramAnswer invited = call("POST", "/biz/groups/g2002/members/invite", alice, {{"userIDs", {"u1003", "u1002"}}});
    ASSERT_EQ(invited.status, 200) << invited.body.dump();
    EXPECT_EQ(invited.body["pending"], Json({"u1003"}));
    EXPECT_EQ(invited.body["joined"], Json::array()) << "bob is already in";

    EXPECT_TRUE(call("GET", "/biz/me/group-invites", bob).body["invites"].empty());
    const ProgramAnswer mine = call("GET", "/biz/me/group-invites", carol);
    // The assertion stops the test here if the list is empty, since the next line indexes its
    // first entry.
    ASSERT_EQ(mine.body["invites"].size(), 1u) << mine.body.dump();
    const Json invite = mine.body["invites"][0];
    EXPECT_EQ(invite["groupName"], "Alice and Bob");
    EXPECT_EQ(invite["inviterName"], "Alice");
    EXPECT_FALSE(invite.value("createdAt", "").empty());
    const QString id = QString::fromStdString(invite["id"]);

    // Bob tries first, while the invitation is still open, so the 404 comes from whose it is. His
    // attempt must not use it up, as carol accepts the same id next.
    EXPECT_EQ(call("POST", "/biz/group-invites/" + id + "/accept", bob).status, 404) << "not bob's invitation";
    const ProgramAnswer accepted = call("POST", "/biz/group-invites/" + id + "/accept", carol);
    ASSERT_EQ(accepted.status, 200);
    EXPECT_EQ(accepted.body["groupID"], "g2002");
    EXPECT_EQ(call("POST", "/biz/group-invites/" + id + "/accept", carol).status, 404) << "answered once";
    EXPECT_TRUE(call("GET", "/biz/me/group-invites", carol).body["invites"].empty());

    // Being in the group now, carol is not invited again.
    const ProgramAnswer again = call("POST", "/biz/groups/g2002/members/invite", bob, {{"userIDs", {"u1003"}}});
    EXPECT_EQ(again.body["pending"], Json::array());
}

TEST_F(GroupJoinRoutesTest, DirectoryListsPublicGroupsOnly) {
    const QByteArray alice = tokenOf("alice", "alice-demo-1");
    const struct {
        const char* query;
        size_t found;
    } cases[] = {{"", 1}, {"LOUNGE", 1}, {"demo", 0}, {"zzz", 0}};
    // An empty query lists the whole public directory, here one group, and the upper-case query
    // finds one as well.
    for (const auto& c : cases) {
        const ProgramAnswer a = call("GET", QString("/biz/groups/public?q=") + c.query + "&offset=0", alice);
        ASSERT_EQ(a.status, 200);
        EXPECT_EQ(a.body["groups"].size(), c.found) << c.query;
        if (c.found) { EXPECT_EQ(a.body["groups"][0]["needApply"], false); }
    }
}

// Links end with the clock and with their uses; approval depends on the group's rule.
TEST(GroupJoinBook, LinksExpireAndRunOut) {
    // The clock is in milliseconds. The book reads it through a lambda that captures it by
    // reference, so adding to this variable moves time for the book without waiting.
    qint64 now = 1'000'000;
    Json data = {{"groups",
                  {{{"groupID", "g1"}, {"name", "G"}, {"owner", "a"}, {"members", {"a", "b"}}, {"admins", Json::array()}},
                   {{"groupID", "g2"}, {"owner", "a"}, {"members", {"a", "b"}}, {"needVerification", 1}}}}};
    backend::GroupJoinBook book(data, [&] { return now; });
    // Neither of the two uses is spent on this link, so only the clock can end it.
    const auto made = book.createLink("a", "g1", {{"expiresInHours", 1}, {"maxUses", 2}}, "http://x");
    ASSERT_EQ(made.status, 200);
    const QString token = QString::fromStdString(made.body["token"]);
    EXPECT_EQ(book.lookUp(token).status, 200);
    // One hour is 3,600,000 ms, which brings the clock to 4,600,000, exactly the end of the link.
    // That instant already counts as expired.
    now += 3'600'000;
    EXPECT_EQ(book.lookUp(token).status, 404) << "expired";

    // A fresh link without expiresInHours, made after the clock moved, so that only its uses can
    // end it.
    const QString twice = QString::fromStdString(book.createLink("a", "g1", {{"maxUses", 2}}, "http://x").body["token"]);
    // Only useLink spends a use; lookUp does not. After one of two uses the lookup still answers
    // 200, after the second it answers 404.
    book.useLink(twice);
    EXPECT_EQ(book.lookUp(twice).status, 200);
    book.useLink(twice);
    EXPECT_EQ(book.lookUp(twice).status, 404) << "used up";

    EXPECT_EQ(book.createLink("b", "g2", {}, "http://x").status, 403) << "members of g2 may not invite";
    // The owner may invite where member b may not, and a link can be made with no options at all.
    // Its needApply comes from needVerification 1 in the data of g2.
    const QString approval = QString::fromStdString(book.createLink("a", "g2", {}, "http://x").body["token"]);
    EXPECT_EQ(book.lookUp(approval).body["needApply"], true);
}

}  // namespace
