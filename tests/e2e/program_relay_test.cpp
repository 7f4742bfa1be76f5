// The fenk-backend program's relay refuses what a real IM server refuses,
// says why, and keeps serving; what it relayed outlives a restart.
#include "backend_program/backend_process.h"
#include "core_peer.h"
#include "ws_client.h"

#include "api/auth_api.h"

#include <qcoro/qcoronetworkreply.h>

namespace fenk::test {
namespace {

using Json = nlohmann::ordered_json;

// The group argument decides the kind of message: empty gives session type 1, addressed by the
// receiver, and anything else gives 3. The random part of clientMsgID keeps calls from all sharing
// one fixed ID.
Json text(const std::string& from, const std::string& to, const std::string& group) {
    return {{"clientMsgID", "c-" + std::to_string(std::rand())},
            {"sendID", from},
            {"recvID", to},
            {"groupID", group},
            {"sessionType", group.empty() ? 1 : 3},
            {"contentType", 101},
            {"textElem", {{"content", "hi"}}}};
}

// Each test gets its own back end on a fresh directory, plus a token for each of three demo users
// to put in login frames. The program must be gone before its directory is removed: TearDown
// resets it, and the member order, with dir before program, would destroy them in the same order.
class RelayRefusals : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        program = std::make_unique<BackendProcess>(dir.path());
        origin = program->origin();
        alice = signIn(origin, "alice", "alice-demo-1");
        bob = signIn(origin, "bob", "bob-demo-2");
        carol = signIn(origin, "carol", "carol-demo-3");
        // A fatal failure here makes the test framework skip the test body, so no test runs with
        // an empty token.
        ASSERT_FALSE(alice.empty() || bob.empty() || carol.empty());
    }
    void TearDown() override { program.reset(); }

    QTemporaryDir dir;
    std::unique_ptr<BackendProcess> program;
    QString origin;
    std::string alice, bob, carol;
};

TEST_F(RelayRefusals, TokensAreCheckedAtLoginAndNothingPassesBeforeIt) {
    WsClient c(origin);
    ASSERT_TRUE(c.connected());
    // All rows go over one link in turn, so each one also relies on the refusal before it having
    // left the link open and not logged in. Code 1501 stands for no usable login, while 1502 is
    // for a valid token that belongs to somebody else.
    const struct {
        const char* what;
        Json frame;
        int code;
    } rows[] = {
        {"send before login", {{"type", "send"}, {"id", 1}, {"message", text("u1001", "u1002", "")}},
         1501},
        {"login without token", {{"type", "login"}, {"id", 2}, {"userID", "u1001"}}, 1501},
        {"login with an unknown token",
         {{"type", "login"}, {"id", 3}, {"userID", "u1001"}, {"token", "not-a-token"}}, 1501},
        {"login with another user's token",
         {{"type", "login"}, {"id", 4}, {"userID", "u1001"}, {"token", bob}}, 1502},
        {"pull before login", {{"type", "pull"}, {"id", 5}, {"seqs", Json::object()}}, 1501},
    };
    for (const auto& row : rows) {
        const Json answer = c.exchange(row.frame);
        EXPECT_EQ(answer["type"], "reply") << row.what;
        // The ID comes back even in a refusal, which is how a client matches the answer to its
        // request.
        EXPECT_EQ(answer["id"], row.frame["id"]) << row.what;
        EXPECT_EQ(answer["errCode"], row.code) << row.what << ": " << answer.dump();
        EXPECT_FALSE(answer["errMsg"].get<std::string>().empty()) << row.what;
    }
    EXPECT_EQ(c.login("u1001", alice)["errCode"], 0) << "the link is still usable";
}

