// Every listener code of the core, mapped to the client's event call, and the
// codes each listener drops.
#include "desktop/imchannel/listener_events.h"

#include <gtest/gtest.h>

namespace fenk::imchannel {
namespace {

using K = ListenerKind;

// One row of the table. Where delivered is false, type and arguments stay empty and are not
// compared, because the test moves on as soon as it has checked that no event came back.
struct Case {
    K kind;
    int code;
    std::string data;
    bool delivered;
    std::string type;  // expected "type"
    Value arguments;   // expected whole argument map (when delivered)
};

// Arguments of an event without a payload: the map then has no "data" key. Code 0 of Conn is given
// the data "x" and still expects this form, so the core's text is dropped there.
Value args(const std::string& type) {
    return Value::map({{"type", type}});
}
// The payload keeps the kind of value it is given. Most rows pass the core's JSON text on as a
// text, while the sync rows expect a bool and the progress and unread rows an integer.
Value args(const std::string& type, Value data) {
    return Value::map({{"type", type}, {"data", std::move(data)}});
}
// The "adv-7" here has to equal the listener id that EveryCodeOfEveryListener passes to
// translateListenerEvent. The key depends on the code: "message", "msgReceiptList" or
// "messageRevoked".
Value msg(const char* key, const std::string& text) {
    return Value::map({{"id", "adv-7"}, {key, text}});
}

// Rows with a converted payload, a key of their own or a dropped code are written out; the friend
// and group codes, which only pass their text on, are appended by the two loops below.
std::vector<Case> cases() {
    const std::string j = R"({"k":1})";
    // The odd inputs fix the fallbacks. For a failed connection, empty data gives errCode 0 and
    // errMsg "", 7.9 is cut to 7 and the number 12 becomes the text "12". A "reinstalled" that is
    // the text "true" counts as false, as does data that is not JSON. An unread count must be a
    // number as a whole: "17x" gives 0, not 17.
    std::vector<Case> c = {
        // Connection.
        {K::Conn, 0, "x", true, "onConnecting", args("onConnecting")},
        {K::Conn, 1, "", true, "onConnectSuccess", args("onConnectSuccess")},
        {K::Conn, 2, R"({"errCode":1001,"errMsg":"down"})", true, "onConnectFailed",
         Value::map({{"type", "onConnectFailed"}, {"errCode", int64_t(1001)}, {"errMsg", "down"}})},
        {K::Conn, 2, "", true, "onConnectFailed",
         Value::map({{"type", "onConnectFailed"}, {"errCode", int64_t(0)}, {"errMsg", ""}})},
        {K::Conn, 2, R"({"errCode":7.9,"errMsg":12})", true, "onConnectFailed",
         Value::map({{"type", "onConnectFailed"}, {"errCode", int64_t(7)}, {"errMsg", "12"}})},
        {K::Conn, 3, "", true, "onKickedOffline", args("onKickedOffline")},
        {K::Conn, 4, "", true, "onUserTokenExpired", args("onUserTokenExpired")},
        {K::Conn, 57, "bad token", true, "onUserTokenInvalid",
         args("onUserTokenInvalid", "bad token")},
        // User.
        {K::User, 43, j, true, "onSelfInfoUpdated", args("onSelfInfoUpdated", j)},
        {K::User, 44, j, true, "onUserStatusChanged", args("onUserStatusChanged", j)},
        // Conversation.
        {K::Conversation, 25, R"({"reinstalled":true})", true, "onSyncServerStart",
         args("onSyncServerStart", true)},
        {K::Conversation, 25, R"({"reinstalled":"true"})", true, "onSyncServerStart",
         args("onSyncServerStart", false)},
        {K::Conversation, 25, "", true, "onSyncServerStart", args("onSyncServerStart", false)},
        {K::Conversation, 26, R"({"reinstalled":true})", true, "onSyncServerFinish",
         args("onSyncServerFinish", true)},
        {K::Conversation, 27, R"({"progress":42.7})", true, "onSyncServerProgress",
         args("onSyncServerProgress", int64_t(42))},
        {K::Conversation, 27, "[1]", true, "onSyncServerProgress",
         args("onSyncServerProgress", int64_t(0))},
        {K::Conversation, 28, "not json", true, "onSyncServerFailed",
         args("onSyncServerFailed", false)},
        {K::Conversation, 29, "[]", true, "onNewConversation", args("onNewConversation", "[]")},
        {K::Conversation, 30, j, true, "onConversationChanged", args("onConversationChanged", j)},
        {K::Conversation, 31, "17", true, "onTotalUnreadMessageCountChanged",
         args("onTotalUnreadMessageCountChanged", int64_t(17))},
        {K::Conversation, 31, "17x", true, "onTotalUnreadMessageCountChanged",
         args("onTotalUnreadMessageCountChanged", int64_t(0))},
        {K::Conversation, 55, j, true, "onConversationUserInputStatusChanged",
         args("onConversationUserInputStatusChanged", j)},
        // Advanced messages: the listener id rides along.
        {K::AdvancedMsg, 32, j, true, "onRecvNewMessage",
         args("onRecvNewMessage", msg("message", j))},
        {K::AdvancedMsg, 33, "[]", true, "onRecvC2CReadReceipt",
         args("onRecvC2CReadReceipt", msg("msgReceiptList", "[]"))},
        {K::AdvancedMsg, 35, j, true, "onNewRecvMessageRevoked",
         args("onNewRecvMessageRevoked", msg("messageRevoked", j))},
        {K::AdvancedMsg, 39, j, true, "onRecvOfflineNewMessage",
         args("onRecvOfflineNewMessage", msg("message", j))},
        {K::AdvancedMsg, 40, j, true, "onMsgDeleted", args("onMsgDeleted", msg("message", j))},
        {K::AdvancedMsg, 56, j, true, "onRecvOnlineOnlyMessage",
         args("onRecvOnlineOnlyMessage", msg("message", j))},
        // Custom business.
        {K::CustomBusiness, 45, "{\"key\":\"x\"}", true, "onRecvCustomBusinessMessage",
         args("onRecvCustomBusinessMessage", "{\"key\":\"x\"}")},
        // Dropped: codes of other listeners and unknown ones.
        {K::Conn, 5, "", false, "", {}},
        {K::Conn, 56, "", false, "", {}},
        {K::User, 45, "", false, "", {}},
        {K::Friend, 25, "", false, "", {}},
        {K::Group, 16, "", false, "", {}},
        {K::Conversation, 32, "", false, "", {}},
        {K::AdvancedMsg, 34, "", false, "", {}},
        {K::AdvancedMsg, 36, "", false, "", {}},
        {K::CustomBusiness, 44, "", false, "", {}},
        {K::CustomBusiness, -1, "", false, "", {}},
    };
    // The position in this array is the mapping: the name at index i belongs to code 16 + i, so
    // names must not be reordered or inserted in the middle.
    const char* friends[] = {"onFriendApplicationAdded",
                             "onFriendApplicationDeleted",
                             "onFriendApplicationAccepted",
                             "onFriendApplicationRejected",
                             "onFriendAdded",
                             "onFriendDeleted",
                             "onFriendInfoChanged",
                             "onBlackAdded",
                             "onBlackDeleted"};
    // Covers codes 16 to 24: i = 0 is onFriendApplicationAdded and i = 8 is onBlackDeleted. Code
    // 25 of Friend, just past the end, is among the dropped rows above.
    for (int i = 0; i < 9; ++i)
        c.push_back({K::Friend, 16 + i, j, true, friends[i], args(friends[i], j)});
    const char* groups[] = {
        "onJoinedGroupAdded",         "onJoinedGroupDeleted",      "onGroupMemberAdded",
        "onGroupMemberDeleted",       "onGroupApplicationAdded",   "onGroupApplicationDeleted",
        "onGroupInfoChanged",         "onGroupDismissed",          "onGroupMemberInfoChanged",
        "onGroupApplicationAccepted", "onGroupApplicationRejected"};
    // Covers codes 5 to 15, so i = 10 gives onGroupApplicationRejected. The neighbours are tested
    // as dropped: 16 for Group, and 5 for Conn, whose own codes stop at 4 before 57.
    for (int i = 0; i < 11; ++i)
        c.push_back({K::Group, 5 + i, j, true, groups[i], args(groups[i], j)});
    return c;
}

TEST(ListenerEvents, EveryCodeOfEveryListener) {
    for (const auto& c : cases()) {
        const std::string what = std::string(eventCallName(c.kind)) + " code " +
                                 std::to_string(c.code) + " data '" + c.data + "'";
        // The listener id is passed for every kind, but only the AdvancedMsg rows expect it back.
        // If it leaked into another kind's event, the comparison of the whole map would fail.
        const auto event = translateListenerEvent(c.kind, c.code, c.data, "adv-7");
        // Once this holds, an empty event can only be an expected drop, which is what makes the
        // plain continue below correct.
        ASSERT_EQ(event.has_value(), c.delivered) << what;
        if (!event) continue;
        // The call name depends on the listener kind alone; the code decides only the type.
        EXPECT_EQ(event->callName, eventCallName(c.kind)) << what;
        EXPECT_EQ(event->type, c.type) << what;
        // Compares the whole map, so an extra key fails the row just as a missing or wrong one
        // does.
        EXPECT_EQ(event->arguments(), c.arguments)
            << what << ": " << event->arguments().debugString();
    }
}

// Absent and wrong are treated differently: an empty text gives errCode 0, but an errCode that is
// there as a text or a bool throws. The "reinstalled" flag is the lenient exception, since a text
// there reads as false.
TEST(ListenerEvents, AMemberOfTheWrongKindStopsTheEvent) {
    struct Bad {
        K kind;
        int code;
        std::string data;
    };
    for (const auto& b : std::vector<Bad>{{K::Conn, 2, R"({"errCode":"1001"})"},
                                          {K::Conn, 2, R"({"errCode":true})"},
                                          {K::Conversation, 27, R"({"progress":"50"})"}}) {
        EXPECT_THROW(translateListenerEvent(b.kind, b.code, b.data, ""), ListenerEventError)
            << b.data;
    }
}

TEST(ListenerEvents, SendProgressCarriesTheMessageIdAndNoError) {
    // The message id is handed in as a Value and comes back under "clientMsgID". With the whole
    // map compared below, any further member in the data would fail the test.
    const auto event = sendProgressEvent(Value("c-1"), 40);
    EXPECT_EQ(event.callName, "msgSendProgressListener");
    EXPECT_EQ(
        event.arguments(),
        Value::map({{"type", "onProgress"},
                    {"data", Value::map({{"clientMsgID", "c-1"}, {"progress", int64_t(40)}})}}));
}

}  // namespace
}  // namespace fenk::imchannel
