// User, identity and account-security endpoints.
#include "rest_table.h"
#include "services/i18n.h"
#include "support/printers.h"

using namespace fenk;
using api::BizApi;
using backend::HttpReply;
using test::dropResult;

// Tests the account operations at three levels: the request each one sends, the value or exception
// it makes of a scripted reply, and the record readers by themselves with no server involved. The
// request table shares one reply between its rows, while the later tests set a reply per route
// before each await. Marks for pretty numbers outlive the call that fetched them: uidsOf stores
// them and the static isPrettyUID reads them, so the order of calls matters there.
TEST(RestUsers, RequestTable) {
    // Text in a query string is encoded differently from text in a path: a space becomes "+" and
    // not "%20". lookup also trims and lowercases, so "Ann Lee " is sent as "ann+lee". The extra
    // columns after the body override defaults. A false means that no Authorization header may be
    // sent, as for qrCreate and qrPoll. The empty QByteArray for lookup means that X-Chat-Token
    // must be present even though its value is empty, which differs from leaving the column out.
    const std::vector<test::RestCase> cases = {
        // Surrounding spaces trimmed, one "@" removed, the second one encoded.
        {"resolveUser", [](BizApi& b) { return dropResult(b.resolveUser(" @@ann/x ")); }, "GET",
         "/biz/users/resolve/%40ann%2Fx", std::nullopt},
        {"lookup", [](BizApi& b) { return dropResult(b.lookup("Ann Lee ")); }, "GET",
         "/biz/users/lookup?q=ann+lee", std::nullopt, true, QByteArray("")},
        {"usernamesOf",
         [](BizApi& b) {
             // These ids go out as a JSON array in the body, so they need no URL encoding, unlike
             // those of uidsOf.
             return dropResult(b.usernamesOf({"u1", "u2"}));
         },
         "POST", "/biz/users/usernames", Json{{"userIDs", {"u1", "u2"}}}},
        {"dmRule", [](BizApi& b) { return dropResult(b.dmRule("u&1")); }, "GET",
         "/biz/users/dm-rule?id=u%261", std::nullopt},
        {"forwardNameShown", [](BizApi& b) { return dropResult(b.forwardNameShown("u1")); }, "GET",
         "/biz/users/forward-name?id=u1", std::nullopt},
        {"uidsOf",
         [](BizApi& b) {
             // Each id is encoded before the ids are joined with plain commas. The comma inside
             // "u,2" becomes "%2C", so it cannot be read as a separator and split one id into two.
             return dropResult(b.uidsOf({"u 1", "u,2"}));
         },
         "GET", "/biz/uids?ids=u+1,u%2C2", std::nullopt},
        {"identity", [](BizApi& b) { return dropResult(b.identity()); }, "GET", "/biz/me/identity",
         std::nullopt},
        {"sessionRevoked", [](BizApi& b) { return dropResult(b.sessionRevoked("d 1")); }, "GET",
         "/biz/me/session?deviceID=d+1", std::nullopt},
        {"changePassword", [](BizApi& b) { return dropResult(b.changePassword("old5", "new5")); },
         "PUT", "/biz/me/password", Json{{"password", "old5"}, {"newPassword", "new5"}}},
        {"sendContactCode",
         [](BizApi& b) {
             // An empty password is sent as an empty string and not left out, unlike the hint that
             // putTwoStep drops when turning off.
             return dropResult(b.sendContactCode({{"email", "a@b.c"}, {"password", ""}}));
         },
         "POST", "/biz/me/contact/code", Json{{"email", "a@b.c"}, {"password", ""}}},
        {"changeContact",
         [](BizApi& b) {
             return dropResult(b.changeContact({{"email", "a@b.c"}, {"verifyCode", "1"}}));
         },
         "PUT", "/biz/me/contact", Json{{"email", "a@b.c"}, {"verifyCode", "1"}}},
        {"getTwoStep", [](BizApi& b) { return dropResult(b.getTwoStep()); }, "GET",
         "/biz/me/twostep", std::nullopt},
        {"putTwoStep on", [](BizApi& b) { return dropResult(b.putTwoStep(true, "p5", "pet")); },
         "PUT", "/biz/me/twostep", Json{{"on", true}, {"hint", "pet"}, {"password", "p5"}}},
        {"putTwoStep off drops the hint",
         [](BizApi& b) { return dropResult(b.putTwoStep(false, "p5", "pet")); }, "PUT",
         "/biz/me/twostep", Json{{"on", false}, {"password", "p5"}}},
        {"devices", [](BizApi& b) { return dropResult(b.devices("me 1")); }, "GET",
         "/biz/me/devices?current=me+1", std::nullopt},
        {"logoutDevice", [](BizApi& b) { return dropResult(b.logoutDevice("d2", "d1")); }, "POST",
         "/biz/me/devices/logout", Json{{"deviceID", "d2"}, {"current", "d1"}}},
        {"logoutOtherDevices", [](BizApi& b) { return dropResult(b.logoutOtherDevices("d1")); },
         "POST", "/biz/me/devices/logout-others", Json{{"current", "d1"}, {"platformID", 2}}},
        {"getUsername", [](BizApi& b) { return dropResult(b.getUsername()); }, "GET",
         "/biz/me/username", std::nullopt},
        {"usernameInfo", [](BizApi& b) { return dropResult(b.usernameInfo()); }, "GET",
         "/biz/me/username", std::nullopt},
        {"setUsername", [](BizApi& b) { return dropResult(b.setUsername("ann")); }, "PUT",
         "/biz/me/username", Json{{"username", "ann"}}},
        {"nudgePrefs", [](BizApi& b) { return dropResult(b.nudgePrefs()); }, "GET", "/biz/me/nudge",
         std::nullopt},
        {"putNudgePrefs", [](BizApi& b) { return dropResult(b.putNudgePrefs("off", "hey")); },
         "PUT", "/biz/me/nudge", Json{{"mode", "off"}, {"text", "hey"}}},
        {"sendNudge", [](BizApi& b) { return dropResult(b.sendNudge("u1")); }, "POST", "/biz/nudge",
         Json{{"to", "u1"}}},
        {"nudgeStatus", [](BizApi& b) { return dropResult(b.nudgeStatus("u 1")); }, "GET",
         "/biz/nudge/status?to=u+1", std::nullopt},
        {"reportActive", [](BizApi& b) { return dropResult(b.reportActive()); }, "POST",
         "/biz/presence/active", std::nullopt},
        {"presence", [](BizApi& b) { return dropResult(b.presence("u/1")); }, "GET",
         "/biz/presence/u%2F1", std::nullopt},
        {"qrCreate", [](BizApi& b) { return dropResult(b.qrCreate(3, "dev")); }, "POST",
         "/biz/qrlogin", Json{{"platform", 3}, {"deviceID", "dev"}}, false},
        // A scanned token is encoded: it cannot step to another resource.
        {"qrPoll", [](BizApi& b) { return dropResult(b.qrPoll("ab12/../x")); }, "GET",
         "/biz/qrlogin/ab12%2F..%2Fx", std::nullopt, false},
        {"qrScan", [](BizApi& b) { return dropResult(b.qrScan("ab12")); }, "POST",
         "/biz/qrlogin/ab12/scan", std::nullopt},
        {"qrConfirm", [](BizApi& b) { return dropResult(b.qrConfirm("ab12?x")); }, "POST",
         "/biz/qrlogin/ab12%3Fx/confirm", std::nullopt},
        {"qrCancel", [](BizApi& b) { return dropResult(b.qrCancel("ab12")); }, "POST",
         "/biz/qrlogin/ab12/cancel", std::nullopt},
    };
    // The reply carries a userID because lookup rejects a user without a text id, and the table
    // treats any exception as a failure.
    test::runRestTable(cases, {{"userID", "u1"}});
}

