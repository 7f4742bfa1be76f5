// The interface that runs a bot made on the bots page: only its current
// token opens it, it reads what users wrote to it from an offset (waiting
// when nothing is new), and it answers only into chats that hold it; its
// answers and the presses on its buttons travel between bot and user.
#include "backend_program/im_test_link.h"

#include "api/records/bot_payload.h"

using namespace fenk;
using fenk::test::await;
using fenk::test::waitUntil;

namespace {

// Plays the bot and the users who talk to it: users write over an IM link, the bot reads through
// /bot/updates and answers through /bot/send. makeBot creates the bot under a user's account and
// returns the id that names its chats and the token that opens its interface. Each update has an
// id, and asking from one past it both moves on and drops what came before. The tests therefore
// carry the last seen id forward from read to read.
constexpr int kBotApiDeadline = test::kProgramDeadline;

// Adds two things to the shared link: sending a one-to-one text and waiting for a pushed message
// from a given sender.
struct BotApiLink : test::ImTestLink {
    using ImTestLink::ImTestLink;
    // The request's answer is not looked at; a message that was refused shows up later as a
    // missing update.
    void say(const std::string& from, const std::string& to, const std::string& id, const std::string& text) {
        request({{"type", "send"},
                 {"message", {{"clientMsgID", id}, {"sendID", from}, {"recvID", to}, {"sessionType", 1},
                              {"contentType", 101}, {"textElem", {{"content", text}}}}}},
                ++lastID);
    }
    // The first message pushed from sender, waited for.
    std::optional<Json> messageFrom(const std::string& sender) {
        std::optional<Json> out;
        // Each check goes through all frames from the start, so a message that arrived before this
        // call is found too. The result stays empty if the deadline passes first.
        waitUntil([&] {
            for (const Json& f : frames)
                if (f.value("type", std::string()) == "msg" && f["message"].value("sendID", std::string()) == sender) {
                    out = f["message"];
                    return true;
                }
            return false;
        }, kBotApiDeadline);
        return out;
    }
    // Raised before each send, so the first request goes out as 101, well away from small ids such
    // as a login's.
    int lastID = 100;
};

class BotApiTest : public test::ProgramRoutesTest {
protected:
    api::AuthResult signIn(const char* user, const char* password) {
        api::AuthApi auth(QStringLiteral("device-bot-api"));
        auto task = auth.loginWith({user, password, {}, {}});
        return await(std::move(task), kBotApiDeadline);
    }
    // A bot of alice's: its id and token.
    std::pair<std::string, QByteArray> makeBot(const QByteArray& owner) {
        // The user name is fixed, so a test makes one bot. The answer holds the token beside the
        // bot and not inside it.
        const test::ProgramAnswer made = call("POST", "/biz/bots/mine", owner, {{"name", "Helper"}, {"username", "helper_bot"}});
        EXPECT_EQ(made.status, 200) << made.body.dump();
        return {made.body["bot"].value("id", ""), QByteArray::fromStdString(made.body.value("token", ""))};
    }
    // Reading is not free of effects: updates below the offset are gone afterwards, so the order
    // of calls with different offsets matters.
    Json updates(const QByteArray& token, qint64 offset) {
        const test::ProgramAnswer a = call("GET", QStringLiteral("/bot/updates?offset=%1").arg(offset), token);
        EXPECT_EQ(a.status, 200) << a.body.dump();
        return a.body.value("updates", Json::array());
    }
};

TEST_F(BotApiTest, OnlyTheCurrentTokenOpensIt) {
    const QByteArray alice = tokenOf("alice", "alice-demo-1");
    const auto [id, token] = makeBot(alice);
    EXPECT_EQ(call("GET", "/bot/me", token).body.value("username", ""), "helper_bot");
    // Has the shape of a real token, with the right bot id in front but a made-up secret behind
    // it.
    const QByteArray forged = QByteArray::fromStdString(id) + ":" + QByteArray(48, 'a');
    // In turn: no token, the owner's own user token, the forged one, the real one with a character
    // too many, and one for a made-up id. Both reading and sending have to refuse each of them.
    for (const QByteArray& wrong : {QByteArray(), alice, forged, token + "x", QByteArray("u1900:x")}) {
        SCOPED_TRACE(wrong.toStdString());
        EXPECT_EQ(call("GET", "/bot/updates?offset=0", wrong).status, 401);
        EXPECT_EQ(call("POST", "/bot/send", wrong, {{"conversationID", "si_u1001_" + id}, {"text", "hi"}}).status, 401);
    }
    const QString renew = "/biz/bots/mine/" + QString::fromStdString(id) + "/token";
    const QByteArray renewed = QByteArray::fromStdString(call("POST", renew, alice, Json::object()).body.value("token", ""));
    EXPECT_EQ(call("GET", "/bot/me", token).status, 401) << "a renewed token replaces the old one";
    EXPECT_EQ(call("GET", "/bot/me", renewed).status, 200);
}

TEST_F(BotApiTest, UserAndBotTalkThroughUpdatesAndSends) {
    const auto alice = signIn("alice", "alice-demo-1");
    const QByteArray at = alice.imToken.toUtf8();
    const auto [id, token] = makeBot(at);
    // One-to-one chats name their two ids in order; bot ids start with "b".
    const std::string conversation = "si_" + id + "_u1001";

    // Nobody wrote to the bot yet, and it was never in alice's chat with bob.
    struct Refused {
        const char* what;
        std::string conversationID;
    };
    // The bot is refused in its own chat with alice as well, because she has not written to it
    // yet. A bot cannot open a conversation.
    for (const Refused& c : {Refused{"a chat nobody opened with it", conversation},
                             Refused{"a chat of others", "si_u1001_u1002"}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(call("POST", "/bot/send", token, {{"conversationID", c.conversationID}, {"text", "hi"}}).status, 403);
    }

    BotApiLink link(backend.port(), alice);
    link.say("u1001", id, "ask-1", "hello bot");
    link.say("u1001", id, "ask-2", "/weather Oslo");
    const Json first = updates(token, 0);
    ASSERT_EQ(first.size(), 2u) << first.dump();
    EXPECT_EQ(first[0]["conversationID"], conversation);
    EXPECT_EQ(first[0]["message"]["textElem"]["content"], "hello bot");
    // One past the first update's id, so the next read leaves out ask-1 and starts at ask-2.
    const qint64 next = first[0]["updateID"].get<qint64>() + 1;
    const Json later = updates(token, next);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0]["message"]["clientMsgID"], "ask-2");
    // Offset 0 would cover both messages, but the read before it dropped ask-1, so only ask-2 is
    // left.
    EXPECT_EQ(updates(token, 0).size(), 1u) << "updates below an offset were handled and are gone";

