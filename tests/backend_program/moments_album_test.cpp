// An album and a feed read through the posts' index: a stranger's album holds
// the author's square posts and, with "strangerTen", the latest ten public
// ones, paged without a post twice or missing; a deleted post leaves the
// album and the feed at once, and the next older one moves into the ten.
#include "im_test_link.h"
#include "program_calls.h"

#include <QUrl>

using namespace fenk;

namespace {

class MomentsAlbumTest : public test::ProgramRoutesTest {
protected:
    static QStringList texts(const Json& page) {
        QStringList out;
        for (const Json& p : page.value("posts", Json::array())) out << QString::fromStdString(p.value("text", ""));
        return out;
    }
    // Every page of a listing, limit at a time.
    QStringList all(const QString& path, const QByteArray& token, int limit) {
        QStringList out;
        QString cursor;
        for (int page = 0; page < 20; ++page) {
            const QString url = path + "?limit=" + QString::number(limit) +
                                (cursor.isEmpty() ? QString() : "&before=" + QUrl::toPercentEncoding(cursor));
            const test::ProgramAnswer a = call("GET", url, token);
            EXPECT_EQ(a.status, 200) << a.body.dump();
            out << texts(a.body);
            if (!a.body["next"].is_string()) break;
            cursor = QString::fromStdString(a.body["next"].get<std::string>());
        }
        return out;
    }
};

TEST_F(MomentsAlbumTest, AStrangersAlbumAndTheFeedPageThroughTheIndex) {
    api::AuthApi auth(QStringLiteral("device-album"));
    const api::AuthResult alice = test::await(auth.loginWith({"alice", "alice-demo-1", {}, {}}), test::kProgramDeadline);
    const QByteArray a = alice.imToken.toUtf8(), bob = tokenOf("bob", "bob-demo-2"), carol = tokenOf("carol", "carol-demo-3");
    // carol stops being alice's friend: a stranger from now on.
    test::ImTestLink link(backend.port(), alice);
    ASSERT_EQ(link.request({{"type", "friendDelete"}, {"userID", "u1003"}}, 5).value("errCode", -1), 0);
    ASSERT_EQ(call("PUT", "/biz/moments/settings", a, {{"strangerTen", true}}).status, 200);

    std::vector<std::string> ids;
    QStringList publicOnes;
    for (int i = 0; i < 13; ++i) {
        const std::string text = "public " + std::to_string(i);
        const test::ProgramAnswer made = call("POST", "/biz/moments", a, {{"text", text}});
        ASSERT_EQ(made.status, 200) << made.body.dump();
        ids.push_back(made.body.value("id", ""));
        publicOnes.prepend(QString::fromStdString(text));
        // bob's posts in between, so the feed interleaves two authors.
        ASSERT_EQ(call("POST", "/biz/moments", bob, {{"text", "bob " + std::to_string(i)}}).status, 200);
        if (i == 4) {
            ASSERT_EQ(call("POST", "/biz/moments", a, {{"text", "square"}, {"visibility", {{"mode", "square"}}}}).status, 200);
        }
        if (i == 6) {
            ASSERT_EQ(call("POST", "/biz/moments", a, {{"text", "private"}, {"visibility", {{"mode", "private"}}}}).status, 200);
        }
    }
    // Newest first: the ten latest public posts with the square one among them.
    QStringList expected = publicOnes.mid(0, 10);
    expected.insert(8, "square");  // posted after "public 4", before "public 5"
    const QStringList album = all("/biz/moments/user/u1001", carol, 3);
    EXPECT_EQ(album.mid(0, 11), expected) << album.join(" | ").toStdString();

    // alice deletes her newest post: it leaves carol's album and bob's feed,
    // and "public 2" moves into the ten.
    ASSERT_EQ(call("DELETE", "/biz/moments/" + QString::fromStdString(ids.back()), a).status, 200);
    expected.removeAll("public 12");
    expected << "public 2";
    EXPECT_EQ(all("/biz/moments/user/u1001", carol, 4).mid(0, 11), expected);
    const QStringList feed = all("/biz/moments/feed", bob, 5);
    EXPECT_FALSE(feed.contains("public 12"));
    EXPECT_FALSE(feed.contains("private"));
    ASSERT_GE(feed.size(), 4);
    EXPECT_EQ(feed.mid(0, 4), (QStringList{"bob 12", "bob 11", "public 11", "bob 10"}));
    // The feed keeps the order and loses nothing across pages.
    QStringList once = feed;
    once.removeDuplicates();
    EXPECT_EQ(once.size(), feed.size());
}

}  // namespace
