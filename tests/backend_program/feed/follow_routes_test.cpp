// Following feed authors on the fenk-backend program: the list newest first
// with the profiles to show, one record per pair, and the refusals (oneself,
// an unknown user, a block either way), all surviving a restart.
#include "backend_program/im_test_link.h"

using namespace fenk;
using fenk::test::await;

namespace {

// Signs in three seeded users through AuthApi, then follows, unfollows and lists with plain HTTP
// calls that carry each user's token. The follow helper uses one path ending in the other user's
// id, so the HTTP method alone decides between asking, following and unfollowing. The first test
// builds on its own earlier steps, so their order matters; the second sets up a block before it
// runs a table of requests.
class FollowRoutesTest : public test::ProgramRoutesTest {
protected:
    void SetUp() override {
        alice = signIn("alice", "alice-demo-1");
        bob = signIn("bob", "bob-demo-2");
        carol = signIn("carol", "carol-demo-3");
    }
    api::AuthResult signIn(const char* user, const char* password) {
        api::AuthApi auth(QStringLiteral("device-follow"));
        auto task = auth.loginWith({user, password, {}, {}});
        return await(std::move(task), test::kProgramDeadline);
    }
    test::ProgramAnswer follow(const api::AuthResult& who, const char* method, const char* other) {
        return call(method, QStringLiteral("/biz/moments/notes/follow/") + other, who.imToken.toUtf8());
    }
    Json following(const api::AuthResult& who) {
        return call("GET", "/biz/moments/notes/following", who.imToken.toUtf8()).body;
    }

    api::AuthResult alice, bob, carol;
};

TEST_F(FollowRoutesTest, FollowsAreListedNewestFirstOnceEachWithTheirProfiles) {
    EXPECT_EQ(following(alice)["users"], Json::array());
    EXPECT_EQ(follow(alice, "POST", "u1002").body["following"], true);
    EXPECT_EQ(follow(alice, "POST", "u1003").body["following"], true);
    EXPECT_EQ(follow(alice, "POST", "u1002").body["following"], true) << "twice is still once";
    Json list = following(alice);
    // u1002 was posted last but stays behind u1003: following again neither adds a second record
    // nor moves the first one to the front.
    EXPECT_EQ(list["users"], (Json{"u1003", "u1002"}));
    EXPECT_EQ(list["profiles"]["u1002"]["nickname"], "Bob");
    EXPECT_EQ(follow(alice, "GET", "u1003").body["following"], true);
    EXPECT_EQ(follow(bob, "GET", "u1003").body["following"], false) << "each follower has their own list";

    EXPECT_EQ(follow(alice, "DELETE", "u1003").body["following"], false);
    EXPECT_EQ(follow(alice, "DELETE", "u1003").status, 200) << "unfollowing twice is no error";
    backend.stop();
    // The new process gets the same directory, so the list read below has to come from what was
    // stored there.
    backend.start(dir.path());
    alice = signIn("alice", "alice-demo-1");
    EXPECT_EQ(following(alice)["users"], Json{"u1002"}) << "kept across a restart";
}

TEST_F(FollowRoutesTest, RefusesOneselfUnknownUsersBlocksAndStrangers) {
    test::ImTestLink bobLink(backend.port(), bob);
    // bob (u1002) blocks alice (u1001) over his IM link. This single block serves both block rows
    // of the table, alice following bob and bob following alice.
    const Json block = bobLink.request({{"type", "black"}, {"userID", "u1001"}, {"add", true}}, 7);
    ASSERT_EQ(block.value("errCode", -1), 0) << block.dump();
    struct Case {
        const char* name;
        const api::AuthResult& who;
        const char* method;
        const char* other;
        int status;
    } cases[] = {
        {"oneself", alice, "POST", "u1001", 400},
        {"an unknown user", alice, "POST", "u9999", 404},
        {"someone who blocked you", alice, "POST", "u1002", 403},
        {"someone you blocked", bob, "POST", "u1001", 403},
        {"carol may follow bob", carol, "POST", "u1002", 200},
    };
    for (const Case& c : cases) EXPECT_EQ(follow(c.who, c.method, c.other).status, c.status) << c.name;
    // alice's three refused requests must leave no record behind. The one follow that succeeds is
    // carol's and belongs to her own list.
    EXPECT_EQ(following(alice)["users"], Json::array());
    EXPECT_EQ(call("GET", "/biz/moments/notes/following", "not-a-token").status, 401);
}

}  // namespace
