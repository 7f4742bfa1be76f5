// The stand-in core behaves like a core: session, store, messages,
// conversations and the events that follow them.
#include <QDir>
#include <QFile>

#include <map>

#include "core_fixture.h"
#include "support/test_paths.h"

namespace fenk::test {
namespace {

using Events = std::vector<std::pair<std::string, int64_t>>;
using PerListener = std::map<std::string, std::vector<int64_t>>;

// Events of one listener keep their order; different listeners have none between them.
PerListener perListener(const Events& events) {
    // Groups the codes by listener in order of arrival: conn 0, conversation 25, conn 1 becomes
    // conn {0, 1} and conversation {25}. Comparing maps leaves out how the listeners interleave,
    // which no test may rely on.
    PerListener out;
    for (const auto& [listener, code] : events) out[listener].push_back(code);
    return out;
}

// Follows one login through its events, the login status, the user's own record, the store file on
// disk and the arguments the core recorded.
TEST_F(CoreTest, LoginOpensTheUsersOwnStoreAndReportsTheConnection) {
    login("alice");
    EXPECT_EQ(perListener(takeEvents()),
              (PerListener{{"conn", {0, 1}}, {"conversation", {25, 26}}}));
    EXPECT_EQ(native->bindings().get_login_status("sync-1"), 3);
    const Json self = ok([](OpenIMBindings& b, BaseCallback cb, const char* op, Arena&) {
        b.get_self_user_info(cb, op);
    });
    EXPECT_EQ(self["userID"], "alice");
    const Json state = stub.state();
    EXPECT_TRUE(QFile::exists(QString::fromStdString(state["storePath"].get<std::string>())));
    const auto calls = stub.calls("im_login");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["args"]["userID"], "alice");
    EXPECT_EQ(calls[0]["args"]["token"], "token");
}

TEST_F(CoreTest, UserIdNeverBecomesAPath) {
    // An id with separators and parent steps must not steer where the store file is created.
    login("../../evil/x");
    const QString path = QString::fromStdString(stub.state()["storePath"].get<std::string>());
    // absolutePath of a file is the folder it lies in, so this holds only when the store sits
    // directly in the data folder.
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(dir.path()).absolutePath())
        << path.toStdString();
    EXPECT_TRUE(QFile::exists(path));
}

// The same call is refused with two different codes: 10003 after init without a login, then 10002
// once the core is shut down. The missing init is thus reported ahead of the missing login.
TEST_F(CoreTest, CallsBeforeInitOrLoginFail) {
    Result r = run([](OpenIMBindings& b, BaseCallback cb, const char* op, Arena&) {
        b.get_all_conversation_list(cb, op);
    });
    EXPECT_EQ(r.coreError, 10003) << "initialised, not logged in";
    native->bindings().un_init_sdk("uninit");
    r = run([](OpenIMBindings& b, BaseCallback cb, const char* op, Arena&) {
        b.get_all_conversation_list(cb, op);
    });
    EXPECT_EQ(r.coreError, 10002) << "not initialised";
}

TEST_F(CoreTest, IncomingMessageRaisesNewMessageConversationAndUnreadTotal) {
    login("alice");
    // Drops the events of the login, so the comparison below sees only those of the two messages.
    takeEvents();
    const Json first = receiveText("bob", "hi");
    ASSERT_FALSE(first.contains("error")) << first.dump();
    receiveText("bob", "there");
    // The first message creates the conversation (29) and the second only changes it (30). Each is
    // followed by the new unread total (31) and raises one message event (32).
    EXPECT_EQ(perListener(takeEvents()),
              (PerListener{{"advancedMsg", {32, 32}}, {"conversation", {29, 31, 30, 31}}}));
    const Json total = ok([](OpenIMBindings& b, BaseCallback cb, const char* op, Arena&) {
        b.get_total_unread_msg_count(cb, op);
    });
    EXPECT_EQ(total, 2);
    const Json list = ok([](OpenIMBindings& b, BaseCallback cb, const char* op, Arena&) {
        b.get_all_conversation_list(cb, op);
    });
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["conversationID"], "si_alice_bob");
    EXPECT_EQ(list[0]["unreadCount"], 2);
    // latestMsg is JSON kept as a string inside the JSON, so it has to be parsed a second time.
    EXPECT_EQ(Json::parse(list[0]["latestMsg"].get<std::string>())["textElem"]["content"], "there");

    ok([](OpenIMBindings& b, BaseCallback cb, const char* op, Arena&) {
        b.mark_conversation_message_as_read(cb, op, "si_alice_bob");
    });
    // Drained rather than taken, because the check needs the event's data, which takeEvents leaves
    // out. Marking as read must end with a total of "0".
    drain();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().listener, "conversation");
    EXPECT_EQ(events.back().code, 31);
    EXPECT_EQ(events.back().data, "0");
}

