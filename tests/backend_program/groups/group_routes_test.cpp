// Group settings and admins of the fenk-backend program: reads need
// membership, changes need the matching admin right, admins are managed by
// the owner or by their promoter, and the IM server's group operations
// honour the same rights.
#include "backend_program/im_test_link.h"

using namespace fenk;
using test::ProgramAnswer;

namespace {

// Adds two helpers to the shared program fixture: a full sign-in for tests that open IM links
// beside their HTTP calls, and a builder for complete rights objects.
class GroupRoutesTest : public test::ProgramRoutesTest {
protected:
    // Waits for the login here instead of handing the task back, because the AuthApi is a local
    // and must outlive the work it started. The result carries the imToken and is also what an
    // ImTestLink is opened with.
    api::AuthResult signIn(const char* user, const char* password) {
        api::AuthApi auth(QStringLiteral("device-groups"));
        auto task = auth.loginWith({user, password, {}, {}});
        return test::await(std::move(task), test::kProgramDeadline);
    }
    // Starts with all six rights off and turns on the named ones, so a comparison with a server
    // reply also checks the rights that must be off. A misspelt name would add a seventh key and
    // break such a comparison.
    Json rightsWith(std::initializer_list<const char*> on) {
        Json r = {{"changeInfo", false}, {"deleteMessages", false}, {"banUsers", false},
                  {"inviteUsers", false}, {"addAdmins", false},     {"pinMessages", false}};
        for (const char* k : on) r[k] = true;
        return r;
    }
};

// Demo data: g2001 holds alice (owner), bob and carol; g2002 alice and bob.
TEST_F(GroupRoutesTest, ReadsNeedMembershipAndChangesNeedChangeInfo) {
    const QByteArray alice = tokenOf("alice", "alice-demo-1");
    const QByteArray bob = tokenOf("bob", "bob-demo-2");
    const QByteArray carol = tokenOf("carol", "carol-demo-3");
    // An existing group answers 403 to a non-member, and an unknown group answers 404, even to
    // alice. All four reads follow the same rule.
    for (const char* path : {"public", "history", "pin-setting", "admins"}) {
        const QString p = QStringLiteral("/biz/groups/g2002/") + path;
        EXPECT_EQ(call("GET", p, carol).status, 403) << path << ": carol is not in g2002";
        EXPECT_EQ(call("GET", p, bob).status, 200) << path;
        EXPECT_EQ(call("GET", QStringLiteral("/biz/groups/g9999/") + path, alice).status, 404) << path;
    }
    // The rows run in order against one backend and build on each other. Making g2001 public locks
    // its history setting, so hiding it gives 409; once the group is private again, the same
    // request gives 200.
    const struct {
        const char* who;
        const char* path;
        Json body;
        int status;
    } cases[] = {
        {"bob", "public", {{"public", true}}, 403},             // a member
        {"alice", "public", {{"public", "yes"}}, 400},          // not a boolean
        {"alice", "public", {{"public", true}}, 200},
        {"alice", "history", {{"hidden", true}}, 409},          // locked while public
        {"alice", "public", {{"public", false}}, 200},
        {"alice", "history", {{"hidden", true}}, 200},
        {"alice", "pin-setting", {{"membersPin", true}}, 200},
        {"carol", "pin-setting", {{"membersPin", false}}, 403},
    };
    for (const auto& c : cases) {
        // string_view compares the characters, where == on two const char pointers would compare
        // addresses. Any name other than alice or bob selects carol's token.
        const QByteArray& token = std::string_view(c.who) == "alice" ? alice : std::string_view(c.who) == "bob" ? bob : carol;
        EXPECT_EQ(call("PUT", QStringLiteral("/biz/groups/g2001/") + c.path, token, c.body).status, c.status)
            << c.who << " " << c.path << " " << c.body.dump();
    }
    // These are the values of the last accepted writes. Carol's refused membersPin false has left
    // no trace, and the reads are made by plain members, who need no admin right for them.
    EXPECT_EQ(call("GET", "/biz/groups/g2001/public", carol).body["public"], false);
    EXPECT_EQ(call("GET", "/biz/groups/g2001/history", carol).body["hidden"], true);
    EXPECT_EQ(call("GET", "/biz/groups/g2001/pin-setting", bob).body["membersPin"], true);
}

// Follows a chain of promotion: alice makes bob an admin, and bob makes carol one out of the
// rights he holds himself. The list and the dismissals at the end depend on that chain.
TEST_F(GroupRoutesTest, AdminsAreManagedByOwnerOrTheirPromoterWithinTheirRights) {
    const QByteArray alice = tokenOf("alice", "alice-demo-1");
    const QByteArray bob = tokenOf("bob", "bob-demo-2");
    const QByteArray carol = tokenOf("carol", "carol-demo-3");
    const QString admins = "/biz/groups/g2001/admins";
    // The steps are cumulative: bob can promote carol only after alice has given him addAdmins. An
    // empty target marks a row that tries the group's public setting instead of the admins route.
    const struct {
        const char* what;
        const QByteArray* token;
        const char* method;
        const char* target;
        Json body;
        int status;
    } steps[] = {
        {"a member promotes nobody", &carol, "PUT", "u1002", {{"title", ""}}, 403},
        {"title over 16", &alice, "PUT", "u1002", {{"title", std::string(17, 'x')}}, 400},
        {"owner promotes bob", &alice, "PUT", "u1002",
         {{"rights", rightsWith({"banUsers", "addAdmins"})}, {"title", "  Mod  "}}, 200},
        {"bob cannot grant what he lacks", &bob, "PUT", "u1003",
         {{"rights", rightsWith({"changeInfo"})}, {"title", ""}}, 403},
        {"bob promotes carol within his rights", &bob, "PUT", "u1003",
         {{"rights", rightsWith({"banUsers"})}, {"title", ""}}, 200},
        {"carol lacks addAdmins", &carol, "DELETE", "u1002", Json(), 403},
        {"bob cannot edit the owner", &bob, "PUT", "u1001", {{"title", "Boss"}}, 403},
        {"owner sets own title, rights ignored", &alice, "PUT", "u1001",
         {{"rights", rightsWith({})}, {"title", "Boss"}}, 200},
        {"bob has no changeInfo", &bob, "PUT", "", Json(), 0},
    };
    for (const auto& s : steps) {
        // For such a row only the token and the label are used. The method, body and status 0 in
        // the table are placeholders, and 403 is expected because bob was given banUsers and
        // addAdmins but not changeInfo.
        if (!*s.target) {
            EXPECT_EQ(call("PUT", "/biz/groups/g2001/public", *s.token, {{"public", true}}).status, 403) << s.what;
            continue;
        }
        EXPECT_EQ(call(s.method, admins + "/" + s.target, *s.token, s.body).status, s.status) << s.what;
    }
    const Json list = call("GET", admins, carol).body["admins"];
    // The owner is listed beside the two promoted admins, which makes three. The assertion guards
    // the indexing below.
    ASSERT_EQ(list.size(), 3u) << list.dump();
    EXPECT_EQ(list[0]["userID"], "u1001");
    EXPECT_EQ(list[0]["roleLevel"], 100);
    EXPECT_EQ(list[0]["title"], "Boss");
    // Alice sent all six rights as false together with her title. The title was stored, but the
    // owner still holds every right.
    EXPECT_EQ(list[0]["rights"], rightsWith({"changeInfo", "deleteMessages", "banUsers", "inviteUsers", "addAdmins",
                                             "pinMessages"}));
    EXPECT_EQ(list[1]["userID"], "u1002");
    EXPECT_EQ(list[1]["title"], "Mod") << "sent trimmed";
    // The record keeps who promoted whom: alice for bob, bob for carol. The latter is what lets
    // bob dismiss carol below.
    EXPECT_EQ(list[1]["promotedBy"], "u1001");
    EXPECT_EQ(list[2]["userID"], "u1003");
    EXPECT_EQ(list[2]["promotedBy"], "u1002");
    // Carol holds exactly what bob passed on; his own addAdmins did not come along.
    EXPECT_EQ(list[2]["rights"], rightsWith({"banUsers"}));

    // The same request is sent twice: the first removes carol's admin record, the second finds
    // none and gets 404. The owner and bob remain, hence the 2 below.
    EXPECT_EQ(call("DELETE", admins + "/u1003", bob).status, 200) << "bob dismisses whom he promoted";
    EXPECT_EQ(call("DELETE", admins + "/u1003", bob).status, 404) << "carol is no admin any more";
    EXPECT_EQ(call("GET", admins, alice).body["admins"].size(), 2u);
}

// Checks that rights set over HTTP also bind the operations sent over the IM websocket, and that a
// change made there shows up over HTTP.
TEST_F(GroupRoutesTest, RelayOperationsFollowAdminRights) {
    const auto alice = signIn("alice", "alice-demo-1");
    const auto bob = signIn("bob", "bob-demo-2");
    const auto carol = signIn("carol", "carol-demo-3");
    // The IM token from the sign-in also authorises the HTTP calls of this test.
    const QByteArray at = alice.imToken.toUtf8();
    // bob: admin with inviteUsers only.
    ASSERT_EQ(call("PUT", "/biz/groups/g2001/admins/u1002", at,
                   {{"rights", rightsWith({"inviteUsers"})}, {"title", ""}}).status, 200);
    test::ImTestLink bobLink(backend.port(), bob), carolLink(backend.port(), carol), aliceLink(backend.port(), alice);
    // Code 1505 answers a missing right, 1001 a value that is not acceptable even from the owner,
    // and 0 success. The accepted rows come last, and the mute precedes the kick, because bob has
    // to be in the group to be muted and every row sent by him needs him as an admin.
    const struct {
        const char* what;
        test::ImTestLink* link;
        Json frame;
        int errCode;
    } cases[] = {
        {"no banUsers: no kick", &bobLink, {{"type", "groupKick"}, {"groupID", "g2001"}, {"userIDs", {"u1003"}}}, 1505},
        {"no banUsers: no member mute", &bobLink,
         {{"type", "groupMuteMember"}, {"groupID", "g2001"}, {"userID", "u1003"}, {"seconds", 600}}, 1505},
        {"no banUsers: no group mute", &bobLink, {{"type", "groupMute"}, {"groupID", "g2001"}, {"mute", true}}, 1505},
        {"no changeInfo: no rename", &bobLink,
         {{"type", "groupSetInfo"}, {"groupID", "g2001"}, {"info", {{"groupName", "Mine"}}}}, 1505},
        {"no addAdmins: no promotion", &bobLink,
         {{"type", "groupSetMember"}, {"groupID", "g2001"}, {"userID", "u1003"}, {"info", {{"roleLevel", 60}}}}, 1505},
        {"only the owner transfers", &bobLink, {{"type", "groupTransfer"}, {"groupID", "g2001"}, {"userID", "u1003"}}, 1505},
        {"only the owner dismisses", &bobLink, {{"type", "groupDismiss"}, {"groupID", "g2001"}}, 1505},
        {"a member cannot kick", &carolLink, {{"type", "groupKick"}, {"groupID", "g2001"}, {"userIDs", {"u1002"}}}, 1505},
        {"a blank name is refused", &aliceLink,
         {{"type", "groupSetInfo"}, {"groupID", "g2001"}, {"info", {{"groupName", "  "}}}}, 1001},
        {"join mode out of range", &aliceLink,
         {{"type", "groupSetInfo"}, {"groupID", "g2001"}, {"info", {{"needVerification", 7}}}}, 1001},
        {"owner mutes bob", &aliceLink,
         {{"type", "groupMuteMember"}, {"groupID", "g2001"}, {"userID", "u1002"}, {"seconds", 600}}, 0},
        {"owner removes an admin", &aliceLink, {{"type", "groupKick"}, {"groupID", "g2001"}, {"userIDs", {"u1002"}}}, 0},
    };
    int id = 10;
    // Each request gets its own id, starting at 11. The default of -1 makes a reply without an
    // errCode fail the check instead of passing for success.
    for (const auto& c : cases)
        EXPECT_EQ(c.link->request(c.frame, ++id).value("errCode", -1), c.errCode) << c.what;
    // Only the owner is left. Bob's admin record, created over HTTP at the start, went away with
    // the kick sent over the websocket.
    EXPECT_EQ(call("GET", "/biz/groups/g2001/admins", at).body["admins"].size(), 1u) << "a removed admin loses its record";
}

}  // namespace
