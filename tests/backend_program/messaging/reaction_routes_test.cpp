// Reactions of the fenk-backend program: only members react and ask, one
// reaction per member and message, and the version token answers "same" until
// someone's reaction changes.
#include "backend_program/program_calls.h"

#include <QWebSocket>

#include <map>

using namespace fenk;
using fenk::test::await;
using fenk::test::waitUntil;

namespace {

// Shared by the logins and the wait for the link's reply, so a silent program fails a test after
// this long instead of hanging it.
constexpr int kReactDeadline = test::kProgramDeadline;

// Sends one message over a logged-in IM link and answers its seq.
qint64 sendOverLink(quint16 port, const api::AuthResult& from, const QString& to, const char* id) {
    QWebSocket socket;
    // Frames are kept in the order they arrive. The first is taken as the answer to the login,
    // whatever it holds, and sets off the one send.
    std::vector<Json> frames;
    // The message goes out once the login is answered.
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString& text) {
        // Parsing does not throw: text that is not JSON becomes a discarded value, which the
        // is_object() test in the wait loop passes over.
        frames.push_back(Json::parse(text.toStdString(), nullptr, false));
        if (frames.size() != 1) return;
        socket.sendTextMessage(QString::fromStdString(
            Json{{"type", "send"}, {"id", 2},
                 {"message", {{"clientMsgID", id}, {"sendID", from.userID.toStdString()},
                              {"recvID", to.toStdString()}, {"sessionType", 1}, {"contentType", 101},
                              {"textElem", {{"content", "react to me"}}}}}}
                .dump()));
    });
    QObject::connect(&socket, &QWebSocket::connected, [&] {
        socket.sendTextMessage(QString::fromStdString(
            Json{{"type", "login"}, {"id", 1}, {"userID", from.userID.toStdString()},
                 {"token", from.imToken.toStdString()}}
                .dump()));
    });
    // Opened only after both handlers are connected, so neither the connection nor the first reply
    // can be missed.
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/im-ws").arg(port)));
    qint64 seq = 0;
    waitUntil([&] {
        // The reply is matched by id 2, the id of the send; the login's answer and frames without
        // data are skipped.
        for (const Json& f : frames)
            if (f.is_object() && f.value("id", 0) == 2 && f.contains("data"))
                seq = f["data"].value("seq", qint64(0));
        return seq > 0;
    }, kReactDeadline);
    // Still 0 when the deadline passed without a reply, which is why the caller asserts a seq
    // above 0.
    return seq;
}

// emoji -> count, whatever order the reply lists them in.
std::map<std::string, int> countsOf(const Json& counts) {
    std::map<std::string, int> out;
    // Anything but an object gives an empty map, so a missing reply shows as a failed comparison
    // and not as an exception.
    if (counts.is_object())
        for (const auto& [emoji, n] : counts.items()) out[emoji] = n.get<int>();
    return out;
}
using Counts = std::map<std::string, int>;

// Alice and bob sign in through the client's AuthApi because the test needs their user ids as well
// as their tokens; for carol a token is enough.
class ReactionRoutesTest : public test::ProgramRoutesTest {
protected:
    api::AuthResult signIn(const char* user, const char* password) {
        api::AuthApi auth(QStringLiteral("device-reactions"));
        auto task = auth.loginWith({user, password, {}, {}});
        return await(std::move(task), kReactDeadline);
    }
};

