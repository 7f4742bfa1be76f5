// What the message menu's actions may do on the fenk-backend program:
// deleting by seq (for both sides only in a one-to-one chat, members only),
// and revoking over the IM link (the sender, or a group's owner or admin).
#include "backend_program/im_test_link.h"

#include <QWebSocket>

using namespace fenk;
using fenk::test::await;
using fenk::test::waitUntil;

namespace {

constexpr int kMenuDeadline = test::kProgramDeadline;

using MenuLink = test::ImTestLink;

class MessageRoutesTest : public test::ProgramRoutesTest {
protected:
    api::AuthResult signIn(const char* user, const char* password) {
        api::AuthApi auth(QStringLiteral("device-menu"));
        auto task = auth.loginWith({user, password, {}, {}});
        return await(std::move(task), kMenuDeadline);
    }
    // Builds the send frame without an id, which request() fills in. Session type 3 addresses a
    // group through groupID; any other type goes to a person through recvID.
    static Json textTo(const std::string& id, const api::AuthResult& from, const std::string& recv, int type) {
        Json m = {{"clientMsgID", id}, {"sendID", from.userID.toStdString()}, {"sessionType", type},
                  {"contentType", 101}, {"textElem", {{"content", "text " + id}}}};
        m[type == 3 ? "groupID" : "recvID"] = recv;
        return {{"type", "send"}, {"message", m}};
    }
};

TEST_F(MessageRoutesTest, DeleteBySeqForMeOrBothOnlyWhereAllowed) {
    const auto alice = signIn("alice", "alice-demo-1");
    const auto bob = signIn("bob", "bob-demo-2");
    const auto carol = signIn("carol", "carol-demo-3");
    const quint16 port = backend.port();
    // Carol's link is there to listen as well as to send: as a group member she would receive a
    // notice meant for the whole group.
    MenuLink aliceLink(port, alice), bobLink(port, bob), carolLink(port, carol);
    const Json sent = aliceLink.request(textTo("del-1", alice, bob.userID.toStdString(), 1), 2);
    ASSERT_EQ(sent.value("errCode", -1), 0) << sent.dump();
    const qint64 seq = sent["data"]["seq"].get<qint64>();
    // Carol writes the group message, so alice later deletes someone else's message, and does so
    // only for herself.
    const Json inGroup = carolLink.request(textTo("del-g", carol, "g2001", 3), 3);
    ASSERT_EQ(inGroup.value("errCode", -1), 0) << inGroup.dump();
    const qint64 groupSeq = inGroup["data"]["seq"].get<qint64>();
    const std::string single = "si_" + QStringList({alice.userID, bob.userID}).join("_").toStdString();
    const QByteArray at = alice.imToken.toUtf8(), bt = bob.imToken.toUtf8(), ct = carol.imToken.toUtf8();

    struct Case {
        const char* what;
        QByteArray token;
        Json body;
        int status;
    };
    // The delete for both sides comes last because it removes the message that the earlier cases
    // refer to. The unknown seq lies 50 past the newest one, and a seq given as a string is
    // refused, not converted.
    const std::vector<Case> cases = {
        {"not a member", ct, {{"conversationID", single}, {"seqs", {seq}}, {"both", false}}, 403},
        {"both in a group", at, {{"conversationID", "sg_g2001"}, {"seqs", {groupSeq}}, {"both", true}}, 403},
        {"unknown seq", bt, {{"conversationID", single}, {"seqs", {seq + 50}}, {"both", false}}, 404},
        {"no seqs", bt, {{"conversationID", single}, {"seqs", Json::array()}, {"both", false}}, 400},
        {"seq not a number", bt, {{"conversationID", single}, {"seqs", {"1"}}, {"both", false}}, 400},
        {"group for me", at, {{"conversationID", "sg_g2001"}, {"seqs", {groupSeq}}, {"both", false}}, 200},
        {"both in a one-to-one chat", bt, {{"conversationID", single}, {"seqs", {seq}}, {"both", true}}, 200},
    };
    for (const auto& c : cases) {
        const auto answer = call("POST", "/biz/msgs/delete", c.token, c.body);
        EXPECT_EQ(answer.status, c.status) << c.what << " " << answer.body.dump();
    }
    // Both sides hear of the delete for both; the group delete stays the caller's own
    // (a notice to carol would come before the answer to her later ping).
    EXPECT_TRUE(waitUntil([&] { return aliceLink.heard("tavro.delete"); }, kMenuDeadline));
    EXPECT_TRUE(waitUntil([&] { return bobLink.heard("tavro.delete"); }, kMenuDeadline));
    // The ping gives the check for silence a fixed end: once it is answered, nothing more needs
    // waiting for.
    EXPECT_EQ(carolLink.request({{"type", "ping"}}, 4).value("errCode", -1), 0);
    EXPECT_FALSE(carolLink.heard("tavro.delete"));
}

// The refused attempts run first, while both messages still exist, so a refusal cannot come from a
// message that is already gone.
TEST_F(MessageRoutesTest, RevokeBySenderOrGroupManagerOnly) {
    const auto alice = signIn("alice", "alice-demo-1");
    const auto bob = signIn("bob", "bob-demo-2");
    const auto carol = signIn("carol", "carol-demo-3");
    const quint16 port = backend.port();
    MenuLink aliceLink(port, alice), bobLink(port, bob), carolLink(port, carol);
    const std::string single = "si_" + QStringList({alice.userID, bob.userID}).join("_").toStdString();
    ASSERT_EQ(aliceLink.request(textTo("rv-1", alice, bob.userID.toStdString(), 1), 2).value("errCode", -1), 0);
    ASSERT_EQ(carolLink.request(textTo("rv-g", carol, "g2001", 3), 3).value("errCode", -1), 0);
    // Returns the error code of the reply, where 0 means revoked. A reply without a code counts as
    // -1 and so as a refusal.
    auto revoke = [](MenuLink& link, const std::string& conv, const std::string& id, int n) {
        return link.request({{"type", "revoke"}, {"conversationID", conv}, {"clientMsgID", id}}, n)
            .value("errCode", -1);
    };
    EXPECT_NE(revoke(bobLink, single, "rv-1", 4), 0) << "the peer revokes my message";
    // Bob is a plain member of the group, and neither the message nor the right to manage the
    // group is his.
    EXPECT_NE(revoke(bobLink, "sg_g2001", "rv-g", 5), 0) << "a member revokes another's message";
    // Alice did not write this message either; her role in the group alone allows it.
    EXPECT_EQ(revoke(aliceLink, "sg_g2001", "rv-g", 6), 0) << "the owner revokes a member's message";
    EXPECT_EQ(revoke(aliceLink, single, "rv-1", 7), 0) << "the sender revokes inside the window";
    EXPECT_NE(revoke(aliceLink, single, "rv-1", 8), 0) << "a revoked message is not revoked again";
    // Carol sent no revoke herself, so the word can only come from a pushed frame. The quotes in
    // the search match a whole JSON string, not a part of a longer word.
    EXPECT_TRUE(waitUntil([&] { return carolLink.heard("\"revoke\""); }, kMenuDeadline));
}

TEST_F(MessageRoutesTest, ForwardNameAndFavorites) {
    const QByteArray at = tokenOf("alice", "alice-demo-1");
    const auto shown = call("GET", "/biz/users/forward-name?id=u1002", at);
    EXPECT_EQ(shown.status, 200);
    // The default is false, so an answer that lacks the flag fails as well.
    EXPECT_EQ(shown.body.value("show", false), true);
    EXPECT_EQ(call("GET", "/biz/users/forward-name?id=nobody", at).status, 404);
    const auto saved = call("POST", "/biz/favorites", at, {{"kind", "text"}, {"summary", "hi"}, {"payload", {{"text", "hi"}}}});
    EXPECT_EQ(saved.status, 200);
    // The server gives the saved entry its id; the request carries none.
    EXPECT_FALSE(saved.body.value("id", std::string()).empty());
    // A favorite has to be an object, so an array is refused even with a valid token.
    EXPECT_EQ(call("POST", "/biz/favorites", at, Json::array()).status, 400);
    EXPECT_EQ(call("POST", "/biz/favorites", "bad-token", {{"kind", "text"}}).status, 401);
}

}  // namespace
