// Rights that rest on another person's say, on the fenk-backend program: a
// pair's peer is shown on a card only when both made the pair public, the
// moments hide-from list holds for non-friends too, and a move refused by a
// full circle changes nothing.
#include "im_test_link.h"

using namespace fenk;

namespace {

class PrivacyRightsTest : public test::ProgramRoutesTest {
protected:
    void SetUp() override {
        alice = tokenOf("alice", "alice-demo-1");
        bob = tokenOf("bob", "bob-demo-2");
    }
    QByteArray alice, bob;
};

TEST_F(PrivacyRightsTest, APairsPeerIsShownOnlyWhenBothMadeItPublic) {
    ASSERT_EQ(call("POST", "/biz/pairs/invite", alice, {{"to", "u1002"}, {"kind", "bestie"}, {"public", true}}).status,
              200);
    ASSERT_EQ(call("POST", "/biz/pairs/accept", bob, {{"from", "u1001"}, {"public", false}}).status, 200);
    const auto canShow = [&](const QByteArray& token, const char* peer) {
        const test::ProgramAnswer a = call("GET", QStringLiteral("/biz/pairs/timeline/%1?tz=0").arg(peer), token);
        EXPECT_EQ(a.status, 200) << a.body.dump();
        return a.body.value("canShowPeer", true);
    };
    EXPECT_FALSE(canShow(alice, "u1002")) << "bob keeps the pair private";
    EXPECT_FALSE(canShow(bob, "u1001"));
    ASSERT_EQ(call("PUT", "/biz/pairs/u1001/public", bob, {{"public", true}}).status, 200);
    EXPECT_TRUE(canShow(alice, "u1002"));
    EXPECT_TRUE(canShow(bob, "u1001"));
    ASSERT_EQ(call("PUT", "/biz/pairs/u1002/public", alice, {{"public", false}}).status, 200);
    EXPECT_FALSE(canShow(bob, "u1001")) << "alice took hers back";
}

TEST_F(PrivacyRightsTest, TheHideFromListHoldsForNonFriends) {
    api::AuthResult bobLink;
    bobLink.userID = QStringLiteral("u1002");
    bobLink.imToken = QString::fromUtf8(bob);
    test::ImTestLink link(backend.port(), bobLink);
    ASSERT_EQ(link.request({{"type", "friendDelete"}, {"userID", "u1001"}}, 2)["errCode"], 0);
    const auto bobSees = [&] {
        return call("GET", "/biz/moments/user/u1001", bob).body.value("posts", Json::array()).size();
    };
    ASSERT_EQ(call("PUT", "/biz/moments/settings", alice, {{"strangerTen", true}}).status, 200);
    ASSERT_GT(bobSees(), 0u) << "a stranger sees the last public posts";
    ASSERT_EQ(call("PUT", "/biz/moments/settings", alice, {{"strangerTen", true}, {"hideFrom", {"u1002"}}}).status,
              200);
    EXPECT_EQ(bobSees(), 0u) << "hidden from bob, friend or not";
}

TEST_F(PrivacyRightsTest, AMoveRefusedByAFullCircleChangesNothing) {
    api::AuthResult aliceLink;
    aliceLink.userID = QStringLiteral("u1001");
    aliceLink.imToken = QString::fromUtf8(alice);
    test::ImTestLink link(backend.port(), aliceLink);
    // A circle holds 500 chats: alice's own groups fill it.
    Json chats = Json::array();
    for (int i = 0; i < 500; ++i) {
        const std::string id = "full" + std::to_string(i);
        const Json made = link.request(
            {{"type", "groupCreate"}, {"group", {{"groupID", id}, {"groupName", id}}}, {"memberIDs", Json::array()}},
            10 + i);
        ASSERT_EQ(made["errCode"], 0) << made.dump();
        chats.push_back("sg_" + id);
    }
    const test::ProgramAnswer filled =
        call("PUT", "/biz/circle", alice, {{"groups", {{{"id", "g1"}, {"name", "all"}, {"chats", chats}}}}});
    ASSERT_EQ(filled.status, 200) << filled.body.dump();
    const Json before = call("GET", "/biz/circle", alice).body;
    const test::ProgramAnswer refused =
        call("POST", "/biz/circle/chats", alice, {{"chat", "si_u1001_u1002"}, {"group", "g2"}, {"name", "new"}});
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(call("GET", "/biz/circle", alice).body, before) << "no empty group is left behind";
    EXPECT_EQ(call("POST", "/biz/circle/chats", alice, {{"chat", "sg_full0"}, {"group", "g2"}, {"name", "new"}}).status,
              200)
        << "a chat already in the circle still moves";
}

}  // namespace