    // The answer reaches alice as the bot's message, quoting hers.
    const Json keyboard = Json::array({Json::array({{{"text", "Again"}, {"data", "again"}}})});
    // A keyboard is a list of rows, each a list of buttons; this one has a single row with one
    // button. The reply names the client message id that alice's link sent.
    const test::ProgramAnswer sent = call("POST", "/bot/send", token,
        {{"conversationID", conversation}, {"text", "Sunny"}, {"keyboard", keyboard}, {"replyTo", "ask-2"}});
    ASSERT_EQ(sent.status, 200) << sent.body.dump();
    const auto answer = link.messageFrom(id);
    ASSERT_TRUE(answer);
    // The bot's answer travels as a custom message whose data is a JSON string, so it is read with
    // the app's own parser. The quote holds the text of ask-2, though the bot sent only its id.
    const auto payload = bot::parseBotPayload((*answer)["customElem"]["data"].get<std::string>());
    ASSERT_TRUE(payload && payload->reply);
    EXPECT_EQ(payload->text, "Sunny");
    EXPECT_EQ(payload->reply->text, "/weather Oslo");
    EXPECT_EQ(payload->keyboard.size(), 1);

    // A press on its button comes back to the bot; a stranger cannot press.
    const QByteArray bob = tokenOf("bob", "bob-demo-2");
    const Json press = {{"conversationID", conversation}, {"clientMsgID", sent.body["clientMsgID"]}, {"data", "again"}};
    // Bob has the correct conversation, message and button data, and is refused because the chat
    // is not his.
    EXPECT_EQ(call("POST", "/biz/bots/callback", bob, press).status, 403);
    EXPECT_EQ(call("POST", "/biz/bots/callback", at, press).status, 200);
    // Reading from one past ask-2 leaves only the press. Bob's refused press must not appear,
    // hence exactly one update.
    const Json pressed = updates(token, later[0]["updateID"].get<qint64>() + 1);
    ASSERT_EQ(pressed.size(), 1u) << pressed.dump();
    EXPECT_EQ(pressed[0]["callback"]["data"], "again");
    EXPECT_EQ(pressed[0]["callback"]["from"], "u1001");

    struct Bad {
        const char* what;
        Json body;
        int status;
    };
    // The chat is open to the bot by now, so these fail on the body alone. A text of one space
    // counts as none, and a quoted message that cannot be found gives 404 where a malformed body
    // gives 400.
    const std::vector<Bad> bad = {
        {"no text", {{"conversationID", conversation}, {"text", " "}}, 400},
        {"a button with neither data nor address", {{"conversationID", conversation}, {"text", "x"},
                                                     {"keyboard", Json::array({Json::array({{{"text", "B"}}})})}}, 400},
        {"an empty keyboard row", {{"conversationID", conversation}, {"text", "x"}, {"keyboard", Json::array({Json::array()})}}, 400},
        {"a quote of another chat's message", {{"conversationID", conversation}, {"text", "x"}, {"replyTo", "nope"}}, 404},
    };
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(call("POST", "/bot/send", token, c.body).status, c.status);
    }
}

TEST_F(BotApiTest, AWaitingBotHearsTheNextMessageAtOnce) {
    const auto alice = signIn("alice", "alice-demo-1");
    const auto [id, token] = makeBot(alice.imToken.toUtf8());
    // The read is started before anyone has written and is awaited only after alice's message is
    // sent. The timeout in the address asks the program to hold the call open instead of answering
    // at once with an empty list.
    auto waiting = test::sendToProgram("GET", backend.origin() + "/bot/updates?offset=0&timeout=25", token, {});
    BotApiLink link(backend.port(), alice);
    link.say("u1001", id, "ask-1", "are you there?");
    const test::ProgramAnswer heard = await(std::move(waiting), kBotApiDeadline);
    ASSERT_EQ(heard.status, 200);
    // The held call itself returns the message, so the bot needs no second read to get it.
    ASSERT_EQ(heard.body["updates"].size(), 1u);
    EXPECT_EQ(heard.body["updates"][0]["message"]["textElem"]["content"], "are you there?");
}

}  // namespace
