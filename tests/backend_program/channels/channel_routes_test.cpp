// Broadcast channels on the fenk-backend program: what a subscriber (20), an
// admin (60) and the owner (100) may do, private channels that stay hidden
// from outsiders, posts from before a conversion that never leak, the
// creation rules and invitations ending joined, pending or waiting.
#include "backend_program/im_test_link.h"

#include "backend/messaging/relay.h"

using namespace fenk;
using test::ProgramAnswer;

namespace {

// The set-up signs the three users in and makes no channel. Each test builds what it needs or
// converts the seeded group g2002, so their channels can differ in name, visibility and members.
class ChannelRoutesTest : public test::ProgramRoutesTest {
protected:
    api::AuthResult signIn(const char* user, const char* password) {
        api::AuthApi auth(QStringLiteral("device-channels"));
        auto task = auth.loginWith({user, password, {}, {}});
        return test::await(std::move(task), test::kProgramDeadline);
    }
    void SetUp() override {
        alice = signIn("alice", "alice-demo-1");
        bob = signIn("bob", "bob-demo-2");
        carol = signIn("carol", "carol-demo-3");
    }
    static QByteArray t(const api::AuthResult& who) { return who.imToken.toUtf8(); }
    // A new channel of alice's; its id ("" when refused).
    QString create(const Json& body) {
        const ProgramAnswer made = call("POST", "/biz/channels", t(alice), body);
        // A refusal is turned into an empty id and its status is lost. Tests that care about the
        // status call the route directly.
        return made.status == 200 ? QString::fromStdString(made.body.value("id", "")) : QString();
    }
    // The id is used as the message's text as well, so a test can find a post by the same string
    // in an answer or a text search.
    static Json post(const api::AuthResult& from, const std::string& id, const QString& groupID) {
        return {{"type", "send"},
                {"message",
                 {{"clientMsgID", id}, {"sendID", from.userID.toStdString()}, {"recvID", ""},
                  {"groupID", groupID.toStdString()}, {"sessionType", 3}, {"contentType", 101},
                  {"textElem", {{"content", id}}}}}};
    }
    // An answer without an errCode gives -1, which cannot be taken for the 0 of a successful send.
    int relay(test::ImTestLink& link, Json frame) { return link.request(std::move(frame), ++frameID).value("errCode", -1); }