TEST_F(CoreTest, SentMessagesGetSeqStatusAndLandInTheConversation) {
    login("alice");
    takeEvents();
    const Json a = sendText("one", "bob", "");
    const Json b = sendText("two", "bob", "");
    EXPECT_EQ(a["status"], 2);
    EXPECT_EQ(a["sendID"], "alice");
    EXPECT_EQ(a["recvID"], "bob");
    // Numbering starts at 1 and rises by one within the conversation.
    EXPECT_EQ(a["seq"], 1);
    EXPECT_EQ(b["seq"], 2);
    // Both events come from one listener, so their exact order can be compared. No 31 appears, as
    // the unread total does not move.
    EXPECT_EQ(takeEvents(), (Events{{"conversation", 29}, {"conversation", 30}}))
        << "own messages count no unread";

    struct Refusal {
        const char* name;
        std::string user, group;
        int64_t code;
    };
    // Has to come before the loop, since the second refusal depends on mallory being on the black
    // list.
    ok([](OpenIMBindings& bd, BaseCallback cb, const char* op, Arena&) {
        bd.add_black(cb, op, "mallory", "");
    });
    for (const auto& c : std::vector<Refusal>{{"not in the group", "", "g1", 10005},
                                              {"blacklisted", "mallory", "", 10005},
                                              {"no receiver", "", "", 10001}}) {
        Result r;
        // The refusal comes back through r; the send itself does not count as a test failure.
        sendText("x", c.user, c.group, &r);
        EXPECT_EQ(r.coreError, c.code) << c.name;
    }
}

// Reads five messages in pages of two, each page starting from the oldest message of the one
// before.
TEST_F(CoreTest, HistoryPagesGoBackFromTheNewest) {
    login("alice");
    std::vector<std::string> ids;
    for (int i = 1; i <= 5; ++i)
        ids.push_back(receiveText("bob", "m" + std::to_string(i))["clientMsgID"]);
    // An empty start means from the newest; otherwise the page holds the messages before start,
    // without start itself.
    auto page = [&](const std::string& start) {
        return ok([&](OpenIMBindings& b, BaseCallback cb, const char* op, Arena& a) {
            const Json req = {{"conversationID", "si_alice_bob"},
                              {"startClientMsgID", start},
                              {"count", 2},
                              {"viewType", 0}};
            b.get_advanced_history_message_list(cb, op, a.str(req.dump()));
        });
    };
    auto texts = [](const Json& p) {
        std::vector<std::string> out;
        for (const auto& m : p["messageList"]) out.push_back(m["textElem"]["content"]);
        return out;
    };
    const Json p1 = page("");
    EXPECT_EQ(texts(p1), (std::vector<std::string>{"m4", "m5"}));
    EXPECT_FALSE(p1["isEnd"].get<bool>());
    // A page lists its messages oldest first, so element 0 marks where the next page continues: m4
    // leads to m2 and m3, then m2 leads to m1.
    const Json p2 = page(p1["messageList"][0]["clientMsgID"]);
    EXPECT_EQ(texts(p2), (std::vector<std::string>{"m2", "m3"}));
    const Json p3 = page(p2["messageList"][0]["clientMsgID"]);
    EXPECT_EQ(texts(p3), (std::vector<std::string>{"m1"}));
    // Only one message was left for a page of two, so this page reports the end and the lowest
    // seq, that of m1.
    EXPECT_TRUE(p3["isEnd"].get<bool>());
    EXPECT_EQ(p3["lastMinSeq"], 1);
}