TEST(RestUsers, NotFoundIsNoUser) {
    test::LocalBackend backend;
    // The chat token is not empty here, so the header check below shows that the value itself is
    // passed on.
    BizApi biz([] { return QString("tok"); }, [] { return QString("chat"); });
    // The name is part of the path for resolveUser, hence the wildcard. lookup sends it in the
    // query, so a fixed path is enough.
    backend.server.replyJson("GET", "/biz/users/resolve/*", {{"error", "no"}}, 404);
    backend.server.replyJson("GET", "/biz/users/lookup", {{"error", "no"}}, 404);
    EXPECT_FALSE(test::await(biz.resolveUser("ghost")));
    EXPECT_FALSE(test::await(biz.lookup("ghost")));
    // last() is the lookup request because it was sent after resolveUser. Swapping the two calls
    // would inspect a request for which the table expects no such header.
    EXPECT_EQ(backend.server.last().header("X-Chat-Token"), "chat");

    backend.server.replyJson("GET", "/biz/users/resolve/*", {{"error", "down"}}, 500);
    // A 404 means that nobody has this name, but a 500 on the same route throws, so an outage is
    // not mistaken for an unknown user.
    EXPECT_THROW(test::await(biz.resolveUser("x")), api::BizException);
    // A found user without a text id is a bad reply; lookup never keeps a user name.
    backend.server.replyJson("GET", "/biz/users/lookup", {{"userID", 5}});
    // The id 5 is a number and is refused, not turned into text.
    EXPECT_THROW(test::await(biz.lookup("x")), api::BadReply);
    backend.server.replyJson("GET", "/biz/users/lookup",
                             {{"userID", "u1"}, {"username", "ann"}, {"nickname", 7}});
    const auto user = test::await(biz.lookup("x"));
    ASSERT_TRUE(user);
    // The nickname is read more loosely than the id: the number 7 becomes the text "7".
    EXPECT_EQ(user->nickname, "7");
    // The reply did contain "ann", so the empty value shows that lookup discards it.
    EXPECT_EQ(user->username, "");
}

