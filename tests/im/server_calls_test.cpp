// The IM server's own calls (read state, clearing a conversation) against the
// local back end's IM service, with the account signed in through the account
// interface so the IM token is one the back end issued.
#include "api/auth_api.h"
#include "backend/accounts/account_service.h"
#include "backend/messaging/im_service.h"
#include "im_fixture.h"

#include <QRegularExpression>

namespace fenk::test {
namespace {

class ImServerTest : public ImTest {
protected:
    void SetUp() override {
        ImTest::SetUp();
        accounts.install(backend.server.routes());
        imServer.install(backend.server.routes());
        accounts.addAccount("alice", "alice", api::md5Hex("pw"));
        // alice read all she sent to bob; carol wrote to alice, unread there;
        // bob and carol talk without her; group g1 has no message yet.
        imServer.load({{"groups", {{{"groupID", "g1"}, {"members", {"alice", "bob"}}}}},
                       {"conversations",
                        {{{"from", "alice"}, {"to", "bob"}, {"messages", {1, 2, 3}}},
                         {{"from", "carol"}, {"to", "alice"}, {"messages", {1, 2}}},
                         {{"from", "bob"}, {"to", "carol"}, {"messages", {1}}}}}});
    }

    // alice signed in as the sign-in page does it, logged in to the core.
    Im& signedInAlice() {
        Im& im = bootWith({});
        api::AuthApi auth("device-test");
        const api::AuthResult result = await(auth.loginWith({.identifier = "alice", .password = "pw"}));
        await(im.signIn(result, "alice"));
        settle();
        EXPECT_TRUE(im.ready.get());
        return im;
    }

    QList<backend::HttpRequest> requestsTo(const QByteArray& path) const {
        QList<backend::HttpRequest> out;
        for (const auto& r : backend.server.requests())
            if (r.rawPath == path) out.append(r);
        return out;
    }

    static std::string failureOf(QCoro::Task<> task) {
        try {
            await(std::move(task));
        } catch (const std::exception& e) {
            return e.what();
        }
        return "no failure";
    }

    backend::AccountService accounts;
    backend::ImService imServer{accounts};
};

constexpr const char* kReadState = "/im-api/msg/get_conversations_has_read_and_max_seq";
constexpr const char* kClear = "/im-api/msg/clear_conversation_msg";

// An operation id: the prefix, then microseconds since the epoch.
bool isOperationID(const QByteArray& value, const QString& prefix) {
    return QRegularExpression("^" + prefix + "\\d{16}$").match(QString::fromLatin1(value)).hasMatch();
}

TEST_F(ImServerTest, ReadElsewhereMarksOnlyConversationsTheServerSaysAreRead) {
    Im& im = signedInAlice();
    stub().seed({{"conversations",
                  {{{"conversationID", "si_alice_bob"}, {"unreadCount", 2}, {"latestMsgSendTime", 50}},
                   {{"conversationID", "si_alice_dave"}, {"unreadCount", 0}, {"latestMsgSendTime", 40}},
                   {{"conversationID", "si_alice_carol"}, {"unreadCount", 1}, {"latestMsgSendTime", 30}},
                   {{"conversationID", "sg_g1"}, {"unreadCount", 1}, {"latestMsgSendTime", 20}},
                   {{"conversationID", "si_bob_carol"}, {"unreadCount", 4}, {"latestMsgSendTime", 10}}}}});
    await(im.refreshConversations());
    ASSERT_EQ(im.totalUnread.get(), 8);

    // A burst of unread changes from the core asks the server once, 2 s after the last.
    for (int i = 0; i < 3; ++i) stub().emitEvent("conversation", 31, "8");
    settle();
    clock.clock.advance(1999);
    settle();
    EXPECT_TRUE(requestsTo(kReadState).isEmpty());
    clock.clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return im.totalUnread.get() == 6; }))
        << "si_alice_bob read elsewhere: marked read, the total read again";
    settle();

    const auto asked = requestsTo(kReadState);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].method, "POST");
    EXPECT_EQ(asked[0].header("token"), im.session()->imToken.toUtf8());
    EXPECT_TRUE(isOperationID(asked[0].header("operationID"), "unread-"))
        << asked[0].header("operationID").toStdString();
    EXPECT_EQ(asked[0].json(),
              Json({{"userID", "alice"},
                    {"conversationIDs", {"si_alice_bob", "si_alice_carol", "sg_g1", "si_bob_carol"}}}))
        << "only conversations with unread messages, in list order";
    // carol's chat is behind on the server, g1 has nothing yet (max seq 0),
    // and bob and carol's chat is not alice's: none of them is marked.
    const auto marked = stub().calls("mark_conversation_message_as_read");
    ASSERT_EQ(marked.size(), 1u);
    EXPECT_EQ(marked[0]["args"]["conversationID"], "si_alice_bob");
}