TEST_F(ReactionRoutesTest, MembersReactOncePerMessageAndQueriesFollowTheVersion) {
    const auto alice = signIn("alice", "alice-demo-1");
    const auto bob = signIn("bob", "bob-demo-2");
    const QByteArray at = alice.imToken.toUtf8(), bt = bob.imToken.toUtf8();
    const QByteArray ct = tokenOf("carol", "carol-demo-3");
    const qint64 seq = sendOverLink(backend.port(), alice, bob.userID, "react-me");
    ASSERT_GT(seq, 0);
    // The conversation id is the prefix and both user ids, alice's first: u1001 and u1002 give
    // si_u1001_u1002.
    const std::string conv = ("si_" + QStringList({alice.userID, bob.userID}).join("_")).toStdString();
    // An s of 0 stands for the real seq. So body("👍", seq + 50) changes only the seq, and
    // body("👍", 0, "other") only the message id.
    auto body = [&](const char* emoji, qint64 s = 0, const char* id = "react-me") {
        return Json{{"conversationID", conv}, {"clientMsgID", id}, {"seq", s ? s : seq}, {"emoji", emoji}};
    };

    struct Case {
        const char* what;
        QByteArray token;
        Json body;
        int status;
    };
    // Apart from the unknown conversation, each case spoils one thing in a valid request, so its
    // status belongs to that check. The two message cases show that seq and clientMsgID must name
    // the same message.
    const std::vector<Case> refusals = {
        {"not a member", ct, body("👍"), 403},
        {"a seq of another message", bt, body("👍", seq + 50), 404},
        {"an id that is not the seq's", bt, body("👍", 0, "other"), 404},
        {"no seq", bt, {{"conversationID", conv}, {"clientMsgID", "react-me"}, {"emoji", "👍"}}, 400},
        {"emoji not a text", bt, {{"conversationID", conv}, {"clientMsgID", "react-me"}, {"seq", seq}, {"emoji", 1}}, 400},
        {"emoji too long", bt, body(std::string(40, 'x').c_str()), 400},
        {"unknown conversation", bt, {{"conversationID", "si_x_y"}, {"clientMsgID", "react-me"}, {"seq", seq}, {"emoji", "👍"}}, 404},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(call("POST", "/biz/msgs/reaction", c.token, c.body).status, c.status);
    }
    EXPECT_EQ(call("POST", "/biz/msgs/reaction", "nope", body("👍")).status, 401);
    // The 201 ids are all the same text, so the list is measured as sent, repeats included. Bob is
    // a member, so his 400 cannot come from the membership check.
    const Json tooMany{{"conversationID", conv}, {"clientMsgIDs", std::vector<std::string>(201, "x")}};
    EXPECT_EQ(call("POST", "/biz/msgs/reactions/query", bt, tooMany).status, 400);
    EXPECT_EQ(call("POST", "/biz/msgs/reactions/query", ct,
                   {{"conversationID", conv}, {"clientMsgIDs", {"react-me"}}}).status, 403);

    // An empty version asks for everything, the caller's own reactions included; with a version,
    // "mine" is false. The id "unknown" goes along to show what happens to ids without reactions.
    auto query = [&](const QByteArray& token, const std::string& version) {
        return call("POST", "/biz/msgs/reactions/query", token,
                    {{"conversationID", conv}, {"clientMsgIDs", {"react-me", "unknown"}},
                     {"version", version}, {"mine", version.empty()}});
    };
    // Taken before the first accepted reaction, so that the later query can prove the token moved
    // on.
    const std::string v0 = query(bt, "").body.value("version", std::string());

    auto first = call("POST", "/biz/msgs/reaction", bt, body("👍"));
    ASSERT_EQ(first.status, 200) << first.body.dump();
    EXPECT_EQ(first.body["reactions"], Json({{"👍", 1}}));
    EXPECT_EQ(first.body["mine"], "👍");
    // Both members now have 👍, a count of 2. Bob's change to 🔥 must leave one of each; adding
    // instead of moving would leave 👍 at 2.
    ASSERT_EQ(call("POST", "/biz/msgs/reaction", at, body("👍")).status, 200);
    // Moving bob's reaction: one per member, the old count drops.
    auto moved = call("POST", "/biz/msgs/reaction", bt, body("🔥"));
    EXPECT_EQ(countsOf(moved.body["reactions"]), (Counts{{"👍", 1}, {"🔥", 1}}));

    auto full = query(bt, "");
    ASSERT_EQ(full.status, 200) << full.body.dump();
    EXPECT_NE(full.body["version"], v0);
    // Only react-me is listed: an id without reactions is left out, not answered with an empty
    // entry.
    ASSERT_EQ(full.body["reactions"].size(), 1u);
    EXPECT_EQ(countsOf(full.body["reactions"]["react-me"]), (Counts{{"👍", 1}, {"🔥", 1}}));
    EXPECT_EQ(full.body["mine"], Json({{"react-me", "🔥"}}));
    const std::string v1 = full.body["version"].get<std::string>();
    // Alice asks with the version bob was given, so the token belongs to the conversation's state
    // and not to one member.
    EXPECT_EQ(query(at, v1).body.value("same", false), true) << "nothing changed since";

    // Removing: an empty emoji; the other side's next query sees it.
    auto removed = call("POST", "/biz/msgs/reaction", at, body(""));
    // An emoji nobody uses any more disappears from the counts; it does not stay with a 0.
    EXPECT_EQ(removed.body["reactions"], Json({{"🔥", 1}}));
    EXPECT_EQ(removed.body["mine"], "");
    auto after = query(bt, v1);
    // The default is true here, so a reply without the "same" field fails the check instead of
    // passing it.
    EXPECT_EQ(after.body.value("same", true), false);
    EXPECT_EQ(after.body["reactions"], Json({{"react-me", {{"🔥", 1}}}}));
}

}  // namespace