TEST(RestUsers, PrettyNumbersAccumulate) {
    test::LocalBackend backend;
    BizApi biz([] { return QString("tok"); }, [] { return QString(); });
    backend.server.replyJson(
        "GET", "/biz/uids",
        {{"uids", {{"pa", 8888}, {"pb", 1234.9}}}, {"pretty", {{"pa", true}, {"pb", false}}}});
    // 1234.9 is cut to 1234, not rounded to 1235.
    EXPECT_EQ(test::await(biz.uidsOf({"pa", "pb"})),
              (QMap<QString, qint64>{{"pa", 8888}, {"pb", 1234}}));
    backend.server.replyJson("GET", "/biz/uids",
                             {{"uids", {{"pc", 6666}}}, {"pretty", {{"pc", true}}}});
    // The returned map is ignored; the call is awaited for the mark it stores. Its reply says
    // nothing about "pa", so the next check fails if a new reply replaces the earlier marks
    // instead of adding to them.
    test::await(biz.uidsOf({"pc"}));
    EXPECT_TRUE(BizApi::isPrettyUID("pa"));  // from the earlier call
    EXPECT_TRUE(BizApi::isPrettyUID("pc"));
    // "pb" was listed in the reply with false, so being listed is not enough to be marked.
    EXPECT_FALSE(BizApi::isPrettyUID("pb"));
    // A non-numeric user number fails the call.
    backend.server.replyJson("GET", "/biz/uids", {{"uids", {{"pd", "77"}}}});
    // The value "77" is all digits but still a string, and it is not converted, whereas the
    // fraction above was accepted.
    EXPECT_THROW(test::await(biz.uidsOf({"pd"})), api::BadReply);
}