    api::AuthResult alice, bob, carol;
    int frameID = 100;
};

TEST_F(ChannelRoutesTest, EachRoleMayDoWhatItsRoleAllows) {
    const QString id = create({{"name", "Zolva News"}, {"faceURL", ""}, {"intro", "Daily"},
                               {"username", "zolva_news"}, {"public", true}});
    ASSERT_FALSE(id.isEmpty());
    const QString c = "/biz/channels/" + id;
    ASSERT_EQ(call("POST", c + "/subscribe", t(bob)).status, 200);
    ASSERT_EQ(call("POST", c + "/subscribe", t(carol)).status, 200);
    // Here u1002 is bob. He has to be in the channel before he becomes an admin, so the
    // subscriptions come first.
    ASSERT_EQ(call("PUT", "/biz/groups/" + id + "/admins/u1002", t(alice), {{"title", ""}}).status, 200);

    // The last three numbers are the expected statuses by role; a negative one means that the
    // request is not sent for that role.
    struct Row {
        const char* what;
        const char* method;
        QString path;
        Json body;
        int subscriber, admin, owner;
    };
    // The rows share one channel and run in order, so the channel is private by the time it gets
    // its new user name. The invitation names alice, who is already in, so its 200 adds nobody.
    // The owner's dissolve is left out because the checks after the table still need the channel.
    const std::vector<Row> table = {
        {"read the settings", "GET", c, nullptr, 200, 200, 200},
        {"switch signatures", "PUT", c, {{"sign", true}}, 403, 200, 200},
        {"switch comments", "PUT", c, {{"comments", true}, {"commentFold", true}}, 403, 200, 200},
        {"turn public off", "PUT", c, {{"public", false}}, 403, 403, 200},
        {"rename the user name", "PUT", c, {{"username", "Zolva_Daily"}}, 403, 403, 200},
        {"list subscribers", "GET", c + "/members?q=&offset=0&limit=100", nullptr, 403, 200, 200},
        {"read the waiting invitations", "GET", c + "/invite-requests", nullptr, 403, 403, 200},
        {"invite nobody new", "POST", c + "/invite", {{"userIDs", {"u1001"}}}, 403, 200, 200},
        {"dissolve (refused before the owner's turn)", "POST", c + "/dissolve", Json::object(), 403, 403, -1},
    };
    for (const Row& row : table) {
        // The lowest role goes first, so the refusals are seen before a permitted user has made
        // the same change.
        const std::pair<const api::AuthResult*, int> who[] = {{&carol, row.subscriber}, {&bob, row.admin}, {&alice, row.owner}};
        for (const auto& [user, expected] : who) {
            if (expected < 0) continue;
            const ProgramAnswer a = call(row.method, row.path, t(*user), row.body);
            EXPECT_EQ(a.status, expected) << row.what << " as " << user->userID.toStdString() << ": " << a.body.dump();
        }
    }
    const std::pair<const api::AuthResult*, int> roles[] = {{&carol, 20}, {&bob, 60}, {&alice, 100}};
    for (const auto& [user, role] : roles)
        EXPECT_EQ(call("GET", c, t(*user)).body.value("role", -1), role) << user->userID.toStdString();
    // Skipping one entry and taking one has to give bob, so the order of the member list matters
    // as well as the paging.
    const ProgramAnswer members = call("GET", c + "/members?q=&offset=1&limit=1", t(bob));
    ASSERT_EQ(members.body["members"].size(), 1u) << members.body.dump();
    EXPECT_EQ(members.body["members"][0].value("userID", ""), "u1002");
    EXPECT_EQ(members.body["members"][0].value("roleLevel", 0), 60);

    // Posting goes through the relay: only the owner and admins.
    test::ImTestLink aliceLink(backend.port(), alice), bobLink(backend.port(), bob), carolLink(backend.port(), carol);
    // The subscriber's post is refused by the relay itself, with its own error code rather than an
    // HTTP status.
    EXPECT_EQ(relay(carolLink, post(carol, "carol-1", id)), backend::Relay::kNoRight);
    EXPECT_EQ(relay(bobLink, post(bob, "bob-1", id)), 0);
    EXPECT_EQ(relay(aliceLink, post(alice, "alice-1", id)), 0);
    // Nor does the relay let an admin add people past the owner.
    EXPECT_EQ(relay(bobLink, {{"type", "groupInvite"}, {"groupID", id.toStdString()}, {"userIDs", {"u1001"}}}),
              backend::Relay::kNoRight);

    EXPECT_EQ(call("POST", c + "/dissolve", t(alice), Json::object()).status, 200);
    EXPECT_EQ(call("GET", c, t(carol)).status, 404) << "a dissolved channel is gone";
    // The name went out as "Zolva_Daily" and is looked up in lower case. Carol was a subscriber,
    // so this 404 comes from the channel being gone and not from it being private.
    EXPECT_EQ(call("GET", "/biz/channel-names/zolva_daily", t(carol)).status, 404);
}

TEST_F(ChannelRoutesTest, PrivateChannelsStayHiddenAndOldPostsNeverLeak) {
    // g2002 (alice and bob) holds seeded messages from before it became a channel.
    EXPECT_EQ(call("POST", "/biz/channels/g2002/convert", t(bob)).status, 403) << "only the owner converts";
    const ProgramAnswer converted = call("POST", "/biz/channels/g2002/convert", t(alice));
    ASSERT_EQ(converted.status, 200) << converted.body.dump();
    // This seq is the border between the group's history and the channel's posts; the preview
    // further down may show only messages above it.
    const qint64 convertedSeq = converted.body.value("convertedSeq", qint64(0));
    EXPECT_EQ(call("POST", "/biz/channels/g2002/convert", t(alice)).status, 409);
    ASSERT_EQ(call("PUT", "/biz/channels/g2002", t(alice), {{"username", "AliceBob"}}).status, 200);
    test::ImTestLink aliceLink(backend.port(), alice);
    // The preview needs one post from after the conversion, otherwise an empty answer could not be
    // told from a correctly cut one.
    ASSERT_EQ(relay(aliceLink, post(alice, "after-convert", "g2002")), 0);

    // To carol (outside) the private channel does not exist, by name or by id.
    for (const QString& path : {QString("/biz/channel-names/alicebob"), QString("/biz/channel-names/AliceBob/preview"),
                                QString("/biz/channels/g2002"), QString("/biz/channels/g2002/members")})
        EXPECT_EQ(call("GET", path, t(carol)).status, 404) << path.toStdString();
    // The refusal is 404 and not 403, because a 403 would tell an outsider that the channel
    // exists.
    EXPECT_EQ(call("POST", "/biz/channels/g2002/subscribe", t(carol)).status, 404);
    EXPECT_TRUE(call("GET", "/biz/channels/public?q=&offset=0", t(carol)).body["channels"].empty());
    EXPECT_EQ(call("GET", "/biz/channel-names/alicebob", t(bob)).status, 200) << "a subscriber finds it";

    // Visibility is the one thing that changes here, so the answers carol gets next differ from
    // the earlier 404s for that reason alone.
    ASSERT_EQ(call("PUT", "/biz/channels/g2002", t(alice), {{"public", true}}).status, 200);
    const ProgramAnswer card = call("GET", "/biz/channel-names/ALICEBOB", t(carol));
    ASSERT_EQ(card.status, 200);
    EXPECT_EQ(card.body.value("id", ""), "g2002");
    // The default is true, the opposite of what is expected, so a missing field fails.
    EXPECT_EQ(card.body.value("subscribed", true), false);
    const ProgramAnswer preview = call("GET", "/biz/channel-names/alicebob/preview", t(carol));
    ASSERT_EQ(preview.status, 200);
    // The group had messages before it was converted, yet an outsider's preview contains just the
    // one sent afterwards.
    ASSERT_EQ(preview.body["messages"].size(), 1u) << preview.body.dump();
    EXPECT_EQ(preview.body["messages"][0].value("clientMsgID", ""), "after-convert");
    EXPECT_GT(preview.body["messages"][0].value("seq", qint64(0)), convertedSeq);
    const ProgramAnswer listed = call("GET", "/biz/channels/public?q=aliceb&offset=0", t(carol));
    ASSERT_EQ(listed.body["channels"].size(), 1u);
    EXPECT_EQ(call("POST", "/biz/channels/g2002/subscribe", t(carol)).status, 200);
    EXPECT_EQ(call("GET", "/biz/channels/g2002", t(carol)).body.value("role", 0), 20);
}

TEST_F(ChannelRoutesTest, LaterSubscribersNeverReadTheGroupsEarlierMessages) {
    test::ImTestLink aliceLink(backend.port(), alice);
    // One post goes out before the conversion and one after it, and carol subscribes when both are
    // there. That she may read the second shows that the line is drawn at the conversion and not
    // at the moment she joined.
    ASSERT_EQ(relay(aliceLink, post(alice, "before-convert", "g2002")), 0);
    ASSERT_EQ(call("POST", "/biz/channels/g2002/convert", t(alice)).status, 200);
    ASSERT_EQ(call("PUT", "/biz/channels/g2002", t(alice), {{"username", "AliceBob"}, {"public", true}}).status, 200);
    ASSERT_EQ(relay(aliceLink, post(alice, "after-convert", "g2002")), 0);
    ASSERT_EQ(call("POST", "/biz/channels/g2002/subscribe", t(carol)).status, 200);

    // Every way to read a message: bob was in the group then, carol came later.
    struct Reader {
        const char* what;
        // Answers whether this user can get at the message with the given id. Each reader judges
        // by what came back, so a refused request and a message left out both count as not read.
        std::function<bool(const api::AuthResult&, const std::string&)> reads;
    };
    const std::vector<Reader> readers = {
        {"a relay pull", [&](const api::AuthResult& who, const std::string& id) {
             test::ImTestLink link(backend.port(), who);
             // The pull asks for the conversation from seq 0, the widest range, so a message that
             // is absent was held back by the server and not by the request.
             const Json answer = link.request({{"type", "pull"}, {"seqs", {{"sg_g2002", 0}}}}, ++frameID);
             return answer.dump().find(id) != std::string::npos;
         }},
        {"a search", [&](const api::AuthResult& who, const std::string& id) {
             // The word "convert" occurs in both texts, so the search itself would match both and
             // the difference must come from what the reader may see.
             const ProgramAnswer a = call("GET", "/biz/msgs/search?conv=sg_g2002&q=convert", t(who));
             return a.status == 200 && a.body.dump().find(id) != std::string::npos;
         }},
        {"a translation", [&](const api::AuthResult& who, const std::string& id) {
             const ProgramAnswer a = call("POST", "/biz/msgs/translate", t(who),
                                          {{"conversationID", "sg_g2002"}, {"target", "en"},
                                           {"items", {{{"clientMsgID", id}}}}});
             // For a message the user may not read, the route can still answer 200 and mark the
             // item as missing, so the status alone is not enough.
             return a.status == 200 && a.body.dump().find("\"missing\"") == std::string::npos;
         }},
    };
    struct Case {
        const api::AuthResult* who;
        const char* message;
        bool read;
    };
    // Bob reads both messages, which proves that they exist and that the readers work. Without his
    // rows, carol's expected false could come from a broken request.
    const Case cases[] = {{&bob, "before-convert", true}, {&bob, "after-convert", true},
                          {&carol, "before-convert", false}, {&carol, "after-convert", true}};
    for (const Reader& reader : readers)
        for (const Case& c : cases)
            EXPECT_EQ(reader.reads(*c.who, c.message), c.read)
                << reader.what << " by " << c.who->userID.toStdString() << " of " << c.message;
}

TEST_F(ChannelRoutesTest, CreationKeepsTheNameAndUserNameRules) {
    // This channel takes the user name that the 409 row below asks for in a different case.
    ASSERT_FALSE(create({{"name", "First"}, {"username", "Taken_Name"}, {"public", true}}).isEmpty());
    // Both strings sit exactly on the limit, so one more character goes over it: 64 + 1 = 65 for
    // the name and 32 + 1 = 33 for the user name.
    const std::string n64(64, 'n'), u32(32, 'u');
    struct Case {
        const char* what;
        Json body;
        int status;
    };
    // The limits are tried from both sides, such as 500 and 501 characters for the introduction.
    // "ab-cde" has six characters, so its length is not what gets it refused. A user name is
    // required for a public channel but not for a private one.
    const std::vector<Case> cases = {
        {"a blank name", {{"name", "   "}}, 400},
        {"a name of 65", {{"name", n64 + "x"}}, 400},
        {"an introduction of 501", {{"name", "x"}, {"intro", std::string(501, 'i')}}, 400},
        {"a user name of four", {{"name", "x"}, {"username", "abcd"}, {"public", true}}, 400},
        {"a user name of 33", {{"name", "x"}, {"username", u32 + "u"}, {"public", true}}, 400},
        {"a hyphen", {{"name", "x"}, {"username", "ab-cde"}, {"public", true}}, 400},
        {"public without a user name", {{"name", "x"}, {"public", true}}, 400},
        {"a taken user name in another case", {{"name", "x"}, {"username", "taken_NAME"}, {"public", true}}, 409},
        {"a name of 64 and a user name of 32", {{"name", n64}, {"username", u32}, {"public", true}}, 200},
        {"a private channel", {{"name", "Quiet"}, {"intro", std::string(500, 'i')}, {"public", false}}, 200},
    };
    for (const Case& k : cases)
        EXPECT_EQ(call("POST", "/biz/channels", t(alice), k.body).status, k.status) << k.what;
}

TEST_F(ChannelRoutesTest, InvitationsEndJoinedPendingOrWaiting) {
    const QString id = create({{"name", "Friends only"}, {"public", false}});
    ASSERT_FALSE(id.isEmpty());
    const QString c = "/biz/channels/" + id;
    // With this preference carol has to agree before she is added to a group, so her invitations
    // end as pending where bob's end as joined.
    ASSERT_EQ(call("PUT", "/biz/me/prefs", t(carol), {{"groupInviteApproval", true}}).status, 200);
    // Bob's id is given twice and must show up once among the joined. Since the owner is inviting,
    // nothing has to wait for approval.
    const ProgramAnswer first = call("POST", c + "/invite", t(alice), {{"userIDs", {"u1002", "u1003", "u1002"}}});
    ASSERT_EQ(first.status, 200) << first.body.dump();
    EXPECT_EQ(first.body["joined"], Json({"u1002"}));
    EXPECT_EQ(first.body["pending"], Json({"u1003"})) << "carol asks first";
    EXPECT_EQ(first.body["waiting"], Json::array());
    EXPECT_EQ(call("POST", c + "/invite", t(alice), {{"userIDs", Json::array()}}).status, 400);
    // The 501 entries name the same person, yet the request is refused, so this limit goes by the
    // length of the list and not by different users.
    EXPECT_EQ(call("POST", c + "/invite", t(alice), {{"userIDs", std::vector<std::string>(501, "u1003")}}).status, 400);
    EXPECT_EQ(call("POST", c + "/invite", t(alice), {{"userIDs", {"u9999"}}}).status, 404);
    EXPECT_EQ(call("POST", "/biz/groups/" + id + "/members/invite", t(alice), {{"userIDs", {"u1003"}}}).status, 403)
        << "the group route does not bypass the channel's rules";

    // An admin's invitation waits for the owner.
    ASSERT_EQ(call("PUT", "/biz/groups/" + id + "/admins/u1002", t(alice), {{"title", ""}}).status, 200);
    // Bob is an admin now, so his invitation for carol is held back for the owner. Alice is in the
    // channel already and is left out without an error.
    const ProgramAnswer byAdmin = call("POST", c + "/invite", t(bob), {{"userIDs", {"u1003", "u1001"}}});
    ASSERT_EQ(byAdmin.status, 200) << byAdmin.body.dump();
    EXPECT_EQ(byAdmin.body["waiting"], Json({"u1003"})) << "alice is in already";
    const ProgramAnswer waiting = call("GET", c + "/invite-requests", t(alice));
    ASSERT_EQ(waiting.body["requests"].size(), 1u) << waiting.body.dump();
    const Json request = waiting.body["requests"][0];
    EXPECT_EQ(request.value("inviterName", ""), "Bob");
    EXPECT_EQ(request.value("inviteeName", ""), "Carol");
    const QString r = "/biz/channel-invite-requests/" + QString::fromStdString(request.value("id", ""));
    // The two refused attempts must leave the request open, because alice approves the same one
    // afterwards. Carol gets 404 since a private channel is hidden from her, while bob knows of it
    // and gets 403.
    EXPECT_EQ(call("POST", r + "/approve", t(carol)).status, 404) << "an outsider";
    EXPECT_EQ(call("POST", r + "/approve", t(bob)).status, 403) << "the inviting admin";
    const ProgramAnswer approved = call("POST", r + "/approve", t(alice));
    ASSERT_EQ(approved.status, 200) << approved.body.dump();
    // The owner's approval does not replace carol's: the invitation moves from waiting to pending
    // and does not make her a member yet.
    EXPECT_EQ(approved.body.value("result", ""), "pending") << "carol still asks first";
    EXPECT_TRUE(call("GET", c + "/invite-requests", t(alice)).body["requests"].empty());
    EXPECT_EQ(call("POST", r + "/decline", t(alice)).status, 404) << "answered once";
}

}  // namespace