// Changes one conversation by draft and another by pin, then logs out and in again to show that
// both come back from the store.
TEST_F(CoreTest, DraftsPinsAndMessagesSurviveLoggingInAgain) {
    login("alice");
    receiveText("bob", "hello");
    receiveText("carol", "later");
    ok([](OpenIMBindings& b, BaseCallback cb, const char* op, Arena&) {
        b.set_conversation_draft(cb, op, "si_alice_bob", "unsent words");
    });
    ok([](OpenIMBindings& b, BaseCallback cb, const char* op, Arena&) {
        b.set_conversation(cb, op, "si_alice_carol", "{\"isPinned\":true}");
    });
    ok([](OpenIMBindings& b, BaseCallback cb, const char* op, Arena&) { b.im_logout(cb, op); });
    // The same user in the same data folder gets the same store again.
    login("alice");
    const Json list = ok([](OpenIMBindings& b, BaseCallback cb, const char* op, Arena&) {
        b.get_all_conversation_list(cb, op);
    });
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["conversationID"], "si_alice_carol") << "pinned first";
    EXPECT_EQ(list[1]["draftText"], "unsent words");
    // Unread counts are stored too: carol's one message is still unread after the new login.
    EXPECT_EQ(list[0]["unreadCount"], 1);
}

TEST_F(CoreTest, FriendApplicationAcceptedMakesAFriend) {
    login("alice");
    // seed returns an empty text on success and an error text otherwise. It supplies both dan's
    // user record, from which the friend's nickname comes, and an application that is still open.
    ASSERT_EQ(stub.seed({{"users", {{{"userID", "dan"}, {"nickname", "Dan"}}}},
                         {"friendRequests",
                          {{{"fromUserID", "dan"}, {"toUserID", "alice"}, {"handleResult", 0}}}}}),
              "");
    // Empties the log of anything raised by the login or the seeding.
    takeEvents();
    ok([](OpenIMBindings& b, BaseCallback cb, const char* op, Arena&) {
        // Here toUserID names the applicant, although in the seeded request dan is fromUserID.
        b.accept_friend_application(cb, op, "{\"toUserID\":\"dan\",\"operationID\":\"1\"}");
    });
    EXPECT_EQ(takeEvents(), (Events{{"friend", 18}, {"friend", 20}}));
    const Json friends = ok([](OpenIMBindings& b, BaseCallback cb, const char* op, Arena&) {
        b.get_friend_list_page(cb, op, 0, 10, 0);
    });
    ASSERT_EQ(friends.size(), 1u);
    EXPECT_EQ(friends[0]["nickname"], "Dan");
    const Json check = ok([](OpenIMBindings& b, BaseCallback cb, const char* op, Arena&) {
        b.check_friend(cb, op, "[\"dan\",\"erin\"]");
    });
    // The answer keeps the order of the question and includes users who are not friends, with
    // result 0.
    EXPECT_EQ(check, Json::parse(R"([{"userID":"dan","result":1},{"userID":"erin","result":0}])"));
    // Uses run because this call must fail; ok would record the refusal as a test failure.
    const Result again = run([](OpenIMBindings& b, BaseCallback cb, const char* op, Arena&) {
        b.accept_friend_application(cb, op, "{\"toUserID\":\"dan\"}");
    });
    EXPECT_EQ(again.coreError, 10004) << "an answered application cannot be answered again";
}

