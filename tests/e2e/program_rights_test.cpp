// The fenk-backend program refuses group and friend operations as a real IM
// server does: not owner, not admin, not member, unknown group or user,
// blacklisted, muted.
#include "backend_program/backend_process.h"
#include "core_peer.h"
#include "ws_client.h"

namespace fenk::test {
namespace {

using Json = nlohmann::ordered_json;

// A message goes to a user or to a group: an empty group gives sessionType 1, anything else 3, so
// callers leave the other target empty. The static counter makes each clientMsgID new across the
// whole run. The one table row that uses it gets r-1 while the table is built, and the sends after
// the loop get r-2 to r-5.
Json textTo(const std::string& from, const std::string& to, const std::string& group) {
    static int n = 0;
    return {{"clientMsgID", "r-" + std::to_string(++n)}, {"sendID", from}, {"recvID", to},
            {"groupID", group}, {"sessionType", group.empty() ? 1 : 3}, {"contentType", 101},
            {"textElem", {{"content", "hi"}}}};
}

TEST(ProgramRights, GroupAndFriendOperationsAreRefusedWithTheReason) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folder is declared before the program that works in it, so it is removed only after the
    // program object is gone.
    BackendProcess program(dir.path());
    const QString origin = program.origin();
    // The demo seed: alice owns g2001 (alice, bob, carol) and g2002 (alice, bob).
    WsClient a(origin), b(origin), c(origin);
    ASSERT_EQ(a.login("u1001", signIn(origin, "alice", "alice-demo-1"))["errCode"], 0);
    ASSERT_EQ(b.login("u1002", signIn(origin, "bob", "bob-demo-2"))["errCode"], 0);
    ASSERT_EQ(c.login("u1003", signIn(origin, "carol", "carol-demo-3"))["errCode"], 0);
    int id = 100;
    // The frame is taken by value, so writing the id changes a copy and the const table rows can
    // be passed in. All three clients draw from one counter, and the first id used is 101.
    auto ask = [&](WsClient& who, Json frame) {
        frame["id"] = ++id;
        return who.exchange(frame);
    };
    // Bob blacklists alice before the table runs; both rows that expect 1506 depend on it.
    ASSERT_EQ(ask(b, {{"type", "black"}, {"userID", "u1001"}, {"add", true}})["errCode"], 0);

