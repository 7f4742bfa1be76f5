// Beyond texts: revokes, friend requests, group messages and file uploads
// reach the other user's core through the local back end.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryFile>

#include "relay_world.h"
#include "ws_client.h"

namespace fenk::test {
namespace {

// Searches in recorded order and returns a copy of the earliest match, or nullopt while there is
// none. Tests therefore poll it with waitUntil and dereference the result only after that. A
// second event with the same code is never found this way: the first one hides it.
std::optional<PeerEvent> firstEvent(CorePeer& p, const std::string& listener, int code) {
    for (const auto& e : p.events(listener))
        if (e.code == code) return e;
    return std::nullopt;
}

// The content type of a conversation's latest message, as its last change event reports it.
int latestTypeOf(CorePeer& p, const std::string& conversationID) {
    int type = 0;
    // There is no early return on purpose: each later event that names the conversation overwrites
    // the type, so the last one wins. The result is 0 until some event has named it.
    for (const auto& e : p.events("conversation")) {
        if (e.code != 29 && e.code != 30) continue;
        // The event carries a JSON list of conversations, and each one's latestMsg is itself JSON
        // inside a string, hence the second parse below. Both parses report bad text without
        // throwing, and such text leaves the type found so far in place.
        const PJson list = PJson::parse(e.data, nullptr, false);
        if (!list.is_array()) continue;
        for (const auto& c : list) {
            if (c.value("conversationID", "") != conversationID) continue;
            const PJson latest = PJson::parse(c.value("latestMsg", ""), nullptr, false);
            if (latest.is_object()) type = latest.value("contentType", 0);
        }
    }
    return type;
}

using PeerFeatures = RelayWorld;

// One test walks through three features on the same two cores, so the later counts include what
// the earlier steps delivered.
TEST_F(PeerFeatures, RevokeFriendRequestAndGroupMessageReachThePeer) {
    auto a = alice();
    auto b = bob();
    const PeerAnswer sent = a->wait(a->sendText(kBob, "", "oops"));
    ASSERT_EQ(sent.errCode, 0);
    const std::string id = sent.json()["clientMsgID"];
    // Bob must hold the text before anyone revokes it, or the revoke event below would not show
    // that a delivered message is taken back.
    ASSERT_TRUE(waitUntil([&] { return b->receivedCount() == 1; }));

    // Bob's attempt comes first, while the message is still there to revoke. After Alice's revoke,
    // a refusal would no longer prove that the sender rule caused it.
    EXPECT_EQ(b->revoke(kAliceBob, id).errCode, 10005) << "only the sender revokes";
    ASSERT_EQ(a->revoke(kAliceBob, id).errCode, 0);
    ASSERT_TRUE(waitUntil([&] { return firstEvent(*b, "advancedMsg", 35).has_value(); }));
    const PJson revoked = PJson::parse(firstEvent(*b, "advancedMsg", 35)->data);
    EXPECT_EQ(revoked["clientMsgID"], id);
    EXPECT_EQ(revoked["revokerID"], kAlice);
    // Both chat lists show the notice: each conversation's latest message follows.
    for (CorePeer* p : {a.get(), b.get()}) {
        // The revoke event and the conversation change are separate events, so having seen the
        // first does not prove the second. The list has followed once its latest message has
        // content type 2101 instead of the text's own type.
        ASSERT_TRUE(waitUntil([&] { return latestTypeOf(*p, kAliceBob) == 2101; }))
            << "the list still shows the revoked text";
    }

    ASSERT_EQ(a->addFriend(kBob, "hi Bob, add me?").errCode, 0);
    ASSERT_TRUE(waitUntil([&] { return firstEvent(*b, "friend", 16).has_value(); }));
    const PJson request = PJson::parse(firstEvent(*b, "friend", 16)->data);
    EXPECT_EQ(request["fromUserID"], kAlice);
    EXPECT_EQ(request["toUserID"], kBob);
    EXPECT_EQ(request["reqMsg"], "hi Bob, add me?");

    // With an empty receiver and a group ID the same call addresses a group.
    const PeerAnswer group = a->wait(a->sendText("", "g1", "hello group"));
    ASSERT_EQ(group.errCode, 0) << group.errMsg;
    // The count is 2 because the direct text received earlier still counts after its revoke. The
    // group message is therefore the last entry, which back() picks.
    ASSERT_TRUE(waitUntil([&] { return b->receivedCount() == 2; }));
    const PJson got = b->received().back();
    EXPECT_EQ(got["groupID"], "g1");
    EXPECT_EQ(got["sessionType"], 3);
}

// Both messages go to the same group, so the two revokes differ only in who asks: Bob, a plain
// member, for Alice's message, then Alice, the owner, for Bob's.
TEST_F(PeerFeatures, GroupRevokesOfOthersMessagesAreTheServersCall) {
    auto a = alice();
    auto b = bob();
    const PeerAnswer fromBob = b->wait(b->sendText("", "g1", "bob's slip"));
    const PeerAnswer fromAlice = a->wait(a->sendText("", "g1", "alice's note"));
    ASSERT_EQ(fromBob.errCode, 0) << fromBob.errMsg;
    ASSERT_EQ(fromAlice.errCode, 0) << fromAlice.errMsg;
    // Each side waits for one message, the other's: a core does not count its own sends here.
    ASSERT_TRUE(waitUntil([&] { return a->receivedCount() == 1 && b->receivedCount() == 1; }));

    // A group's conversation ID is "sg_" followed by the group ID. The refusal is the relay's own
    // kNoRight, not the 10005 that a non-sender gets in a one-to-one chat, which shows that the
    // question reached the server.
    const PeerAnswer member = b->revoke("sg_g1", fromAlice.json()["clientMsgID"]);
    EXPECT_EQ(member.errCode, backend::Relay::kNoRight) << "a plain member: refused by the server";
    const std::string id = fromBob.json()["clientMsgID"];
    const PeerAnswer owner = a->revoke("sg_g1", id);
    ASSERT_EQ(owner.errCode, 0) << "the owner revokes a member's message: " << owner.errMsg;
    ASSERT_TRUE(waitUntil([&] { return firstEvent(*b, "advancedMsg", 35).has_value(); }));
    const PJson revoked = PJson::parse(firstEvent(*b, "advancedMsg", 35)->data);
    EXPECT_EQ(revoked["clientMsgID"], id);
    EXPECT_EQ(revoked["revokerID"], kAlice);
    EXPECT_EQ(revoked["sourceMessageSendID"], kBob);
    // The revoker's core reports the revoke as well, so Alice's event is checked apart from Bob's.
    ASSERT_TRUE(waitUntil([&] { return firstEvent(*a, "advancedMsg", 35).has_value(); }));
    const PJson own = PJson::parse(firstEvent(*a, "advancedMsg", 35)->data);
    EXPECT_EQ(own["sourceMessageSendID"], kBob) << "the revoker's own tip names the sender";
    EXPECT_EQ(own["revokerRole"], 60);
}

TEST_F(PeerFeatures, OddlyTypedMessageFromAPeerNeitherStopsNorMisfilesAtTheReceiver) {
    auto a = alice();
    auto b = bob();
    WsClient raw(origin);  // alice's second link, sending what her core never would
    ASSERT_EQ(raw.login(kAlice, signIn(origin, "alice", "alice-pw"))["errCode"], 0);
    // Here groupID is a number and createTime is a word, while the receiver and session type 1 are
    // well formed. The message can thus still be delivered as a one-to-one text.
    const PJson odd = {{"clientMsgID", "odd-1"}, {"sendID", kAlice},   {"recvID", kBob},
                       {"groupID", 5},            {"sessionType", 1}, {"createTime", "soon"},
                       {"contentType", 101},      {"textElem", {{"content", "odd"}}}};
    ASSERT_EQ(raw.exchange(PJson{{"type", "send"}, {"id", 1}, {"message", odd}})["errCode"], 0);
    // A normal message follows the odd one. Its arrival shows that the odd message did not block
    // what comes after it.
    ASSERT_EQ(a->wait(a->sendText(kBob, "", "after")).errCode, 0);
    ASSERT_TRUE(waitUntil([&] { return b->receivedCount() == 2; }));
    const auto got = b->received();
    EXPECT_EQ(got[0]["groupID"], "") << "filed by the server's reading";
    EXPECT_EQ(got[1]["textElem"]["content"], "after");
    const PJson list = b->conversations().json();
    // Bob's seeded group is listed from his joining on, after the chat with news.
    ASSERT_EQ(list.size(), 2u) << list.dump();
    EXPECT_EQ(list[0]["conversationID"], kAliceBob);
    EXPECT_EQ(list[1]["conversationType"], 3);
}

TEST_F(PeerFeatures, AnEditReachesThePeerAsABusinessNotice) {
    auto a = alice();
    auto b = bob();
    const PeerAnswer sent = a->wait(a->sendText(kBob, "", "helo"));
    ASSERT_EQ(sent.errCode, 0);
    // Both identifiers are needed later: the HTTP call names the message by its seq, while the
    // notice names it by clientMsgID.
    const PJson msg = sent.json();
    ASSERT_TRUE(waitUntil([&] { return b->receivedCount() == 1; }));

    QNetworkAccessManager nam;
    QNetworkRequest edit(QUrl(origin + "/biz/msgs/edit"));
    edit.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    edit.setRawHeader("Authorization", "Bearer " + QByteArray::fromStdString(signIn(origin, "alice", "alice-pw")));
    const PJson body = {{"conversationID", kAliceBob}, {"seq", msg["seq"]}, {"text", "hello"}};
    // The call returns at once, so the reply is polled until finished. The manager is the reply's
    // parent and frees it when the test ends.
    QNetworkReply* saved = nam.post(edit, QByteArray::fromStdString(body.dump()));
    ASSERT_TRUE(waitUntil([&] { return saved->isFinished(); }));
    ASSERT_EQ(saved->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200) << saved->readAll().toStdString();

    ASSERT_TRUE(waitUntil([&] { return firstEvent(*b, "customBusiness", 45).has_value(); }));
    const PJson notice = PJson::parse(firstEvent(*b, "customBusiness", 45)->data);
    EXPECT_EQ(notice["key"], "tavro.edit");
    EXPECT_EQ(notice["data"]["clientMsgID"], msg["clientMsgID"]);
    EXPECT_EQ(notice["data"]["text"], "hello");
}

TEST_F(PeerFeatures, UploadedFileIsServedBackAndNeedsAToken) {
    auto a = alice();
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    // The 300,003 bytes end in a different text, so a copy that loses its tail cannot pass the
    // comparison below.
    const QByteArray bytes = QByteArray(300'000, 'z') + "end";
    file.write(bytes);
    // The upload opens the file by its path, so bytes still in this object's buffer would be
    // missing from it.
    file.flush();
    const PeerAnswer up =
        a->upload({{"id", "up-1"}, {"filePath", file.fileName().toStdString()},
                   {"name", "../notes/report.txt"}, {"contentType", "text/plain"}});
    ASSERT_EQ(up.errCode, 0) << up.errMsg;
    const QString url = QString::fromStdString(up.json()["url"].get<std::string>());
    EXPECT_TRUE(url.startsWith(origin + "/im-api/third/files/")) << url.toStdString();
    EXPECT_TRUE(url.endsWith("/report.txt")) << "only the name's last part is kept";
    // Progress arrives as events beside the answer, so the last one is polled until it reports
    // 100.
    ASSERT_TRUE(waitUntil([&] {
        const auto ev = a->events("upload");
        return !ev.empty() && PJson::parse(ev.back().data)["progress"] == 100;
    }));

    QNetworkAccessManager nam;
    // This request carries no token, yet the file comes back whole. The token rule tested below is
    // for uploading.
    QNetworkReply* got = nam.get(QNetworkRequest(QUrl(url)));
    ASSERT_TRUE(waitUntil([&] { return got->isFinished(); }));
    EXPECT_EQ(got->readAll(), bytes);

    QNetworkRequest anonymous(QUrl(origin + "/im-api/third/upload?name=x"));
    anonymous.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
    QNetworkReply* refused = nam.post(anonymous, QByteArray("data"));
    ASSERT_TRUE(waitUntil([&] { return refused->isFinished(); }));
    // The refusal is read from the errCode in the JSON body, not from the HTTP status.
    EXPECT_EQ(PJson::parse(refused->readAll().toStdString())["errCode"], 1501);
}

}  // namespace
}  // namespace fenk::test
