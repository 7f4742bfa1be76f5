// The client's records read the core's JSON leniently and keep what they do
// not know, so a record written back is the object the core gave.
#include "imsdk/im_types.h"

#include <gtest/gtest.h>

namespace fenk::imsdk {
namespace {

TEST(ImRecords, KnownMembersReadLenientlyUnknownOnesSurvive) {
    // Each member stands for one reading rule. The seq is 2^53 + 1, which a double cannot hold:
    // read through one, it would end in 992 instead of 993.
    const std::string text =
        R"({"clientMsgID":"c1","sendTime":1700000000123,"sessionType":"1","contentType":101.0,)"
        R"("seq":9007199254740993,"isRead":1,"status":null,"ex":{"burn":5},)"
        R"("textElem":{"content":"hi"},"futureField":{"a":[1,2]},"senderNickname":7})";
    const auto m = recordFromText<ImMessage>(text);
    EXPECT_EQ(m.clientMsgID(), "c1");
    EXPECT_EQ(m.sendTime(), 1700000000123);
    EXPECT_EQ(m.sessionType(), 0) << "a text where a number belongs takes the fallback";
    EXPECT_EQ(m.contentType(), 101);
    EXPECT_EQ(m.seq(), 9007199254740993) << "64-bit values stay exact";
    EXPECT_TRUE(m.isRead());
    EXPECT_EQ(m.status(), 0);
    EXPECT_EQ(m.ex(), R"({"burn":5})") << "non-text members read as their JSON text";
    EXPECT_EQ(m.senderNickname(), "7");
    EXPECT_EQ(m.textElem().value("content", ""), "hi");
    EXPECT_TRUE(m.pictureElem().empty());
    // The texts are compared, so the order of members counts too. Reading does not alter what is
    // stored, even where a getter converted the value, as for contentType and senderNickname.
    EXPECT_EQ(m.dump(), Json::parse(text).dump()) << "written back unchanged, order kept";
}

// An empty text is an error where one record is expected but simply no records where a list is.
// Text that is not JSON throws for a list as well.
TEST(ImRecords, ResultTextsThatAreNotRecords) {
    EXPECT_THROW(recordFromText<ImMessage>(""), std::invalid_argument);
    EXPECT_THROW(recordFromText<ImMessage>("[1]"), std::invalid_argument);
    EXPECT_TRUE(recordsFromText<ImConversation>("").empty());
    EXPECT_TRUE(recordsFromText<ImConversation>("null").empty());
    EXPECT_THROW(recordsFromText<ImConversation>("{oops"), std::invalid_argument);
    // The 3 is skipped, but {} is an object and stays as a record without members, which makes
    // two.
    const auto list = recordsFromText<ImConversation>(R"([{"conversationID":"si_a_b"},3,{}])");
    ASSERT_EQ(list.size(), 2u) << "elements that are not objects are skipped";
    EXPECT_EQ(list[0].conversationID(), "si_a_b");
}

TEST(ImRecords, ConversationLatestMessageFromTextOrObject) {
    // The inner message is JSON inside a JSON text, hence the escaped quotes; latestMsg() has to
    // parse it a second time.
    const ImConversation text(Json::parse(
        R"({"latestMsg":"{\"clientMsgID\":\"m9\",\"contentType\":101}","isPinned":true,"unreadCount":3})"));
    EXPECT_EQ(text.latestMsg().clientMsgID(), "m9");
    EXPECT_TRUE(text.isPinned());
    EXPECT_EQ(text.unreadCount(), 3);
    const ImConversation object(Json::parse(R"({"latestMsg":{"clientMsgID":"m8"}})"));
    EXPECT_EQ(object.latestMsg().clientMsgID(), "m8");
    // A text that cannot be parsed gives an empty message and does not throw.
    EXPECT_TRUE(ImConversation(Json::parse(R"({"latestMsg":"garbage"})")).latestMsg().isEmpty());
}

TEST(ImRecords, GroupMemberRoles) {
    const ImGroupMember owner(Json::parse(R"({"roleLevel":100,"userID":"u1"})"));
    const ImGroupMember admin(Json::parse(R"({"roleLevel":60})"));
    EXPECT_TRUE(owner.isOwner());
    // The roles exclude each other: level 100 is owner and not admin as well, so code that means
    // either has to ask for both.
    EXPECT_FALSE(owner.isAdmin());
    EXPECT_TRUE(admin.isAdmin());
    EXPECT_EQ(ImGroup(Json::parse(R"({"memberCount":"x"})")).memberCount(), 0);
}

}  // namespace
}  // namespace fenk::imsdk