TEST_F(ImServerTest, ReadElsewhereWithARefusedTokenMarksNothingButReadsTheTotal) {
    Im& im = signedInAlice();
    stub().seed({{"conversations", {{{"conversationID", "si_alice_bob"}, {"unreadCount", 2}}}}});
    await(im.refreshConversations());
    // Another device signed alice out at the back end: her token is refused.
    backend.server.replyJson("POST", kReadState, {{"errCode", 1501}, {"errMsg", "expired"}});
    const int totals = callCount("get_total_unread_msg_count");
    stub().emitEvent("conversation", 31, "2");
    settle();
    clock.clock.advance(2000);
    ASSERT_TRUE(waitUntil([&] { return callCount("get_total_unread_msg_count") > totals; }));
    EXPECT_EQ(requestsTo(kReadState).size(), 1);
    EXPECT_EQ(callCount("mark_conversation_message_as_read"), 0);
    EXPECT_EQ(im.totalUnread.get(), 2);
}

TEST_F(ImServerTest, ClearChatClearsOnTheServerThenHere) {
    Im& im = signedInAlice();
    stub().seed({{"conversations",
                  {{{"conversationID", "si_alice_bob"}}, {{"conversationID", "si_alice_carol"}}}}});

    await(im.clearChat("si_alice_bob", true));
    auto sent = requestsTo(kClear);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].header("token"), im.session()->imToken.toUtf8());
    EXPECT_TRUE(isOperationID(sent[0].header("operationID"), "clear-"));
    EXPECT_EQ(sent[0].json(),
              Json({{"userID", "alice"},
                    {"conversationIDs", {"si_alice_bob"}},
                    {"deleteSyncOpt", {{"isSyncSelf", true}, {"isSyncOther", true}}}}));
    EXPECT_EQ(imServer.conversations["si_alice_bob"].clearedSeq.value("bob"), 3)
        << "cleared for both sides";
    auto local = stub().calls("clear_conversation_and_delete_all_msg");
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0]["args"]["conversationID"], "si_alice_bob");

    await(im.clearChat("si_alice_carol", false));
    EXPECT_EQ(imServer.conversations["si_alice_carol"].clearedSeq.value("alice"), 2);
    EXPECT_FALSE(imServer.conversations["si_alice_carol"].clearedSeq.contains("carol"));
    EXPECT_EQ(callCount("clear_conversation_and_delete_all_msg"), 2);

    // Refusals: nothing is cleared here.
    struct Case {
        const char* what;
        std::optional<backend::HttpReply> reply;  // none: the IM service answers
        std::string expected;
    };
    const std::vector<Case> refused = {
        {"not a member", std::nullopt, "not a member of si_bob_carol"},
        {"refused without a message", backend::HttpReply::json({{"errCode", 7}}),
         i18n::t("im.app.serverRefused").toStdString()},
        {"refused with an empty message",
         backend::HttpReply::json({{"errCode", 7}, {"errMsg", ""}}),
         i18n::t("im.app.serverRefused").toStdString()},
        {"a list", backend::HttpReply::json(Json::array({0})),
         i18n::t("app.im.imService.noResponse").toStdString()},
        {"not JSON", backend::HttpReply::text("busy"),
         i18n::t("app.im.imService.noResponse").toStdString()},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        if (c.reply) backend.server.reply("POST", kClear, *c.reply);
        EXPECT_EQ(failureOf(im.clearChat("si_bob_carol", false)), c.expected);
    }
    EXPECT_EQ(callCount("clear_conversation_and_delete_all_msg"), 2);

    // Signed out: refused before anything is sent.
    await(im.logoutCurrent());
    const qsizetype before = backend.server.requestCount();
    EXPECT_EQ(failureOf(im.clearChat("si_alice_bob", false)),
              i18n::t("im.app.notLoggedIn").toStdString());
    EXPECT_EQ(backend.server.requestCount(), before);
}

}  // namespace
}  // namespace fenk::test
