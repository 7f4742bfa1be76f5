// The user's own settings on the fenk-backend program ("/biz/me/prefs",
// "/biz/me/nudge", invitations waiting for consent), and how one user's
// privacy choices bind the others: messages, voice, presence, forwarded
// names, nudges and group invitations.
#include "backend_program/im_test_link.h"

using namespace fenk;
using fenk::test::await;
using fenk::test::waitUntil;

namespace {

// Signs three users in for each test, lets one of them change a setting and checks what the others
// can then do or see. putPref stores a user's choices over HTTP, and directTo builds the message
// that tries them out over an IM link. Settings stay in the program between the calls of a test,
// so each step starts from what the earlier ones left. Where a test needs a stranger, Alice first
// deletes Bob as a friend.
constexpr int kSettingsDeadline = test::kProgramDeadline;

class SettingsRoutesTest : public test::ProgramRoutesTest {
protected:
    void SetUp() override {
        alice = signIn("alice", "alice-demo-1");
        bob = signIn("bob", "bob-demo-2");
        carol = signIn("carol", "carol-demo-3");
        at = alice.imToken.toUtf8();
        bt = bob.imToken.toUtf8();
        ct = carol.imToken.toUtf8();
    }
    api::AuthResult signIn(const char* user, const char* password) {
        api::AuthApi auth(QStringLiteral("device-settings"));
        auto task = auth.loginWith({user, password, {}, {}});
        return await(std::move(task), kSettingsDeadline);
    }
    // The text element goes along whatever the content type, even for the voice type 103, as the
    // tests look only at whether the send is accepted. The id serves as both the client message id
    // and the text.
    static Json directTo(const std::string& id, const api::AuthResult& from, const api::AuthResult& to,
                         int contentType) {
        return {{"type", "send"},
                {"message",
                 {{"clientMsgID", id}, {"sendID", from.userID.toStdString()}, {"sessionType", 1},
                  {"recvID", to.userID.toStdString()}, {"contentType", contentType},
                  {"textElem", {{"content", "text " + id}}}}}};
    }
    int putPref(const QByteArray& token, const Json& body) { return call("PUT", "/biz/me/prefs", token, body).status; }