TEST_F(RelayRefusals, MalformedFramesGetAnErrorAndTheLinkStays) {
    WsClient c(origin);
    ASSERT_EQ(c.login("u1001", alice)["errCode"], 0);
    // None of these has a type that can be read as a string, so the answer is an "error" frame,
    // not a reply. That holds even for {"id": 1}, which does have an ID.
    for (const char* raw : {"not json", "[1, 2]", "{\"type\": 7}", "{\"id\": 1}", "", "{\"type\""}) {
        const Json e = c.exchange(QString::fromUtf8(raw));
        EXPECT_EQ(e["type"], "error") << raw;
        EXPECT_EQ(e["errCode"], 1001) << raw;
        EXPECT_NE(e["errMsg"].get<std::string>().find("malformed"), std::string::npos) << raw;
    }
    EXPECT_EQ(c.exchangeBinary("\x01\x02")["type"], "error");
    const struct {
        const char* what;
        Json frame;
    } bad[] = {
        {"unknown type", {{"type", "bogus"}, {"id", 10}}},
        {"message not an object", {{"type", "send"}, {"id", 11}, {"message", "hi"}}},
        {"message without clientMsgID",
         {{"type", "send"}, {"id", 12}, {"message", {{"sendID", "u1001"}}}}},
        {"unknown session type",
         {{"type", "send"}, {"id", 13},
          {"message", {{"clientMsgID", "x13"}, {"sendID", "u1001"}, {"sessionType", 2}}}}},
        {"sessionType of the wrong type",
         {{"type", "send"}, {"id", 14},
          {"message", {{"clientMsgID", "x14"}, {"sendID", "u1001"}, {"sessionType", "one"}}}}},
        {"seqs not an object", {{"type", "pull"}, {"id", 15}, {"seqs", 3}}},
    };
    // These frames are sound JSON with a type and an ID, and only their content is wrong. The code
    // is the same 1001, but the answer carries the ID, so the sender knows which request failed.
    for (const auto& row : bad) {
        const Json answer = c.exchange(row.frame);
        EXPECT_EQ(answer["id"], row.frame["id"]) << row.what;
        EXPECT_EQ(answer["errCode"], 1001) << row.what << ": " << answer.dump();
    }
    // After all the bad frames, a good message on the same link must still be stored and given a
    // seq.
    const Json ok = c.exchange(
        Json{{"type", "send"}, {"id", 20}, {"message", text("u1001", "u1002", "")}});
    EXPECT_EQ(ok["errCode"], 0) << ok.dump();
    EXPECT_GT(ok["data"]["seq"].get<int64_t>(), 0);
    EXPECT_TRUE(program->running());
}

TEST_F(RelayRefusals, SenderAndGroupMembershipAreChecked) {
    WsClient a(origin), c(origin);
    ASSERT_EQ(a.login("u1001", alice)["errCode"], 0);
    ASSERT_EQ(c.login("u1003", carol)["errCode"], 0);
    // The rows tell three refusals apart: 1502 for a false sender, 1503 for a group the sender is
    // not in, and 1504 for a target that does not exist. The last row matters for what follows: it
    // proves that Carol can post to g2001 before she is removed.
    const struct {
        const char* what;
        WsClient* client;
        Json message;
        int code;
    } rows[] = {
        {"another user as sender", &a, text("u1002", "u1003", ""), 1502},
        {"a group the sender is not in", &c, text("u1003", "", "g2002"), 1503},
        {"a group that does not exist", &c, text("u1003", "", "g9999"), 1504},
        {"a user that does not exist", &a, text("u1001", "nobody", ""), 1504},
        {"a group the sender is in", &c, text("u1003", "", "g2001"), 0},
    };
    for (const auto& row : rows) {
        const Json answer =
            row.client->exchange(Json{{"type", "send"}, {"id", 1}, {"message", row.message}});
        EXPECT_EQ(answer["errCode"], row.code) << row.what << ": " << answer.dump();
    }
    // Alice (the owner) sends Carol out of the demo group: her next message there is refused.
    WsClient b(origin);
    ASSERT_EQ(b.login("u1002", bob)["errCode"], 0);
    // Bob is in the group but does not own it, so his attempt to remove Alice must change nothing.
    EXPECT_EQ(b.exchange(Json{{"type", "group"}, {"id", 2}, {"groupID", "g2001"},
                              {"remove", {"u1001"}}})["errCode"],
              1503)
        << "only the owner removes others";
    const Json removed = a.exchange(
        Json{{"type", "group"}, {"id", 3}, {"groupID", "g2001"}, {"remove", {"u1003"}}});
    EXPECT_EQ(removed["errCode"], 0) << removed.dump();
    // The removed user is told as well: the next frame on Carol's link names her in the removed
    // list.
    const Json told = c.next();
    EXPECT_EQ(told["type"], "group");
    EXPECT_EQ(told["removed"], Json({"u1003"}));
    // The same kind of send passed in the table above, so this 1503 comes from the removal.
    EXPECT_EQ(c.exchange(Json{{"type", "send"}, {"id", 4},
                              {"message", text("u1003", "", "g2001")}})["errCode"],
              1503);
    EXPECT_TRUE(program->running());
}