    // Rows run in order against one live program and count on each earlier operation having been
    // refused: if bob's dismissal went through, g2001 would be missing for the rows after it.
    // Carol belongs to g2001 but not to g2002, which is why the outsider rows use g2002. One
    // operation can fail in different ways: groupTransfer gives 1505 when bob, a plain member,
    // asks, and 1503 when alice, the owner, names carol for g2002.
    const struct {
        const char* what;
        WsClient* client;
        Json frame;
        int code;
    } rows[] = {
        {"a member kicks", &b, {{"type", "groupKick"}, {"groupID", "g2001"}, {"userIDs", {"u1003"}}}, 1505},
        {"a member dismisses", &b, {{"type", "groupDismiss"}, {"groupID", "g2001"}}, 1505},
        {"a member mutes the group", &b, {{"type", "groupMute"}, {"groupID", "g2001"}, {"mute", true}}, 1505},
        {"a member edits the group", &b, {{"type", "groupSetInfo"}, {"groupID", "g2001"}, {"info", {{"groupName", "x"}}}}, 1505},
        {"a member hands the group on", &b, {{"type", "groupTransfer"}, {"groupID", "g2001"}, {"userID", "u1002"}}, 1505},
        {"a member answers an application", &b, {{"type", "groupAnswer"}, {"groupID", "g2001"}, {"userID", "u1003"}, {"accept", true}}, 1505},
        {"a member makes an admin", &b, {{"type", "groupSetMember"}, {"groupID", "g2001"}, {"userID", "u1003"}, {"info", {{"roleLevel", 60}}}}, 1505},
        {"the owner quits", &a, {{"type", "groupQuit"}, {"groupID", "g2001"}}, 1505},
        {"the owner kicks themself", &a, {{"type", "groupKick"}, {"groupID", "g2001"}, {"userIDs", {"u1001"}}}, 1505},
        {"an outsider invites", &c, {{"type", "groupInvite"}, {"groupID", "g2002"}, {"userIDs", {"u1003"}}}, 1503},
        {"an outsider edits", &c, {{"type", "groupSetInfo"}, {"groupID", "g2002"}, {"info", Json::object()}}, 1503},
        {"an outsider quits", &c, {{"type", "groupQuit"}, {"groupID", "g2002"}}, 1503},
        {"handing the group to an outsider", &a, {{"type", "groupTransfer"}, {"groupID", "g2002"}, {"userID", "u1003"}}, 1503},
        {"kicking an outsider", &a, {{"type", "groupKick"}, {"groupID", "g2002"}, {"userIDs", {"u1003"}}}, 1503},
        {"an unknown group", &a, {{"type", "groupInvite"}, {"groupID", "g9999"}, {"userIDs", {"u1003"}}}, 1504},
        {"joining an unknown group", &c, {{"type", "groupJoin"}, {"groupID", "g9999"}}, 1504},
        {"inviting an unknown user", &a, {{"type", "groupInvite"}, {"groupID", "g2002"}, {"userIDs", {"u9999"}}}, 1504},
        {"creating with an unknown user", &a, {{"type", "groupCreate"}, {"group", {{"groupName", "x"}}}, {"memberIDs", {"u9999"}}}, 1504},
        {"a request to an unknown user", &a, {{"type", "friendRequest"}, {"toUserID", "u9999"}}, 1504},
        {"answering a request never made", &c, {{"type", "friendAnswer"}, {"fromUserID", "u1002"}, {"accept", true}}, 1504},
        {"deleting a stranger", &a, {{"type", "friendDelete"}, {"userID", "u9999"}}, 1504},
        {"a request to one who blacklisted you", &a, {{"type", "friendRequest"}, {"toUserID", "u1002"}}, 1506},
        {"a message to one who blacklisted you", &a, {{"type", "send"}, {"message", textTo("u1001", "u1002", "")}}, 1506},
        {"typing where you are not", &c, {{"type", "typing"}, {"conversationID", "sg_g2002"}, {"focus", true}}, 1503},
        {"deleting where you are not", &c, {{"type", "deleteMessages"}, {"conversationID", "sg_g2002"}, {"clientMsgIDs", {"x"}}}, 1503},
    };
    // The checks inside are EXPECTs, so one wrong row is reported by its label and the remaining
    // rows still run.
    for (const auto& row : rows) {
        const Json answer = ask(*row.client, row.frame);
        EXPECT_EQ(answer["errCode"], row.code) << row.what << ": " << answer.dump();
        // A refusal must also carry a text; a missing errMsg reads as empty and fails here too.
        EXPECT_FALSE(answer.value("errMsg", "").empty()) << row.what;
    }

    // A muted group: only the owner and admins speak; a muted member not at all.
    ASSERT_EQ(ask(a, {{"type", "groupMute"}, {"groupID", "g2001"}, {"mute", true}})["errCode"], 0);
    EXPECT_EQ(ask(b, {{"type", "send"}, {"message", textTo("u1002", "", "g2001")}})["errCode"], 1507);
    EXPECT_EQ(ask(a, {{"type", "send"}, {"message", textTo("u1001", "", "g2001")}})["errCode"], 0);
    // The group mute has to be lifted first, or carol's refusal below could come from it and bob's
    // last send would be refused as well.
    ASSERT_EQ(ask(a, {{"type", "groupMute"}, {"groupID", "g2001"}, {"mute", false}})["errCode"], 0);
    ASSERT_EQ(ask(a, {{"type", "groupMuteMember"}, {"groupID", "g2001"}, {"userID", "u1003"},
                      {"seconds", 600}})["errCode"], 0);
    EXPECT_EQ(ask(c, {{"type", "send"}, {"message", textTo("u1003", "", "g2001")}})["errCode"], 1507);
    // Bob's message passes while carol is still muted, so her mute binds her alone and the group
    // mute is really gone.
    EXPECT_EQ(ask(b, {{"type", "send"}, {"message", textTo("u1002", "", "g2001")}})["errCode"], 0);
    // After all the refusals the program must still be up, not merely have answered them.
    EXPECT_TRUE(program.running());
}

}  // namespace
}  // namespace fenk::test