    api::AuthResult alice, bob, carol;
    QByteArray at, bt, ct;
};

TEST_F(SettingsRoutesTest, PrefsAreCheckedPerKeyAndKeptPerUser) {
    struct Case {
        const char* what;
        Json body;
        int status;
    };
    // The refused bodies come first and the accepted ones last, so the read below also shows that
    // a refused body stored nothing. The three accepted bodies each hold one key and must add up,
    // not replace one another.
    const std::vector<Case> cases = {
        {"a switch as text", {{"friendsOnlyDM", "true"}}, 400},
        {"a switch as a number", {{"hidePresence", 1}}, 400},
        {"an unknown voice choice", {{"voiceFrom", "robots"}}, 400},
        {"a menu that is a list", {{"messageMenu", Json::array()}}, 400},
        {"not an object", Json::array({1}), 400},
        {"a switch", {{"hideForwardName", true}}, 200},
        {"a voice choice", {{"voiceFrom", "friends"}}, 200},
        {"a key of another feature", {{"desktopToolbar", {{"items", {"emoji"}}}}}, 200},
    };
    for (const auto& c : cases) EXPECT_EQ(putPref(at, c.body), c.status) << c.what;
    const Json mine = call("GET", "/biz/me/prefs", at).body;
    EXPECT_EQ(mine, (Json{{"hideForwardName", true}, {"voiceFrom", "friends"},
                          {"desktopToolbar", {{"items", {"emoji"}}}}}));
    EXPECT_EQ(call("GET", "/biz/me/prefs", bt).body, Json::object()) << "per user";
    // Null is accepted for voiceFrom although an unknown word is not: it takes the key out of the
    // stored settings.
    EXPECT_EQ(putPref(at, {{"voiceFrom", nullptr}}), 200);
    EXPECT_FALSE(call("GET", "/biz/me/prefs", at).body.contains("voiceFrom")) << "null removes";
    EXPECT_EQ(call("GET", "/biz/me/prefs", "nope").status, 401);
    EXPECT_EQ(call("PUT", "/biz/me/prefs", "nope", {{"hidePreview", true}}).status, 401);
}

TEST_F(SettingsRoutesTest, MessagesAndVoiceFollowTheReceiversChoice) {
    const quint16 port = backend.port();
    // Both links are opened before the friendship ends, and Alice's own link is the one that ends
    // it.
    test::ImTestLink aliceLink(port, alice), carolLink(port, carol);
    // Alice and Bob stop being friends; Carol stays a friend of Bob.
    ASSERT_EQ(aliceLink.request({{"type", "friendDelete"}, {"userID", bob.userID.toStdString()}}, 2)
                  .value("errCode", -1), 0);
    ASSERT_EQ(putPref(bt, {{"friendsOnlyDM", true}}), 200);
    struct Case {
        const char* what;
        test::ImTestLink* link;
        const api::AuthResult* from;
        int contentType;
        Json prefs;  // Bob's change before the send, if any
        bool delivered;
    };
    // The rows run in order and Bob's settings carry over. The third row sets voiceFrom to none
    // while friendsOnlyDM is still on, so the fourth shows that text is judged apart from voice.
    // The fifth turns friendsOnlyDM off, so the stranger's voice there is refused by the voice
    // choice alone, and the sixth lets the same stranger's text through.
    const std::vector<Case> cases = {
        {"a stranger's text to friends only", &aliceLink, &alice, 101, nullptr, false},
        {"a friend's text to friends only", &carolLink, &carol, 101, nullptr, true},
        {"a friend's voice, voice from nobody", &carolLink, &carol, 103, {{"voiceFrom", "none"}}, false},
        {"a friend's text, voice from nobody", &carolLink, &carol, 101, nullptr, true},
        {"a stranger's voice, voice from friends", &aliceLink, &alice, 103,
         {{"friendsOnlyDM", false}, {"voiceFrom", "friends"}}, false},
        {"a stranger's text, everyone allowed", &aliceLink, &alice, 101, nullptr, true},
        {"a friend's voice, voice from friends", &carolLink, &carol, 103, nullptr, true},
    };
    // Request ids start above the 2 already used on Alice's link, and each row takes a new one,
    // which also makes its client message id unique.
    int id = 10;
    for (const auto& c : cases) {
        // A row with nullptr holds a JSON null and leaves Bob's settings as they are.
        if (!c.prefs.is_null()) {
            ASSERT_EQ(putPref(bt, c.prefs), 200) << c.what;
        }
        const Json answer = c.link->request(directTo("pv-" + std::to_string(id), *c.from, bob, c.contentType), id);
        ++id;
        // An answer without errCode reads as -1 and so counts as not delivered.
        EXPECT_EQ(answer.value("errCode", -1) == 0, c.delivered) << c.what << " " << answer.dump();
    }
}

TEST_F(SettingsRoutesTest, PresenceAndForwardNameHideWhenAsked) {
    ASSERT_EQ(call("POST", "/biz/presence/active", at).status, 200);
    // The default is the opposite of what is expected, so a missing field fails the check. The
    // reads after the change do the same.
    EXPECT_EQ(call("GET", "/biz/presence/u1001", bt).body.value("online", false), true);
    EXPECT_EQ(call("GET", "/biz/users/forward-name?id=u1001", bt).body.value("show", false), true);
    ASSERT_EQ(putPref(at, {{"hidePresence", true}, {"hideForwardName", true}}), 200);
    const Json seen = call("GET", "/biz/presence/u1001", bt).body;
    EXPECT_EQ(seen.value("online", true), false);
    // The answer says that the presence is hidden, so Bob's client can tell this from a user who
    // is merely offline. The last seen time is blanked to 0 as well.
    EXPECT_EQ(seen.value("hidden", false), true);
    EXPECT_EQ(seen.value("lastSeen", -1), 0);
    EXPECT_EQ(call("GET", "/biz/presence/u1001", at).body.value("online", false), true) << "not from oneself";
    EXPECT_EQ(call("GET", "/biz/users/forward-name?id=u1001", bt).body.value("show", true), false);
}

TEST_F(SettingsRoutesTest, NudgeSettingsDecideWhoMayNudge) {
    // Read before anything is saved, these are the defaults: friends may nudge, and the user's own
    // text is empty while a default text is supplied beside it.
    const Json fresh = call("GET", "/biz/me/nudge", bt).body;
    EXPECT_EQ(fresh.value("mode", std::string()), "friends");
    EXPECT_EQ(fresh.value("text", std::string("x")), "");
    EXPECT_FALSE(fresh.value("defaultText", std::string()).empty());
    struct Put {
        Json body;
        int status;
    };
    // The first three bodies fail on an unknown mode, a text of 201 characters and a text that is
    // a number. The last one is stored and leaves nudges off for the checks that follow.
    for (const Put& p : std::vector<Put>{{{{"mode", "everyone"}, {"text", ""}}, 400},
                                         {{{"mode", "all"}, {"text", std::string(201, 'x')}}, 400},
                                         {{{"mode", "all"}, {"text", 5}}, 400},
                                         {{{"mode", "off"}, {"text", "  poke  "}}, 200}})
        EXPECT_EQ(call("PUT", "/biz/me/nudge", bt, p.body).status, p.status) << p.body.dump();
    EXPECT_EQ(call("GET", "/biz/me/nudge", bt).body.value("text", std::string()), "poke") << "trimmed";
    EXPECT_EQ(call("POST", "/biz/nudge", at, {{"to", "u1002"}}).status, 403) << "nudges off";
    EXPECT_EQ(call("GET", "/biz/nudge/status?to=u1002", at).body.value("ok", true), false);
    // Friends only: a stranger is refused, a friend goes through.
    test::ImTestLink aliceLink(backend.port(), alice);
    ASSERT_EQ(aliceLink.request({{"type", "friendDelete"}, {"userID", bob.userID.toStdString()}}, 2)
                  .value("errCode", -1), 0);
    ASSERT_EQ(call("PUT", "/biz/me/nudge", bt, {{"mode", "friends"}, {"text", ""}}).status, 200);
    // Alice no longer counts as a friend and is refused, while Carol gets through under the same
    // setting. With mode all, Alice's nudge passes without the friendship being restored.
    EXPECT_EQ(call("POST", "/biz/nudge", at, {{"to", "u1002"}}).status, 403);
    EXPECT_EQ(call("POST", "/biz/nudge", ct, {{"to", "u1002"}}).status, 200);
    ASSERT_EQ(call("PUT", "/biz/me/nudge", bt, {{"mode", "all"}, {"text", ""}}).status, 200);
    EXPECT_EQ(call("POST", "/biz/nudge", at, {{"to", "u1002"}}).status, 200);
}

TEST_F(SettingsRoutesTest, InvitationApprovalKeepsOthersFromSeatingTheUser) {
    const quint16 port = backend.port();
    test::ImTestLink aliceLink(port, alice);
    // With the switch on a direct invitation is refused with the phrase the
    // inviter's client answers by sending a consent invitation instead.
    ASSERT_EQ(putPref(ct, {{"groupInviteApproval", true}}), 200);
    const Json refused = aliceLink.request(
        {{"type", "groupInvite"}, {"groupID", "g2002"}, {"userIDs", {carol.userID.toStdString()}}}, 2);
    EXPECT_NE(refused.value("errCode", 0), 0) << refused.dump();
    // The wording is part of the contract, since the client recognises the case by this phrase;
    // changing it in the program would break that step.
    EXPECT_NE(refused.value("errMsg", std::string()).find("进群需要我同意"), std::string::npos) << refused.dump();
    // Without it the invitation seats the user at once.
    ASSERT_EQ(putPref(ct, {{"groupInviteApproval", false}}), 200);
    // The same invitation now succeeds, so the earlier refusal came from the switch and had not
    // seated Carol.
    const Json seated = aliceLink.request(
        {{"type", "groupInvite"}, {"groupID", "g2002"}, {"userIDs", {carol.userID.toStdString()}}}, 3);
    EXPECT_EQ(seated.value("errCode", -1), 0) << seated.dump();
}

}  // namespace