// The checks a real server makes, one row each, against the running program:
// content types only the server writes, clearing a group for everyone,
// verification codes used once and void after five wrong tries.
TEST_F(RelayRefusals, ServerChecksAsOneRefusalTable) {
    WsClient a(origin);
    ASSERT_EQ(a.login("u1001", alice)["errCode"], 0);
    // Raised before each send, so every frame on the link has its own ID.
    int frameID = 100;
    // The content type is taken as JSON so that a row can also pass null, which is how "no content
    // type" is tested. An answer that is no object, or has no errCode, becomes -1, which no row
    // expects.
    auto sendType = [&](const Json& contentType) {
        Json m = text("u1001", "u1002", "");
        m["contentType"] = contentType;
        const Json answer = a.exchange(Json{{"type", "send"}, {"id", ++frameID}, {"message", m}});
        return answer.is_object() ? answer.value("errCode", -1) : -1;
    };
    // Clears the group conversation g2001 over HTTP for the given user. The everyone flag becomes
    // isSyncOther, the one field in which a member's allowed and refused requests differ. This
    // route takes the token in a header of its own, not as a bearer token.
    auto clear = [&](const std::string& token, const char* userID, bool everyone) {
        QNetworkRequest request{QUrl(origin + "/im-api/msg/clear_conversation_msg")};
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader("token", QByteArray::fromStdString(token));
        const Json body = {{"userID", userID},
                           {"conversationIDs", {"sg_g2001"}},
                           {"deleteSyncOpt", {{"isSyncSelf", true}, {"isSyncOther", everyone}}}};
        static auto* nam = new QNetworkAccessManager;  // lives for the process
        QNetworkReply* reply = nam->post(request, QByteArray::fromStdString(body.dump()));
        // The result of the wait is not checked: after a timeout there is no complete JSON to
        // parse, so the call gives -1 and the row fails by its code.
        waitUntil([&] { return reply->isFinished(); }, 30'000);
        const Json answer = Json::parse(reply->readAll().toStdString(), nullptr, false);
        reply->deleteLater();
        return answer.is_object() ? answer.value("errCode", -1) : -1;
    };
    api::AuthApi auth(QStringLiteral("device-table"));
    // Turns the outcome of an API call into a number the table can compare: 0 when it succeeds,
    // else the code of the ApiException. Other exceptions pass through.
    auto codeOf = [&](QCoro::Task<Json> task) -> int {
        try {
            await(std::move(task), 30'000);
            return 0;
        } catch (const api::ApiException& e) {
            return int(e.code);
        }
    };
    // The program prints its verification codes, so the test reads them from its output. The group
    // captures the six digits.
    const QRegularExpression printed(QStringLiteral("verification code for alice: (\\d{6})"));
    // Scans the whole output again on each call, so the list keeps every code for alice in the
    // order printed.
    auto codesPrinted = [&] {
        QStringList out;
        for (auto m = printed.globalMatch(program->output()); m.hasNext();)
            out << m.next().captured(1);
        return out;
    };
    // Counts the codes before asking for one, then waits for the list to grow. With one code
    // already printed, before is 1 and value(1) is the new, second code. If none appears in time,
    // value() gives an empty string instead of reading past the end.
    auto newResetCode = [&] {
        const qsizetype before = codesPrinted().size();
        await(auth.sendCode({{"purpose", "reset"}, {"identifier", "alice"}}), 30'000);
        waitUntil([&] { return codesPrinted().size() > before; }, 30'000);
        return codesPrinted().value(before);
    };
    // The password is set to the one alice already signs in with, so a successful reset does not
    // change her credentials.
    auto reset = [&](const QString& code) {
        return codeOf(auth.resetPassword("alice", "alice-demo-1", code));
    };
    // Each row holds a function, so nothing runs while the table is built. The rows run in order
    // and share one program. The two code rows must stay last: a reset signs alice out, which
    // would break rows that use her link or token.
    const struct {
        const char* what;
        std::function<std::vector<int>()> run;
        std::vector<int> codes;
    } rows[] = {
        {"a notification type from a client", [&] { return std::vector<int>{sendType(1201)}; },
         {1001}},
        {"a revoke tip from a client", [&] { return std::vector<int>{sendType(2101)}; }, {1001}},
        {"no content type", [&] { return std::vector<int>{sendType(Json())}; }, {1001}},
        {"a user message still passes on the same link",
         [&] { return std::vector<int>{sendType(101)}; }, {0}},
        {"a member clears a group for everyone",
         [&] { return std::vector<int>{clear(bob, "u1002", true)}; }, {1503}},
        {"a member clears their own view", [&] { return std::vector<int>{clear(bob, "u1002", false)}; },
         {0}},
        {"the owner clears for everyone", [&] { return std::vector<int>{clear(alice, "u1001", true)}; },
         {0}},
        {"a code is used once",
         [&] {
             const QString code = newResetCode();
             // Items in a braced list are evaluated from left to right, so the first reset uses up
             // the code and the second meets a spent one: 0, then 20004.
             return std::vector<int>{reset(code), reset(code)};
         },
         {0, 20004}},
        {"a code is void after five wrong tries",
         [&] {
             const QString code = newResetCode();
             std::vector<int> out;
             // The first four wrong tries give 20004 and the fifth gives 20007. The right code
             // then gets 20004 as well, the same answer as a wrong or spent one, so it no longer
             // works.
             for (int i = 0; i < 5; ++i) out.push_back(reset("000000"));
             out.push_back(reset(code));
             return out;
         },
         {20004, 20004, 20004, 20004, 20007, 20004}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A password reset signs the account's devices out, links included.
        if (std::string_view(row.what) == "a code is used once") {
            EXPECT_TRUE(a.connected()) << "refusals never cost the link";
        }
        // The whole list is compared, so a row with several steps checks their order too.
        EXPECT_EQ(row.run(), row.codes);
    }
    EXPECT_TRUE(program->running());
}

TEST_F(RelayRefusals, RelayedMessagesAndSeedHistorySurviveARestart) {
    {
        // The inner block closes this link before the program is stopped.
        WsClient a(origin);
        ASSERT_EQ(a.login("u1001", alice)["errCode"], 0);
        const Json sent =
            a.exchange(Json{{"type", "send"}, {"id", 1}, {"message", text("u1001", "u1002", "")}});
        ASSERT_EQ(sent["errCode"], 0);
        EXPECT_EQ(sent["data"]["seq"], 4) << "after the three seeded messages";
    }
    program->stop();
    // Starting on the same directory is the point of the test: what is found afterwards can only
    // come from what the first run stored there. The origin is read again because the new process
    // may listen on another port.
    program->start(dir.path());
    origin = program->origin();
    const std::string token = signIn(origin, "bob", "bob-demo-2");
    {
        WsClient a(origin);
        // This is the token issued before the restart, used without signing in again.
        EXPECT_EQ(a.login("u1001", alice)["errCode"], 0) << "a device stays signed in across a restart";
    }
    WsClient b(origin);
    // The code is 1502, not 1501: the restarted program still knows the token and whose it is.
    EXPECT_EQ(b.login("u1002", alice)["errCode"], 1502) << "still another user's token";
    ASSERT_EQ(b.login("u1002", token)["errCode"], 0);
    // The pull names the last seq the client already has, here 2. The answer must hold 3, a seeded
    // message, and 4, the one sent before the restart, so both kinds are shown to survive.
    const Json pulled =
        b.exchange(Json{{"type", "pull"}, {"id", 2}, {"seqs", {{"si_u1001_u1002", 2}}}});
    ASSERT_EQ(pulled["errCode"], 0) << pulled.dump();
    const Json messages = pulled["data"]["messages"];
    std::vector<int64_t> seqs;
    // The answer may also hold messages of Bob's groups, which have seqs of their own. Only those
    // without a group belong to the chat being checked.
    for (const Json& m : messages)
        if (m["groupID"] == "") seqs.push_back(m["seq"]);
    EXPECT_EQ(seqs, (std::vector<int64_t>{3, 4})) << messages.dump();
    // The backlog fits in one page, so no further pull is announced.
    EXPECT_EQ(pulled["data"]["more"], false);
}

}  // namespace
}  // namespace fenk::test