TEST(RestUsers, RecordRules) {
    // Hidden wins over the other fields: the reader clears both the online flag and the last-seen
    // value of 5, even though the reply supplied them.
    const api::Presence hidden =
        api::Presence::fromJson({{"online", true}, {"hidden", true}, {"lastSeen", 5}});
    EXPECT_FALSE(hidden.online);
    EXPECT_TRUE(hidden.hidden);
    EXPECT_EQ(hidden.lastSeen, 0);
    // An unknown mode falls back to "friends" and is not kept as it came.
    EXPECT_EQ(api::NudgePrefs::fromJson({{"mode", "everyone"}}).mode, "friends");
    EXPECT_EQ(api::NudgePrefs::fromJson({{"mode", "off"}}).mode, "off");

    struct Case {
        const char* name;
        api::NudgeStatus status;
        QString refusal;
    };
    // The expected texts are built with the same i18n and waitText calls as the app uses, so the
    // rows do not depend on the wording of a language. With neither reason nor wait, refusal()
    // gives a general sentence; a reason alone is returned as it is; a wait of 90 puts the reason
    // and the waiting time into one sentence.
    const std::vector<Case> cases = {
        {"nothing said", {false, "", 0}, i18n::t("userProfile.cantNudge")},
        {"a reason", {false, "busy", 0}, "busy"},
        {"a wait",
         {false, "busy", 90},
         i18n::t("userProfile.waitMore", {{"reason", "busy"}, {"w", account::waitText(90)}})},
    };
    for (const Case& c : cases) EXPECT_EQ(c.status.refusal(), c.refusal) << c.name;

    // A confirmed status without an imToken does not count as confirmed, so a caller that tests
    // confirmed() has a token to sign in with.
    EXPECT_FALSE(api::QrPoll::fromJson({{"status", "confirmed"}, {"userID", "u"}}).confirmed());
    EXPECT_TRUE(api::QrPoll::fromJson({{"status", "confirmed"}, {"userID", "u"}, {"imToken", "t"}})
                    .confirmed());

    const api::DeviceInfo device = api::DeviceInfo::fromJson(
        {{"platform", 3}, {"lastLogin", "2025-01-02T03:04:05Z"}, {"current", true}});
    // The platform arrived as the number 3 and is kept as text.
    EXPECT_EQ(device.platform, "3");
    ASSERT_TRUE(device.lastLogin);
    // Both sides are in UTC, so the result does not depend on the time zone of the machine.
    EXPECT_EQ(device.lastLogin->toUTC(), QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC));
    EXPECT_TRUE(device.current);
    // A date that cannot be parsed leaves the field unset and the record is still read.
    EXPECT_FALSE(api::DeviceInfo::fromJson({{"lastLogin", "yesterday"}}).lastLogin);
}

TEST(RestUsers, ContactCodeAndEmptyReplies) {
    test::LocalBackend backend;
    BizApi biz([] { return QString("tok"); }, [] { return QString(); });
    struct Case {
        const char* name;
        Json reply;
        QString sentTo;
    };
    // needCode decides first: when it is false the address "x" is ignored and the result is empty,
    // which tells the caller that no code was sent. When it is true but no address came, a
    // translated placeholder stands in, so the result is not confused with the first case.
    const std::vector<Case> cases = {
        {"no code", {{"needCode", false}, {"sentTo", "x"}}, ""},
        {"code to", {{"needCode", true}, {"sentTo", "a***@b.c"}}, "a***@b.c"},
        {"code, no address", {{"needCode", true}}, i18n::t("api.bizApi.newNumber")},
    };
    for (const Case& c : cases) {
        backend.server.replyJson("POST", "/biz/me/contact/code", c.reply);
        EXPECT_EQ(test::await(biz.sendContactCode(Json::object())), c.sentTo) << c.name;
    }
    // Replies without a body read as empty records where the operation allows it.
    backend.server.reply("*", "/biz/*", HttpReply::empty(204));
    EXPECT_EQ(test::await(biz.presence("u")).lastSeen, 0);
    EXPECT_EQ(test::await(biz.nudgePrefs()).mode, "friends");
    EXPECT_EQ(test::await(biz.identity()), MyIdentity{});
    // The two-step state has no empty reading. A reply without a body is an error here, so a
    // caller cannot take it to mean "off".
    EXPECT_THROW(test::await(biz.getTwoStep()), api::BadReply);
}
