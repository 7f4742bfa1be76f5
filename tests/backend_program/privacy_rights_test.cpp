// Rights that rest on another person's say, on the fenk-backend program: a
// pair's peer is shown on a card only when both made the pair public, the
// moments hide-from list holds for non-friends too, and a move refused by a
// full circle changes nothing, and a vault's files load only with their
// owner's token while other uploads stay open to whoever has the address.
#include "im_test_link.h"

#include "api/biz_api.h"

using namespace fenk;

namespace {

// Every test gets its own program and signs in alice (u1001) and bob (u1002) afresh, so settings,
// friendships and circles changed in one test do not carry over.
class PrivacyRightsTest : public test::ProgramRoutesTest {
protected:
    void SetUp() override {
        alice = tokenOf("alice", "alice-demo-1");
        bob = tokenOf("bob", "bob-demo-2");
    }
    // Returns the address of the stored file, or an empty string when the reply has no "data" or
    // no "url" in it.
    QString upload(const QByteArray& token, const QByteArray& bytes) {
        static auto* nam = new QNetworkAccessManager;
        QNetworkRequest request{QUrl(backend.origin() + "/im-api/third/upload?name=sealed.bin")};
        request.setRawHeader("token", token);
        QNetworkReply* reply = nam->post(request, bytes);
        test::waitUntil([&] { return reply->isFinished(); }, test::kProgramDeadline);
        const Json j = Json::parse(reply->readAll().toStdString(), nullptr, false);
        reply->deleteLater();
        return QString::fromStdString(j.value("data", Json::object()).value("url", std::string()));
    }
    // The status of a download with these headers.
    int fetch(const QString& url, const QByteArray& header = {}, const QByteArray& value = {}) {
        // The manager is created once and kept for the whole process, so it outlives each reply
        // and its deferred deletion.
        static auto* nam = new QNetworkAccessManager;
        QNetworkRequest request{QUrl(url)};
        // Without a header name the request goes out with no credentials at all, which is how the
        // open upload is checked.
        if (!header.isEmpty()) request.setRawHeader(header, value);
        QNetworkReply* reply = nam->get(request);
        test::waitUntil([&] { return reply->isFinished(); }, test::kProgramDeadline);
        // If no HTTP answer came, the attribute is unset and the status reads 0, which matches no
        // expected row.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status;
    }
    QByteArray alice, bob;
};

TEST_F(PrivacyRightsTest, APairsPeerIsShownOnlyWhenBothMadeItPublic) {
    ASSERT_EQ(call("POST", "/biz/pairs/invite", alice, {{"to", "u1002"}, {"kind", "bestie"}, {"public", true}}).status,
              200);
    ASSERT_EQ(call("POST", "/biz/pairs/accept", bob, {{"from", "u1001"}, {"public", false}}).status, 200);
    // The path names the peer, so alice asks about u1002 and bob about u1001. A missing
    // "canShowPeer" counts as true, so leaving the field out cannot pass for a refusal to show.
    const auto canShow = [&](const QByteArray& token, const char* peer) {
        const test::ProgramAnswer a = call("GET", QStringLiteral("/biz/pairs/timeline/%1?tz=0").arg(peer), token);
        EXPECT_EQ(a.status, 200) << a.body.dump();
        return a.body.value("canShowPeer", true);
    };
    EXPECT_FALSE(canShow(alice, "u1002")) << "bob keeps the pair private";
    EXPECT_FALSE(canShow(bob, "u1001"));
    // Each user sets only their own side, naming the other in the path. Bob's change completes the
    // agreement, and from then on both directions answer true.
    ASSERT_EQ(call("PUT", "/biz/pairs/u1001/public", bob, {{"public", true}}).status, 200);
    EXPECT_TRUE(canShow(alice, "u1002"));
    EXPECT_TRUE(canShow(bob, "u1001"));
    // Bob's side is still public here, so one withdrawal is enough to hide the peer.
    ASSERT_EQ(call("PUT", "/biz/pairs/u1002/public", alice, {{"public", false}}).status, 200);
    EXPECT_FALSE(canShow(bob, "u1001")) << "alice took hers back";
}

TEST_F(PrivacyRightsTest, TheHideFromListHoldsForNonFriends) {
    api::AuthResult bobLink;
    bobLink.userID = QStringLiteral("u1002");
    bobLink.imToken = QString::fromUtf8(bob);
    test::ImTestLink link(backend.port(), bobLink);
    // Bob ends the friendship first, so what follows tests him as a stranger.
    ASSERT_EQ(link.request({{"type", "friendDelete"}, {"userID", "u1001"}}, 2)["errCode"], 0);
    // A reply without "posts" counts as zero, the same as being hidden. The check for more than
    // zero below must therefore come first, to show that bob can see posts at all.
    const auto bobSees = [&] {
        return call("GET", "/biz/moments/user/u1001", bob).body.value("posts", Json::array()).size();
    };
    ASSERT_EQ(call("PUT", "/biz/moments/settings", alice, {{"strangerTen", true}}).status, 200);
    ASSERT_GT(bobSees(), 0u) << "a stranger sees the last public posts";
    // "strangerTen" is sent again as true, so the hide-from list is the only thing that differs
    // from the settings under which bob saw posts.
    ASSERT_EQ(call("PUT", "/biz/moments/settings", alice, {{"strangerTen", true}, {"hideFrom", {"u1002"}}}).status,
              200);
    EXPECT_EQ(bobSees(), 0u) << "hidden from bob, friend or not";
}

TEST_F(PrivacyRightsTest, AMoveRefusedByAFullCircleChangesNothing) {
    api::AuthResult aliceLink;
    aliceLink.userID = QStringLiteral("u1001");
    aliceLink.imToken = QString::fromUtf8(alice);
    test::ImTestLink link(backend.port(), aliceLink);
    // A circle holds 500 chats: alice's own groups fill it.
    Json chats = Json::array();
    // Makes groups full0 to full499. A group's chat is named by its id with "sg_" in front, so
    // full0 becomes sg_full0 in the circle. The request numbers run from 10 to 509, so no two are
    // alike.
    for (int i = 0; i < 500; ++i) {
        const std::string id = "full" + std::to_string(i);
        const Json made = link.request(
            {{"type", "groupCreate"}, {"group", {{"groupID", id}, {"groupName", id}}}, {"memberIDs", Json::array()}},
            10 + i);
        ASSERT_EQ(made["errCode"], 0) << made.dump();
        chats.push_back("sg_" + id);
    }
    const test::ProgramAnswer filled =
        call("PUT", "/biz/circle", alice, {{"groups", {{{"id", "g1"}, {"name", "all"}, {"chats", chats}}}}});
    ASSERT_EQ(filled.status, 200) << filled.body.dump();
    // Taken after the circle is full, to compare the whole answer with the one after the refusal.
    const Json before = call("GET", "/biz/circle", alice).body;
    // This chat would be the 501st, and g2 does not exist yet. A server that created the group
    // before checking the limit would leave it behind empty.
    const test::ProgramAnswer refused =
        call("POST", "/biz/circle/chats", alice, {{"chat", "si_u1001_u1002"}, {"group", "g2"}, {"name", "new"}});
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(call("GET", "/biz/circle", alice).body, before) << "no empty group is left behind";
    // sg_full0 is already among the 500, so moving it keeps the count at 500 and the limit does
    // not apply, even though g2 has to be created.
    EXPECT_EQ(call("POST", "/biz/circle/chats", alice, {{"chat", "sg_full0"}, {"group", "g2"}, {"name", "new"}}).status,
              200)
        << "a chat already in the circle still moves";
}

TEST_F(PrivacyRightsTest, AVaultsFilesLoadOnlyWithTheirOwnersToken) {
    api::BizApi api([t = QString::fromUtf8(alice)] { return t; }, [] { return QString(); });
    const api::VaultKey key{QString::fromLatin1(QByteArray(16, 'a').toBase64()), 200000,
                            QString::fromLatin1(QByteArray(60, 'a').toBase64())};
    ASSERT_EQ(test::bizStatus(api.setupVault(key)), 0);
    // Both files are uploaded by alice in the same way. Only the first is then named by a vault
    // item, so that alone explains any difference in who can load them.
    const QString sealed = upload(alice, QByteArray(64, 's')), open = upload(alice, QByteArray(64, 'o'));
    ASSERT_FALSE(sealed.isEmpty() || open.isEmpty());
    // The path starts with a slash, so part 0 is empty and the id after im-api, third and files is
    // part 4. Its 32 characters at 4 bits each make 128 bits.
    EXPECT_EQ(QUrl(sealed).path().split('/').value(4).size(), 32) << "a 128-bit id names each file";
    ASSERT_EQ(test::bizStatus(api.addVaultItem(sealed, "meta", 64, "")), 0);
    // Refusals are 404 rather than 401 or 403, so the answer does not tell a stranger that the
    // file exists. The owner's token is accepted in either header.
    const struct {
        const char* who;
        QByteArray header, value;
        int status;
    } rows[] = {
        {"no token", {}, {}, 404},
        {"another user's token", "Authorization", "Bearer " + bob, 404},
        {"a made-up token", "token", "not-a-token", 404},
        {"the owner's bearer token", "Authorization", "Bearer " + alice, 200},
        {"the owner's token header", "token", alice, 200},
    };
    for (const auto& row : rows) EXPECT_EQ(fetch(sealed, row.header, row.value), row.status) << row.who;
    EXPECT_EQ(fetch(open), 200) << "an upload no vault names (chat pictures, avatars, posts) stays open";
}

}  // namespace
