// A channel's subscribers do not see one another: a join is told to the
// channel's managers and the joiner only, a subscriber's copy of the channel
// (pushed or at sign-in) holds no member but themselves, while the owner
// keeps the whole list.
#include "im_test_link.h"

#include <set>
#include <tuple>

using namespace fenk;
using test::ProgramAnswer;

namespace {

class ChannelPrivacyTest : public test::ProgramRoutesTest {
protected:
    api::AuthResult signIn(const char* user, const char* password) {
        api::AuthApi auth(QStringLiteral("device-channel-privacy"));
        return test::await(auth.loginWith({user, password, {}, {}}), test::kProgramDeadline);
    }
    static QByteArray t(const api::AuthResult& who) { return who.imToken.toUtf8(); }
    // The user ids of the newest groupState pushed to link for the group.
    static std::set<std::string> lastMembersPushed(const test::ImTestLink& link, const std::string& groupID) {
        // Emptied again at each matching frame, so what remains is the newest list, not a union of
        // them all. It stays empty if no state for the group was pushed.
        std::set<std::string> out;
        for (const Json& f : link.frames) {
            // The object check comes first because value() throws on other kinds of JSON.
            if (!f.is_object() || f.value("type", std::string()) != "groupState") continue;
            if (f["group"].value("groupID", std::string()) != groupID) continue;
            out.clear();
            for (const Json& m : f["members"]) out.insert(m.value("userID", std::string()));
        }
        return out;
    }
    static int statesPushed(const test::ImTestLink& link, const std::string& groupID) {
        int n = 0;
        // The condition counts as 0 or 1, so n grows by one for each state of this group.
        for (const Json& f : link.frames)
            n += f.is_object() && f.value("type", std::string()) == "groupState" &&
                 f["group"].value("groupID", std::string()) == groupID;
        return n;
    }
};

// Alice owns the channel, bob subscribes first and carol second. Carol's join is the event under
// test: alice and carol must hear of it and bob must not.
TEST_F(ChannelPrivacyTest, SubscribersSeeNoMemberListAndHearNoJoins) {
    const api::AuthResult alice = signIn("alice", "alice-demo-1"), bob = signIn("bob", "bob-demo-2"),
                          carol = signIn("carol", "carol-demo-3");
    const ProgramAnswer made = call("POST", "/biz/channels", t(alice),
                                    {{"name", "Quiet"}, {"faceURL", ""}, {"intro", ""}, {"username", "quiet_news"},
                                     {"public", true}});
    ASSERT_EQ(made.status, 200) << made.body.dump();
    // The pushed and synced groups are matched by this id, so states of other groups are ignored.
    const std::string id = made.body.value("id", "");
    const QString c = "/biz/channels/" + QString::fromStdString(id);

    // The links are opened before anyone subscribes, so that the pushes for both joins land in
    // their frames.
    test::ImTestLink aliceLink(backend.port(), alice), bobLink(backend.port(), bob), carolLink(backend.port(), carol);
    ASSERT_EQ(call("POST", c + "/subscribe", t(bob)).status, 200);
    // Bob's own join has to arrive before his count is taken, otherwise it could turn up later and
    // look like a notice of carol's.
    ASSERT_TRUE(test::waitUntil([&] { return statesPushed(bobLink, id) > 0; }, test::kProgramDeadline));
    const int bobHeard = statesPushed(bobLink, id);
    ASSERT_EQ(call("POST", c + "/subscribe", t(carol)).status, 200);
    // Waits for carol's id, not for any push, since alice may already have a state from bob's
    // join.
    ASSERT_TRUE(test::waitUntil([&] { return lastMembersPushed(aliceLink, id).count("u1003") > 0; },
                                test::kProgramDeadline))
        << "the owner hears of the join";
    // Together with the wait above, this makes sure both expected pushes of carol's join are in
    // before bob's side is checked.
    ASSERT_TRUE(test::waitUntil([&] { return statesPushed(carolLink, id) > 0; }, test::kProgramDeadline));

    EXPECT_EQ(lastMembersPushed(aliceLink, id), (std::set<std::string>{"u1001", "u1002", "u1003"}));
    EXPECT_EQ(lastMembersPushed(carolLink, id), (std::set<std::string>{"u1003"})) << "the joiner sees only itself";
    // Bob's newest list dates from his own join and names only him.
    EXPECT_EQ(lastMembersPushed(bobLink, id), (std::set<std::string>{"u1002"}));
    // Equal counts mean that nothing about the channel reached him after the baseline, not even a
    // state with the members left out.
    EXPECT_EQ(statesPushed(bobLink, id), bobHeard) << "no notice of another subscriber's join";

    // At sign-in a subscriber's copy of the channel lists only itself; the owner's all.
    for (const auto& [who, link, expected] :
         {std::tuple{&bob, &bobLink, std::set<std::string>{"u1002"}},
          std::tuple{&alice, &aliceLink, std::set<std::string>{"u1001", "u1002", "u1003"}}}) {
        // Asks for a full sync over the open link, which gives the copy a client gets at sign-in.
        const Json synced = link->request({{"type", "sync"}}, 50);
        std::set<std::string> members;
        for (const Json& g : synced["data"]["groups"])
            if (g["group"].value("groupID", std::string()) == id)
                for (const Json& m : g["members"]) members.insert(m.value("userID", std::string()));
        // If the channel were missing from the sync, the set would be empty and fail here, so this
        // also proves that the channel is listed.
        EXPECT_EQ(members, expected) << who->userID.toStdString();
        if (who == &bob) {
            for (const Json& g : synced["data"]["groups"])
                if (g["group"].value("groupID", std::string()) == id) {
                    // The owner and two subscribers make 3, although bob's member list holds one
                    // entry. The number must therefore not be derived from the shortened list; a
                    // missing field reads as 0 and fails.
                    EXPECT_EQ(g["group"].value("memberCount", 0), 3) << "the count stays";
                }
        }
    }
}

}  // namespace
