// The IM server's direct calls of the fenk-backend program: the "token"
// header, the caller's own userID and membership decide what is answered.
#include "backend_program/backend_process.h"

#include "api/auth_api.h"

#include <qcoro/qcoronetworkreply.h>
#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace fenk;
using fenk::test::await;
using fenk::test::kDeadline;

namespace {

// Sends the token in a header of its own name, without the Bearer form of the other routes. An
// answer that is not JSON becomes a discarded value, not an exception.
QCoro::Task<Json> post(QString url, QByteArray token, QByteArray body) {
    static auto* nam = new QNetworkAccessManager;  // lives for the process
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // Tests for null, not empty: a default QByteArray leaves the header out, while an empty but
    // non-null one would still send it.
    if (!token.isNull()) request.setRawHeader("token", token);
    request.setRawHeader("operationID", "test-1");
    QNetworkReply* reply = nam->post(request, body);
    co_await reply;
    const QByteArray got = reply->readAll();
    reply->deleteLater();
    co_return Json::parse(got.toStdString(), nullptr, false);
}

class ImCallsTest : public ::testing::Test {
protected:
    Json call(const char* path, const QByteArray& token, const Json& body) {
        // A body given as a JSON string is sent as it stands, which lets a case send broken text
        // such as "{oops". Dumping it would add quotes and make it valid JSON.
        auto task = post(backend.origin() + "/im-api/msg/" + path, token,
                         body.is_string() ? QByteArray::fromStdString(body.get<std::string>())
                                          : QByteArray::fromStdString(body.dump()));
        return await(std::move(task), kDeadline);
    }
    // The token of a normal login is also the one the IM routes accept.
    QByteArray tokenOf(const char* user, const char* password) {
        api::AuthApi auth(QStringLiteral("device-im"));
        auto task = auth.loginWith({user, password, {}, {}});
        return await(std::move(task), kDeadline).imToken.toUtf8();
    }

    // Declared before backend on purpose: members are built in order and destroyed in reverse, so
    // the directory exists before the program gets its path and is removed only after backend is
    // gone.
    QTemporaryDir dir;
    test::BackendProcess backend{dir.path()};
};

TEST_F(ImCallsTest, ReadStateAnswersOnlyTheCallersOwnConversations) {
    const QByteArray alice = tokenOf("alice", "alice-demo-1");
    // Two conversations of alice's, one between two other users, and one that does not exist.
    const Json ids = {"si_u1001_u1002", "sg_g2001", "si_u1002_u1003", "si_nope"};
    const Json state = call("get_conversations_has_read_and_max_seq", alice,
                            {{"userID", "u1001"}, {"conversationIDs", ids}});
    ASSERT_EQ(state.value("errCode", -1), 0) << state.dump();
    // The comparison is exact, so the other two ids must be absent. They are dropped without an
    // error, and the answer does not tell a foreign conversation from an unknown one. In the first
    // chat alice has read up to 2 of 3, so one message is unread.
    EXPECT_EQ(state["data"]["seqs"],
              Json::parse(R"({"si_u1001_u1002": {"hasReadSeq": 2, "maxSeq": 3},
                              "sg_g2001": {"hasReadSeq": 0, "maxSeq": 1}})"));

    struct Case {
        const char* what;
        QByteArray token;
        Json body;
        int errCode;
    };
    // A missing and a wrong token share one code, a valid token used for another user's id has its
    // own, and malformed input has a third. The id list is the good one from above except where
    // the list or body is itself the fault.
    const std::vector<Case> refused = {
        {"no token", QByteArray(), {{"userID", "u1001"}, {"conversationIDs", ids}}, 1501},
        {"wrong token", "nope", {{"userID", "u1001"}, {"conversationIDs", ids}}, 1501},
        {"another user's id", alice, {{"userID", "u1002"}, {"conversationIDs", ids}}, 1502},
        {"ids not a list", alice, {{"userID", "u1001"}, {"conversationIDs", "sg_g2001"}}, 1001},
        {"body not JSON", alice, "{oops", 1001},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        const Json got = call("get_conversations_has_read_and_max_seq", c.token, c.body);
        EXPECT_EQ(got.value("errCode", -1), c.errCode) << got.dump();
        // Each refusal must also carry a text, not just a code.
        EXPECT_FALSE(got.value("errMsg", "").empty());
    }
}

// The refused call comes first and the accepted one after it, so the final state is the work of a
// clear that names only her own group.
TEST_F(ImCallsTest, ClearingNeedsMembershipAndMarksTheConversationRead) {
    const QByteArray alice = tokenOf("alice", "alice-demo-1");
    // Clears as alice, with others choosing whether the clearing is also synced to the other
    // members.
    const auto clear = [&](const Json& ids, bool others) {
        return call("clear_conversation_msg", alice,
                    {{"userID", "u1001"},
                     {"conversationIDs", ids},
                     {"deleteSyncOpt", {{"isSyncSelf", true}, {"isSyncOther", others}}}});
    };
    // One conversation she is not in refuses the whole call.
    EXPECT_EQ(clear({"sg_g2001", "si_u1002_u1003"}, false).value("errCode", -1), 1001);
    EXPECT_EQ(clear({"sg_g2001"}, false).value("errCode", -1), 0);
    const Json state = call("get_conversations_has_read_and_max_seq", alice,
                            {{"userID", "u1001"}, {"conversationIDs", {"sg_g2001"}}});
    // The other test finds 0 read of 1 in this group before a clear; now the read position has
    // moved up to that last message.
    EXPECT_EQ(state["data"]["seqs"]["sg_g2001"]["hasReadSeq"], 1);
    // The program must still be up after both the refused and the accepted clear.
    EXPECT_TRUE(backend.running());
}

}  // namespace
