// The moments' index is made while the data loads, before any request could
// wait for it, and afterwards the book's own adds and removes, reads, kinds new
// to the data and full commits keep it in step without indexing every post
// again, and a removal moves one post rather than every post after it.
#include "backend/moments/moments_book.h"
#include "backend/moments/moments_routes.h"
#include "backend/program/local_server.h"

#include <gtest/gtest.h>

#include <functional>

using namespace fenk;

namespace {

QStringList postTexts(const Json& page) {
    QStringList out;
    for (const Json& p : page.value("posts", Json::array())) out << QString::fromStdString(p.value("text", ""));
    return out;
}

TEST(MomentsIndexTest, MadeWhileLoadingAndNeverMadeAgainByLaterWork) {
    backend::LocalServer server;
    // As the store hands them over: posts already in the data, oldest first.
    Json& posts = server.data["momentPosts"] = Json::object();
    for (int i = 0; i < 300; ++i) {
        const std::string id = "m" + std::to_string(i + 1);
        posts[id] = {{"id", id},
                     {"author", i % 3 == 0 ? "u1002" : "u1001"},
                     {"text", "post " + std::to_string(i)},
                     {"visibility", {{"mode", "public"}}},
                     {"likes", Json::array()},
                     {"comments", Json::array()},
                     {"at", 1'000 + i}};
    }
    server.data["moments"] = {{"seeded", true}};
    server.loadData();
    backend::MomentsBook& book = backend::momentsBookOf(server);
    ASSERT_EQ(book.indexRebuilds(), 1u) << "made while loading, not by the first request";
    EXPECT_EQ(book.postCount(), 300);

    QString made;
    struct Step {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<Step> steps = {
        {"a feed page", [&] { EXPECT_EQ(postTexts(book.feed("u1001", {}, 20).body).size(), 20); }},
        {"a page over every post",
         [&] {
             const auto page = book.pageWhere("u1002", {}, 5, [](const Json&) { return true; });
             EXPECT_EQ(postTexts(page.body).size(), 5);
         }},
        {"a new post",
         [&] {
             const auto o = book.create("u1001", Json{{"text", "fresh"}});
             ASSERT_EQ(o.status, 200) << o.body.dump();
             made = QString::fromStdString(o.body.value("id", ""));
         }},
        {"a kind new to the data", [&] { server.data["aKindNotSeenBefore"] = Json::object(); }},
        {"a commit of every kind",
         [&] {
             server.store.touchAll();
             server.store.commit();
         }},
        {"an old post removed", [&] { EXPECT_EQ(book.remove("u1001", "m2").status, 200); }},
        {"a post read after the removal", [&] { EXPECT_EQ(book.post("u1001", "m299").status, 200); }},
        {"the post that filled its place, read", [&] { EXPECT_EQ(book.post("u1001", made).status, 200); }},
        {"the newest post removed", [&] {
             const auto o = book.create("u1001", Json{{"text", "short-lived"}});
             ASSERT_EQ(o.status, 200);
             EXPECT_EQ(book.remove("u1001", QString::fromStdString(o.body.value("id", ""))).status, 200);
         }},
        {"a like", [&] { EXPECT_EQ(book.like("u1001", made, Json{{"on", true}}).status, 200); }},
        {"the next feed page", [&] { EXPECT_EQ(postTexts(book.feed("u1001", {}, 20).body).size(), 20); }},
    };
    for (const Step& step : steps) {
        step.run();
        EXPECT_EQ(book.indexRebuilds(), 1u) << step.name;
        // A removal moves one post, not every post after it.
        EXPECT_EQ(book.indexPlaceScans(), 0u) << step.name;
    }
    // Still in step: the new post first, the removed one gone, nothing twice.
    EXPECT_EQ(book.postCount(), 300);
    QStringList feed = postTexts(book.feed("u1001", {}, 50).body);
    ASSERT_FALSE(feed.isEmpty());
    EXPECT_EQ(feed.first(), "fresh");
    EXPECT_FALSE(feed.contains("post 1"));
    EXPECT_EQ(feed.removeDuplicates(), 0);
}

}  // namespace
