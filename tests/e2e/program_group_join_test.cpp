// Two users and the fenk-backend program: a user who wants to be asked is
// refused by group creation with the phrase clients look for, is invited
// instead, and on accepting is put into the group, which reaches both links.
#include "backend_program/backend_process.h"
#include "core_peer.h"
#include "ws_client.h"

#include <qcoro/qcoronetworkreply.h>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace fenk::test {
namespace {

using Json = nlohmann::ordered_json;

// The parameters are taken by value because the coroutine suspends at co_await, and references to
// a caller's temporaries could be gone when it resumes.
QCoro::Task<Json> joinCall(QByteArray method, QString url, std::string token, Json body) {
    static auto* nam = new QNetworkAccessManager;  // lives for the process
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setRawHeader("Authorization", "Bearer " + QByteArray::fromStdString(token));
    // A custom request lets one function serve GET, POST and PUT. A null body is sent as no bytes
    // at all, not as the text "null".
    QNetworkReply* reply = nam->sendCustomRequest(request, method, body.is_null() ? QByteArray()
                                                                                  : QByteArray::fromStdString(body.dump()));
    co_await reply;
    Json answer = Json::parse(reply->readAll().toStdString(), nullptr, false);
    // The HTTP status is stored as a key among the body's own fields, so a test can check either
    // from one value.
    answer["status"] = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    co_return answer;
}

// The next pushed state of a group after a change of this kind, skipping other pushes.
Json nextGroupState(WsClient& who, const std::string& groupID, const std::string& change) {
    // At most 20 frames are read, so a stream of other pushes cannot hold the test forever. Null
    // means that either the frames or the tries ran out, and callers must check for it.
    for (int i = 0; i < 20; ++i) {
        const Json f = who.next();
        if (f.is_null()) return f;
        // The type test stands first because only a groupState frame is expected to have a group
        // to look into.
        if (f.value("type", "") == "groupState" && f["group"].value("groupID", "") == groupID &&
            f.value("change", "") == change)
            return f;
    }
    return nullptr;
}

TEST(ProgramGroupJoin, ConsentRefusalThenInvitationAcceptedReachesBothUsers) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    BackendProcess program(dir.path());
    const QString origin = program.origin();
    const std::string alice = signIn(origin, "alice", "alice-demo-1"), carol = signIn(origin, "carol", "carol-demo-3");
    WsClient a(origin), c(origin);
    ASSERT_EQ(a.login("u1001", alice)["errCode"], 0);
    ASSERT_EQ(c.login("u1003", carol)["errCode"], 0);
    // Runs the coroutine to its end, or to the deadline, so that the steps below read in order.
    // Leaving out the body sends none.
    auto http = [&](const char* method, const QString& path, const std::string& token, Json body = nullptr) {
        return await(joinCall(method, origin + path, token, std::move(body)), kDeadline);
    };
    // Carol's preference must be stored before Alice names her, or the creation below would have
    // no reason to be refused.
    ASSERT_EQ(http("PUT", "/biz/me/prefs", carol, {{"groupInviteApproval", true}})["status"], 200);

    const Json refused = a.exchange(Json{{"type", "groupCreate"}, {"id", 1}, {"group", {{"groupName", "Trip"}}},
                                         {"memberIDs", {"u1003"}}});
    EXPECT_EQ(refused["errCode"], 1505);
    EXPECT_NE(refused.value("errMsg", "").find("进群需要我同意"), std::string::npos) << refused.dump();

    // The same group is created again without members, so Alice is alone in it and Carol can come
    // in only through the invitation.
    const Json made = a.exchange(Json{{"type", "groupCreate"}, {"id", 2}, {"group", {{"groupName", "Trip"}}}});
    ASSERT_EQ(made["errCode"], 0) << made.dump();
    const std::string groupID = made["data"]["group"]["groupID"];
    const QString g = QString::fromStdString(groupID);
    const Json invited = http("POST", "/biz/groups/" + g + "/members/invite", alice, {{"userIDs", {"u1003"}}});
    // Carol is listed as pending: the invitation waits for her answer.
    EXPECT_EQ(invited["pending"], Json({"u1003"}));

    const Json invites = http("GET", "/biz/me/group-invites", carol);
    // Exactly one invitation also shows that the refused creation left none behind.
    ASSERT_EQ(invites["invites"].size(), 1u) << invites.dump();
    const QString id = QString::fromStdString(invites["invites"][0]["id"]);
    EXPECT_EQ(http("POST", "/biz/group-invites/" + id + "/accept", carol)["groupID"], groupID);

    for (WsClient* who : {&a, &c}) {
        // Filtering by "joined" skips other pushes on the link, such as those for earlier changes
        // to the group. Both users must then see 2 members, Alice and Carol.
        const Json state = nextGroupState(*who, groupID, "joined");
        ASSERT_TRUE(state.is_object());
        EXPECT_EQ(state["group"]["memberCount"], 2);
    }
}

}  // namespace
}  // namespace fenk::test