// The creator becomes the owner: alice may send and dismiss the group, but may not quit it.
TEST_F(CoreTest, GroupLifecycleFollowsRoles) {
    login("alice");
    const Json group = ok([](OpenIMBindings& b, BaseCallback cb, const char* op, Arena& a) {
        const Json req = {{"groupInfo", {{"groupName", "Team"}}},
                          {"memberUserIDs", {"bob", "carol"}},
                          {"adminUserIDs", Json::array()}};
        b.create_group(cb, op, a.str(req.dump()));
    });
    const std::string id = group["groupID"];
    const Json members = ok([&](OpenIMBindings& b, BaseCallback cb, const char* op, Arena& a) {
        b.get_group_member_list(cb, op, a.str(id), 0, 0, 10);
    });
    // The two invited members and the owner, who is not named in the request.
    EXPECT_EQ(members.size(), 3u);
    Result sent;
    sendText("hello team", "", id, &sent);
    EXPECT_TRUE(sent.value) << "members may send";
    const Result quit = run([&](OpenIMBindings& b, BaseCallback cb, const char* op, Arena& a) {
        b.quit_group(cb, op, a.str(id));
    });
    EXPECT_EQ(quit.coreError, 10005) << "the owner cannot quit";
    // Clears the events of creating the group and sending, so only those of the dismissal remain.
    takeEvents();
    ok([&](OpenIMBindings& b, BaseCallback cb, const char* op, Arena& a) {
        b.dismiss_group(cb, op, a.str(id));
    });
    EXPECT_EQ(takeEvents(), (Events{{"group", 12}, {"group", 6}}));
}

// Checks the library against the listed function names in both directions: the whole text must
// match what the core reports, and each name must resolve to a symbol.
TEST_F(CoreTest, TheLibraryExportsEveryFunctionOfTheRowsTable) {
    QFile file(test_paths::imCoreExports());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << test_paths::imCoreExports().toStdString();
    const QByteArray listed = file.readAll();
    // Compares the full text, so the order of the names and the line ends count as well.
    EXPECT_EQ(listed.toStdString(), stub.exports());
    int count = 0;
    for (const QByteArray& name : listed.split('\n')) {
        // A line end after the last name leaves an empty piece when split.
        if (name.isEmpty()) continue;
        ++count;
        EXPECT_NE(stub.symbol(name.constData()), nullptr) << name.toStdString();
    }
    // Guards against a list that is short or empty on both sides; it has to change whenever a
    // function is added or removed.
    EXPECT_EQ(count, 119);
}

// A peer writes the whole message record: fields of the wrong type must not
// stop marking the chat read (the badge would never clear) or listing it.
TEST_F(CoreTest, PeerFieldsOfTheWrongTypeNeitherBlockMarkingReadNorListing) {
    login("alice");
    // None of the four values is a boolean, so all are wrong for isRead; the last three are wrong
    // for the text fields too. One message is received for each.
    for (const Json& odd : {Json("no"), Json(1), Json::array({true}), Json::object({{"a", 1}})}) {
        const Json r = stub.receive({{"sendID", "bob"},
                                     {"contentType", 101},
                                     {"isRead", odd},
                                     {"senderNickname", odd},
                                     {"ex", odd},
                                     {"textElem", {{"content", odd}}}});
        ASSERT_FALSE(r.contains("error")) << r.dump();
    }
    // Returns -1 unless there is exactly one conversation with an unread count, so a broken
    // listing can match neither 4 nor 0.
    const auto unread = [&] {
        const Json list = ok([](OpenIMBindings& b, BaseCallback cb, const char* op, Arena&) {
            b.get_all_conversation_list(cb, op);
        });
        return list.is_array() && list.size() == 1 ? list[0].value("unreadCount", -1) : -1;
    };
    // All four messages were stored and count as unread, whatever the peer put in isRead.
    EXPECT_EQ(unread(), 4);
    ok([](OpenIMBindings& b, BaseCallback cb, const char* op, Arena&) {
        b.mark_conversation_message_as_read(cb, op, "si_alice_bob");
    });
    drain();
    EXPECT_EQ(unread(), 0);
    // The conversation's own count and the total over all conversations are separate answers, and
    // both must reach 0.
    const Json total = ok([](OpenIMBindings& b, BaseCallback cb, const char* op, Arena&) {
        b.get_total_unread_msg_count(cb, op);
    });
    EXPECT_EQ(total, 0);
}

}  // namespace
}  // namespace fenk::test
