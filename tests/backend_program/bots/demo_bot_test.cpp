// The program's demo bot: every demo user has it as a friend, it answers
// commands with markup and an inline keyboard and echoes other text as a
// reply, and it answers its buttons only for members of the chat and only
// for messages it sent there.
#include "backend_program/im_test_link.h"

#include "api/biz_api.h"
#include "api/records/bot_payload.h"

#include <QWebSocket>

using namespace fenk;
using fenk::test::await;
using fenk::test::waitUntil;

namespace {

constexpr int kDemoBotDeadline = test::kProgramDeadline;

// The link with what the demo bot test sends and waits for.
struct DemoBotLink : test::ImTestLink {
    using ImTestLink::ImTestLink;
    // Sends one text to the bot, u1900, and returns without waiting for an answer. The caller
    // picks the clientMsgID so that it can later recognise the message in the bot's reply.
    void send(const std::string& from, const std::string& id, const std::string& text, int requestID) {
        socket.sendTextMessage(QString::fromStdString(
            Json{{"type", "send"}, {"id", requestID},
                 {"message", {{"clientMsgID", id}, {"sendID", from}, {"recvID", "u1900"}, {"sessionType", 1},
                              {"contentType", 101}, {"textElem", {{"content", text}}}}}}
                .dump()));
    }
    // The bot's next pushed message after the first `seen` pushes.
    std::optional<Json> botMessage(size_t seen) {
        // Stays empty if the deadline passes first, so callers must test the result before using
        // it.
        std::optional<Json> out;
        waitUntil([&] {
            // The count starts again at each poll because the whole list of frames is scanned from
            // the beginning each time.
            size_t n = 0;
            // The counter moves only for a message frame from the bot, as the tests before it cut
            // the condition short. With seen = 1, the first bot message gives 1 > 1, which is
            // false, and the second gives 2 > 1 and is taken.
            for (const Json& f : frames)
                if (f.value("type", std::string()) == "msg" && f["message"].value("sendID", std::string()) == "u1900" &&
                    ++n > seen) {
                    out = f["message"];
                    return true;
                }
            return false;
        }, kDemoBotDeadline);
        return out;
    }
};

class DemoBotTest : public test::ProgramRoutesTest {
protected:
    // Waits for the login here, while auth is still in scope, and hands back the finished result.
    api::AuthResult signIn(const char* user, const char* password) {
        api::AuthApi auth(QStringLiteral("device-bot"));
        auto task = auth.loginWith({user, password, {}, {}});
        return await(std::move(task), kDemoBotDeadline);
    }
};

// Alice talks to the bot over her link, then its first answer is used to press buttons over HTTP.
// Bob is signed in only to be the outsider in the callback cases.
TEST_F(DemoBotTest, AnswersCommandsEchoesAndButtonsForMembersOnly) {
    const auto alice = signIn("alice", "alice-demo-1");
    const auto bob = signIn("bob", "bob-demo-2");
    const QByteArray at = alice.imToken.toUtf8(), bt = bob.imToken.toUtf8();

    // Only the bot is a bot.
    EXPECT_EQ(call("GET", "/biz/bots/peer?id=u1900", at).body["profile"]["name"], "Echo Bot");
    EXPECT_EQ(call("GET", "/biz/bots/peer?id=u1002", at).body["bot"], false);

    // The link has to be open before the first message is sent, since the bot's answers are read
    // from the frames pushed to it.
    DemoBotLink link(backend.port(), alice);
    link.send("u1001", "ask-start", "/start", 2);
    const auto start = link.botMessage(0);
    ASSERT_TRUE(start);
    EXPECT_EQ((*start)["contentType"], 110);
    // The bot's markup travels as a string inside the custom element and has to be parsed a second
    // time. The result may be empty, hence the ASSERT before it is used.
    const auto payload = bot::parseBotPayload((*start)["customElem"]["data"].get<std::string>());
    ASSERT_TRUE(payload);
    EXPECT_FALSE(payload->keyboard.isEmpty());
    EXPECT_FALSE(payload->entities.isEmpty());

    link.send("u1001", "ask-echo", "hello bot", 3);
    // One bot message, the answer to /start, has been seen already, so 1 skips it and waits for
    // the echo.
    const auto echo = link.botMessage(1);
    ASSERT_TRUE(echo);
    const auto echoed = bot::parseBotPayload((*echo)["customElem"]["data"].get<std::string>());
    ASSERT_TRUE(echoed && echoed->reply);
    // The echo has to quote the very message that was sent, found by the clientMsgID chosen above.
    EXPECT_EQ(echoed->reply->clientMsgID, "ask-echo");
    EXPECT_TRUE(echoed->text.contains("hello bot"));

    // The conversation id joins the ids of both sides, here alice and the bot. The cases below
    // vary it to point at another chat.
    const std::string conv = "si_u1001_u1900";
    const std::string botMsg = (*start)["clientMsgID"].get<std::string>();
    struct Case {
        const char* what;
        QByteArray token;
        Json body;
        int status;
    };
    // The last case is the valid press, and each refused one differs from it in one value: bob's
    // token, alice's own message in place of the bot's, or her chat with bob in place of the bot's
    // chat. Only the outsider gets 403; a message that does not fit the chat or the bot is 404.
    const std::vector<Case> cases = {
        {"not a member of the chat", bt, {{"conversationID", conv}, {"clientMsgID", botMsg}, {"data", "ping"}}, 403},
        {"a message the bot did not send", at, {{"conversationID", conv}, {"clientMsgID", "ask-start"}, {"data", "ping"}}, 404},
        {"a message of another chat", at, {{"conversationID", "si_u1001_u1002"}, {"clientMsgID", botMsg}, {"data", "ping"}}, 404},
        {"the member on the bot's message", at, {{"conversationID", conv}, {"clientMsgID", botMsg}, {"data", "ping"}}, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(call("POST", "/biz/bots/callback", c.token, c.body).status, c.status);
    }
    // The last press goes through the client's own API class, so its reading of the answer is
    // tested as well. The token function refers to alice, who must outlive it.
    api::BizApi aliceApi([&] { return alice.imToken; }, [] { return QString(); });
    const BotCallbackResult alert =
        await(aliceApi.botCallback(QString::fromStdString(conv), QString::fromStdString(botMsg), "alert"), kDemoBotDeadline);
    // The "alert" button must come back as an alert with a text to show.
    EXPECT_TRUE(alert.showAlert);
    EXPECT_FALSE(alert.text.isEmpty());
}

}  // namespace
