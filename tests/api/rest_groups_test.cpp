// Group and invitation endpoints.
#include "rest_table.h"
#include "services/i18n.h"
#include "support/printers.h"

using namespace fenk;
using api::BizApi;
using test::dropResult;

namespace {
// The blank and both slashes must be escaped, giving g%201%2F..%2Fx. With a bare slash the ".."
// could be resolved as a step up and the request would reach another path.
const QString kGroup = "g 1/../x";  // must stay one path segment
}

// The hostile group id is used on several routes, with the id in the middle of the path, so a
// missed escape shows as a wrong path. Other rows use simple ids and look at the body.
TEST(RestGroups, RequestTable) {
    AdminRights rights;
    // Only one right is on, so the expected body shows that the five that are off are written out
    // as false and not left out.
    rights.banUsers = true;
    // In the title-only row, rights of std::nullopt leave the key out, while the empty title is
    // still sent. Defaults are written too: createInvite sends maxUses 0 and searchPublicGroups
    // sends offset=0 though neither is passed. Joining, accepting and declining send no body.
    const std::vector<test::RestCase> cases = {
        {"getGroupAdmins", [](BizApi& b) { return dropResult(b.getGroupAdmins(kGroup)); }, "GET",
         "/biz/groups/g%201%2F..%2Fx/admins", std::nullopt},
        {"putGroupAdmin with rights",
         [rights](BizApi& b) { return dropResult(b.putGroupAdmin(kGroup, "u/2", rights, "Mod")); },
         "PUT", "/biz/groups/g%201%2F..%2Fx/admins/u%2F2",
         Json{{"rights",
               {{"changeInfo", false},
                {"deleteMessages", false},
                {"banUsers", true},
                {"inviteUsers", false},
                {"addAdmins", false},
                {"pinMessages", false}}},
              {"title", "Mod"}}},
        {"putGroupAdmin title only",
         [](BizApi& b) { return dropResult(b.putGroupAdmin("g1", "u2", std::nullopt, "")); }, "PUT",
         "/biz/groups/g1/admins/u2", Json{{"title", ""}}},
        {"removeGroupAdmin", [](BizApi& b) { return dropResult(b.removeGroupAdmin("g1", "u 2")); },
         "DELETE", "/biz/groups/g1/admins/u%202", std::nullopt},
        {"getGroupMembersPin", [](BizApi& b) { return dropResult(b.getGroupMembersPin("g?1")); },
         "GET", "/biz/groups/g%3F1/pin-setting", std::nullopt},
        {"setGroupMembersPin",
         [](BizApi& b) { return dropResult(b.setGroupMembersPin("g1", true)); }, "PUT",
         "/biz/groups/g1/pin-setting", Json{{"membersPin", true}}},
        {"getGroupHistoryHidden",
         [](BizApi& b) { return dropResult(b.getGroupHistoryHidden("g1")); }, "GET",
         "/biz/groups/g1/history", std::nullopt},
        {"setGroupHistoryHidden",
         [](BizApi& b) { return dropResult(b.setGroupHistoryHidden("g1", false)); }, "PUT",
         "/biz/groups/g1/history", Json{{"hidden", false}}},
        {"getGroupPublic", [](BizApi& b) { return dropResult(b.getGroupPublic("g1")); }, "GET",
         "/biz/groups/g1/public", std::nullopt},
        {"setGroupPublic", [](BizApi& b) { return dropResult(b.setGroupPublic("g1", true)); },
         "PUT", "/biz/groups/g1/public", Json{{"public", true}}},
        {"searchPublicGroups",
         [](BizApi& b) { return dropResult(b.searchPublicGroups("cats & dogs")); }, "GET",
         "/biz/groups/public?q=cats+%26+dogs&offset=0", std::nullopt},
        {"createInvite", [](BizApi& b) { return dropResult(b.createInvite(kGroup, 24)); }, "POST",
         "/biz/groups/g%201%2F..%2Fx/invites", Json{{"expiresInHours", 24}, {"maxUses", 0}}},
        {"inviteToGroup",
         [](BizApi& b) {
             // Both ids go out in one request as a list under userIDs.
             return dropResult(b.inviteToGroup(kGroup, {"u1", "u2"}));
         },
         "POST", "/biz/groups/g%201%2F..%2Fx/members/invite", Json{{"userIDs", {"u1", "u2"}}}},
        {"getInvite", [](BizApi& b) { return dropResult(b.getInvite("ab/c")); }, "GET",
         "/biz/invites/ab%2Fc", std::nullopt},
        {"joinByInvite", [](BizApi& b) { return dropResult(b.joinByInvite("abc")); }, "POST",
         "/biz/invites/abc/join", std::nullopt},
        {"groupInvites", [](BizApi& b) { return dropResult(b.groupInvites()); }, "GET",
         "/biz/me/group-invites", std::nullopt},
        {"acceptGroupInvite", [](BizApi& b) { return dropResult(b.acceptGroupInvite("i 1")); },
         "POST", "/biz/group-invites/i%201/accept", std::nullopt},
        {"declineGroupInvite", [](BizApi& b) { return dropResult(b.declineGroupInvite("i1")); },
         "POST", "/biz/group-invites/i1/decline", std::nullopt},
    };
    // getInvite throws on a reply without a groupID, as the next test shows, so the shared object
    // carries one.
    test::runRestTable(cases, {{"groupID", "g1"}});
}

