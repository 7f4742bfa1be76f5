// Stories are rows of a table of their own: a store of an earlier version,
// which kept each story as a document, is moved over at its first start,
// once, and its stories are answered as before; the story list reads the
// rows of the owners it lists, not every story that is up.
#include "backend/program/local_server.h"
#include "backend/program/program_store.h"
#include "backend_program/store_count.h"
#include "backend/stories/story_book.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

using namespace fenk;
using backend::StoryBook;

namespace {

using fenk::test::countOf;

constexpr qint64 kNow = 2'000'000'000'000;

Json storyOf(int i, const std::string& owner, const char* mode, qint64 at) {
    const std::string id = "st" + std::to_string(i);
    return {{"id", id},     {"owner", owner},  {"media", {{"type", "img"}, {"url", "/media/story/s01.jpg"}}},
            {"filter", ""}, {"overlays", Json::array()}, {"visibility", {{"mode", mode}}},
            {"at", at},     {"expires", at + StoryBook::kLifeMs}};
}

// A book on the given table, everyone friends with everyone named in friendsOf.
StoryBook::Env envOn(backend::StoryTable* table, Json& data, QStringList friendsOf) {
    StoryBook::Env env;
    env.friends = [](const QString&, const QString&) { return true; };
    env.friendIDs = [friendsOf](const QString&) { return friendsOf; };
    env.blacklisted = [](const QString&, const QString&) { return false; };
    env.ownUpload = [](const QString&, const QString&) { return true; };
    env.now = [] { return kNow; };
    env.nameOf = [](const QString& u) { return u; };
    env.edit = [&data](const char* kind, const std::string& key) -> Json& { return data[kind][key]; };
    env.erase = [&data](const char* kind, const std::string& key) {
        if (data.contains(kind) && data[kind].is_object()) data[kind].erase(key);
    };
    env.table = table;
    return env;
}

TEST(StoryTableTest, AStoreOfAnEarlierVersionIsMovedOverOnceAndServedTheSame) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/state";
    {
        backend::LocalServer server;
        backend::program_store::start(server, folder, {}, {});
        // As an earlier version wrote them: one document per story.
        server.store.put("stories", "/st1", storyOf(1, "u1001", "public", kNow - 3'600'000));
        server.store.put("stories", "/st2", storyOf(2, "u1001", "square", kNow - 1'800'000));
        server.store.put("stories", "/st3", storyOf(3, "u1002", "public", kNow - 600'000));
        server.store.touchAll();
        server.store.commit();
    }
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "the start that moves the stories" : "the start after");
        backend::LocalServer server;
        backend::program_store::start(server, folder, {}, {});
        server.store.commit();
        EXPECT_EQ(countOf(server, "SELECT count(*) FROM docs WHERE kind='stories'"), 0);
        EXPECT_EQ(countOf(server, "SELECT count(*) FROM stories"), 3);
        backend::StoryTable table(&server.store.db(), [&] { server.store.begin(); });
        Json data = Json::object();
        StoryBook book(data, envOn(&table, data, {"u1001", "u1002"}));
        const Json feed = book.feed("u1003").body;
        ASSERT_EQ(feed["friends"].size(), 2u) << feed.dump();
        EXPECT_EQ(feed["friends"][0]["user"], "u1001") << "friends in the order of their first story";
        ASSERT_EQ(feed["friends"][0]["stories"].size(), 2u);
        EXPECT_EQ(feed["friends"][0]["stories"][0]["id"], "st1") << "oldest first";
        EXPECT_EQ(feed["friends"][1]["stories"][0]["id"], "st3");
        const Json square = book.squareFeed("u1003", 10, false).body;
        ASSERT_EQ(square["items"].size(), 1u);
        EXPECT_EQ(square["items"][0]["latest"]["id"], "st2");
        EXPECT_EQ(book.story("u1003", "st3").status, 200);
    }
}

TEST(StoryTableTest, TheStoryListReadsTheRowsOfTheOwnersItLists) {
    Json data = Json::object();
    StoryBook book(data, envOn(nullptr, data, {"u5", "u6"}));
    // Posted through the book: 40 owners, five stories each.
    for (int i = 0; i < 200; ++i) {
        const QString owner = QString("u%1").arg(i % 40);
        const auto posted = book.publish(owner, {{"media", {{"type", "img"}, {"url", "own-" + std::to_string(i)}}}});
        ASSERT_EQ(posted.status, 200) << posted.body.dump();
    }
    const std::size_t before = book.rowsRead();
    const Json feed = book.feed("u7").body;
    ASSERT_EQ(feed["friends"].size(), 2u);
    EXPECT_EQ(feed["friends"][0]["stories"].size(), 5u);
    EXPECT_EQ(feed["mine"].size(), 5u);
    EXPECT_EQ(book.rowsRead() - before, 15u) << "the reader's own and the two friends' stories, none of the other 185";
}

}  // namespace