// Shows where group replies are strict and where they are lenient. A broken entry fails the admin
// list but is skipped in the invitation list, and a missing groupID fails getInvite but not
// acceptGroupInvite.
TEST(RestGroups, ReplyReaders) {
    test::LocalBackend backend;
    BizApi biz([] { return QString("tok"); }, [] { return QString(); });
    auto& server = backend.server;

    server.replyJson("GET", "/biz/groups/g1/admins",
                     {{"admins",
                       {{{"userID", "u1"},
                         {"roleLevel", 60.0},
                         {"rights", {{"deleteMessages", true}, {"banUsers", 1}}}},
                        {{"userID", "u2"}}}}});
    const QList<GroupAdmin> admins = test::await(biz.getGroupAdmins("g1"));
    ASSERT_EQ(admins.size(), 2);
    // The reply has 60.0, so a whole number written as a decimal is still read as an integer.
    EXPECT_EQ(admins[0].roleLevel, 60);
    AdminRights onlyDelete;
    onlyDelete.deleteMessages = true;
    // banUsers arrived as 1, not true, and must stay off: a right is granted only by a real
    // boolean.
    EXPECT_EQ(admins[0].rights, onlyDelete);
    // An admin without a rights object gets no rights at all, and the missing role level doesn't
    // fail the entry either.
    EXPECT_EQ(admins[1].rights, AdminRights{});
    // The one entry is a bare text instead of a record, and this fails the whole call.
    server.replyJson("GET", "/biz/groups/g1/admins", {{"admins", {"u1"}}});
    EXPECT_THROW(test::await(biz.getGroupAdmins("g1")), api::BadReply);

    server.replyJson("GET", "/biz/me/group-invites",
                     {{"invites",
                       {{{"id", ""}, {"groupID", "skip"}},
                        {{"id", 12}, {"groupID", "g2"}, {"createdAt", "bad"}},
                        "x"}}});
    // Three entries go in and one comes out, as the first has an empty id and the last is no
    // object. The numeric id 12 becomes "12", and the unreadable date costs only the date.
    const QList<api::GroupInvite> invites = test::await(biz.groupInvites());
    ASSERT_EQ(invites.size(), 1);
    EXPECT_EQ(invites[0].id, "12");
    EXPECT_FALSE(invites[0].createdAt);
    // The reply names neither the inviter nor the group, so the text falls back to the word for
    // someone and to the group id. Building the expected text with the same i18n keys keeps the
    // check free of a fixed language.
    EXPECT_EQ(invites[0].text(),
              i18n::t("util.presence.inviteText",
                      {{"who", i18n::t("util.presence.someone")}, {"group", "g2"}}));

    server.replyJson("GET", "/biz/invites/c1", {{"groupName", "x"}});
    EXPECT_THROW(test::await(biz.getInvite("c1")), api::BadReply);
    server.replyJson("POST", "/biz/group-invites/i1/accept", Json::object());
    // An empty object is accepted here, so the caller must be ready for an empty group id after a
    // successful accept.
    EXPECT_EQ(test::await(biz.acceptGroupInvite("i1")), "");
}

// The message depends on how many usable ids each list holds, so the replies are read through
// fromJson instead of setting counts directly.
TEST(RestGroups, InviteResultMessages) {
    struct Case {
        const char* name;
        Json reply;
        QString message;
    };
    // In the first row n is 3, the two joined plus the one pending. In the second only "a" counts,
    // as the empty text and the number 5 are skipped, so n is 1. In the last nothing usable is
    // left, and a pending that is no list counts as none.
    const std::vector<Case> cases = {
        {"joined and pending",
         {{"joined", {"a", "b"}}, {"pending", {"c"}}},
         i18n::t("util.presence.invitedPending", {{"n", 3}, {"pending", 1}})},
        {"joined only", {{"joined", {"a", "", 5}}}, i18n::t("util.presence.invited", {{"n", 1}})},
        {"nobody",
         {{"joined", {"", 7}}, {"pending", "x"}},
         i18n::t("util.presence.alreadyInGroup")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(api::InviteResult::fromJson(c.reply).message(), c.message) << c.name;
    // Both exceptions have status 400, so the message text alone decides. If the back end rewords
    // it, this check no longer recognises the case.
    EXPECT_TRUE(api::needsInviteConsent(api::BizException(400, "用户设置了进群需要我同意")));
    EXPECT_FALSE(api::needsInviteConsent(api::BizException(400, "other")));
}
