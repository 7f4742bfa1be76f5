// The moment posts live in a table of their own, read by the page:
//  - posts handed over as documents (a state file, a store of an earlier
//    version) move into the table at load, once, and are served as before;
//  - later work (posts made, removed, liked, commits of every kind) keeps
//    the table and the pages in step;
//  - a page reads the rows it shows, not the other posts, and a walk over
//    every post keeps none of them in memory;
//  - an album page reads only the posts of modes its viewer may see, and a
//    table of an earlier version gets its posts' modes filled at start, once.
#include "backend/moments/moments_book.h"
#include "backend/moments/moments_routes.h"
#include "backend/program/local_server.h"
#include "backend/program/program_store.h"
#include "backend_program/store_count.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <functional>

using namespace fenk;

namespace {

using fenk::test::countOf;

// A body without posts, such as that of a refused request, gives an empty list, so callers see a
// wrong size or content and no exception.
QStringList postTexts(const Json& page) {
    QStringList out;
    for (const Json& p : page.value("posts", Json::array())) out << QString::fromStdString(p.value("text", ""));
    return out;
}

// The id runs one ahead of the text: i = 7 gives id m8 with the text "post 7". The time is 1000 +
// i, so a higher i is a newer post. The tests below derive their expected order from this.
Json postOf(int i, const std::string& author, const char* mode = "public") {
    const std::string id = "m" + std::to_string(i + 1);
    return {{"id", id},
            {"author", author},
            {"text", "post " + std::to_string(i)},
            {"visibility", {{"mode", mode}}},
            {"likes", Json::array()},
            {"comments", Json::array()},
            {"at", 1'000 + i}};
}

TEST(MomentPostsTest, PostsHandedOverAsDocumentsMoveAtLoadAndLaterWorkKeepsThemInStep) {
    backend::LocalServer server;
    // As a state file hands them over: posts in the data, oldest first.
    Json& posts = server.data["momentPosts"] = Json::object();
    // Every third post is u1002's, which makes 100 of theirs and 200 of u1001's.
    for (int i = 0; i < 300; ++i) {
        const Json p = postOf(i, i % 3 == 0 ? "u1002" : "u1001");
        posts[p["id"].get<std::string>()] = p;
    }
    server.data["moments"] = {{"seeded", true}};
    // The move out of the data happens in this call, so the posts have to be in place before it;
    // afterwards the data's own map is empty.
    server.loadData();
    backend::MomentsBook& book = backend::momentsBookOf(server);
    EXPECT_EQ(book.postCount(), 300);
    EXPECT_TRUE(server.data["momentPosts"].empty()) << "moved, not kept twice";

    // Filled by the step that makes a post and used by the later steps that read and like it, so
    // the steps depend on their order.
    QString made;
    struct Step {
        const char* name;
        std::function<void()> run;
    };
    // The steps add and remove equally: "fresh" adds one, m2 goes, and "short-lived" comes and
    // goes. The count therefore ends at 300, where it began.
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
             // Touching every kind makes this commit cover the post documents, now empty in the
             // data, and the kind added one step earlier. The posts in the table have to survive
             // it.
             server.store.touchAll();
             server.store.commit();
         }},
        {"an old post removed", [&] { EXPECT_EQ(book.remove("u1001", "m2").status, 200); }},
        {"a post read after the removal", [&] { EXPECT_EQ(book.post("u1001", "m299").status, 200); }},
        {"the new post, read", [&] { EXPECT_EQ(book.post("u1001", made).status, 200); }},
        {"the newest post removed in the turn it was made", [&] {
             // No commit runs between making and removing this post, so the later commit must not
             // bring it back from work still waiting to be written.
             const auto o = book.create("u1001", Json{{"text", "short-lived"}});
             ASSERT_EQ(o.status, 200);
             EXPECT_EQ(book.remove("u1001", QString::fromStdString(o.body.value("id", ""))).status, 200);
         }},
        {"a like", [&] { EXPECT_EQ(book.like("u1001", made, Json{{"on", true}}).status, 200); }},
        {"a commit", [&] { server.store.commit(); }},
        {"the next feed page", [&] { EXPECT_EQ(postTexts(book.feed("u1001", {}, 20).body).size(), 20); }},
    };
    // An ASSERT inside a step returns from that lambda only, and the following steps still run. If
    // the new post is refused, made stays empty and the steps that use it fail too; the trace
    // names each one.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
    }
    // Still in step: the new post first, the removed one gone, nothing twice.
    EXPECT_EQ(book.postCount(), 300);
    QStringList feed = postTexts(book.feed("u1001", {}, 50).body);
    ASSERT_FALSE(feed.isEmpty());
    EXPECT_EQ(feed.first(), "fresh");
    EXPECT_FALSE(feed.contains("post 1"));
    EXPECT_FALSE(feed.contains("short-lived"));
    // removeDuplicates answers how many entries it took out, so 0 means that no post was listed
    // twice. It changes the list, which is why feed is not const.
    EXPECT_EQ(feed.removeDuplicates(), 0);
    const Json liked = book.post("u1001", made).body;
    ASSERT_EQ(liked["likes"].size(), 1u) << "the like was written with its commit";
    EXPECT_EQ(liked["likes"][0]["user"], "u1001");
}

TEST(MomentPostsTest, AStoreOfAnEarlierVersionIsMovedOverOnceAndServedTheSame) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/state";
    constexpr int kPosts = 120;
    {
        // The rows as an earlier version wrote them: one document per post.
        backend::LocalServer server;
        backend::program_store::start(server, folder, {}, {});
        for (const char* u : {"u1001", "u1002"}) server.accounts.addAccount(u, u, {});
        // Every fourth post is square, 30 of the 120 (post 0, post 4, up to post 116), and the
        // other 90 are private.
        for (int i = 0; i < kPosts; ++i) {
            Json p = postOf(i, "u1001", i % 4 == 0 ? "square" : "private");
            // Post 7, with id m8, is private and carries a like and a comment, to show that a
            // post's whole content comes through the move.
            if (i == 7) {
                p["likes"] = Json::array({Json{{"user", "u1001"}, {"at", 5'000}}});
                p["comments"] = Json::array({Json{{"id", "c1"}, {"user", "u1001"}, {"text", "kept"}, {"at", 5'001}}});
            }
            // Written to the store as documents under "/" and the id, past the book and its table,
            // so that the next start finds posts it still has to move.
            server.store.put("momentPosts", "/" + p["id"].get<std::string>(), p);
        }
        server.store.put("moments", "/seeded", true);
        server.store.put("moments", "/seq", kPosts);
        server.store.markInitialized();
        server.store.touchAll();
        server.store.commit();
    }
    const auto served = [](backend::MomentsBook& book) {
        // The author's album in pages, and a stranger's view of it (square posts only).
        QStringList own;
        // An empty cursor asks for the first page. The walk ends when next is not a string or is
        // empty; 120 posts at 50 a page come as 50, 50 and 20.
        QString next;
        do {
            const Json page = book.userPosts("u1001", "u1001", next, 50).body;
            own << postTexts(page);
            next = page["next"].is_string() ? QString::fromStdString(page["next"].get<std::string>()) : QString();
        } while (!next.isEmpty());
        return std::pair{own, postTexts(book.userPosts("u1002", "u1001", {}, 50).body)};
    };
    // The same folder is started twice. The first start has documents to move, the second must
    // find the work done and serve exactly the same albums.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "the start that moves the posts" : "the start after");
        // A new server for each start, so only what reached the folder carries over from one to
        // the next.
        backend::LocalServer server;
        backend::program_store::start(server, folder, {}, {});
        // Committed before the counts below, which look at the database and so need the move to be
        // written.
        server.store.commit();
        backend::MomentsBook& book = backend::momentsBookOf(server);
        EXPECT_EQ(countOf(server, "SELECT count(*) FROM docs WHERE kind='momentPosts'"), 0);
        EXPECT_EQ(countOf(server, "SELECT count(*) FROM moment_posts"), kPosts);
        if (start == 1) {
            // Has to be checked before served() is called, since its pages read rows and raise the
            // counter.
            EXPECT_EQ(book.table().rowsRead(), 0u) << "nothing moved or read again at start";
        }
        const auto [own, stranger] = served(book);
        ASSERT_EQ(own.size(), kPosts);
        EXPECT_EQ(own.first(), "post 119");
        EXPECT_EQ(own.last(), "post 0");
        // The stranger gets the 30 square posts, which fit in one page of 50. The newest is post
        // 116, the highest multiple of 4 below 120.
        EXPECT_EQ(stranger.size(), 30) << stranger.join(", ").toStdString();
        EXPECT_EQ(stranger.first(), "post 116");
        const Json seven = book.post("u1001", "m8").body;
        EXPECT_EQ(seven["likes"].size(), 1u);
        ASSERT_EQ(seven["comments"].size(), 1u);
        EXPECT_EQ(seven["comments"][0]["text"], "kept");
        EXPECT_EQ(book.post("u1002", "m8").status, 404) << "a private post stays the author's";
    }
}

// The 3000 posts are spread over 30 authors, 100 each. Reading a whole album, or all the posts,
// for one page would go far over the row limits below.
TEST(MomentPostsTest, APageReadsTheRowsItShowsAndAWalkKeepsNoneOfThem) {
    backend::LocalServer server;
    Json& posts = server.data["momentPosts"] = Json::object();
    constexpr int kAuthors = 30, kPosts = 3000;
    for (int i = 0; i < kPosts; ++i) {
        // On the square: every viewer sees every post, so a page skips none.
        const Json p = postOf(i, "u" + std::to_string(2000 + i % kAuthors), "square");
        posts[p["id"].get<std::string>()] = p;
    }
    server.data["moments"] = {{"seeded", true}};
    server.loadData();
    server.store.commit();
    // The posts name u2000 to u2029 as authors, and these accounts give each of them a user; the
    // same ids serve as viewers below.
    for (int a = 0; a < kAuthors; ++a) server.accounts.addAccount(QString("u%1").arg(2000 + a), QString("n%1").arg(a), {});
    backend::MomentsBook& book = backend::momentsBookOf(server);
    const backend::MomentPostTable& table = book.table();

    // Set by the first case and used as the cursor of the second, so those two must run in this
    // order.
    QString albumNext;
    struct Case {
        const char* name;
        std::function<int()> run;  // posts shown
        std::size_t rows;          // at most this many rows read
    };
    // A page may read one row more than it shows, to learn whether another page follows: 21 for 20
    // posts, 6 for 5. A single post costs one row, and the last case costs none because the case
    // before it left m4 in the cache.
    const std::vector<Case> cases = {
        {"an album page",
         [&] {
             const Json page = book.userPosts("u2007", "u2007", {}, 20).body;
             albumNext = QString::fromStdString(page.value("next", ""));
             return int(postTexts(page).size());
         },
         21},
        {"the album's next page",
         [&] { return int(postTexts(book.userPosts("u2007", "u2007", albumNext, 20).body).size()); }, 21},
        {"a page over every post",
         [&] { return int(postTexts(book.pageWhere("u2001", {}, 5, [](const Json&) { return true; }).body).size()); },
         6},
        {"one post", [&] { return book.post("u2003", "m4").status == 200 ? 1 : 0; }, 1},
        {"the same post again, cached", [&] { return book.post("u2003", "m4").status == 200 ? 1 : 0; }, 0},
    };
    // Matched to the cases by position: a case added or moved above needs the same change here.
    const std::vector<int> shown = {20, 20, 5, 1, 1};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // The counter only grows over the test, so each case is measured by the difference around
        // its own run.
        const std::size_t before = table.rowsRead();
        EXPECT_EQ(cases[i].run(), shown[i]);
        EXPECT_LE(table.rowsRead() - before, cases[i].rows);
    }
    // With an empty cursor the second case would have read the first page again and still shown 20
    // posts; this rules that out.
    EXPECT_FALSE(albumNext.isEmpty());

    int visited = 0;
    // The callback's answer says whether to go on. Here it is true at each post, as visited is
    // raised before the comparison, so the walk reaches the end.
    book.eachNewestFirst([&](const Json&) { return ++visited > 0; });
    EXPECT_EQ(visited, kPosts);
    EXPECT_LE(table.cached(), 1u) << "a walk reads its posts one at a time and keeps none";
    // Ten posts more than the cache's cap are read one by one. The limit is checked after the
    // commit, as the trimming happens there and the cache may be larger until then.
    for (int i = 0; i < int(backend::MomentPostTable::kCacheCap) + 10; ++i)
        book.post("u2000", QString("m%1").arg(1 + i));
    server.store.commit();
    EXPECT_LE(table.cached(), backend::MomentPostTable::kCacheCap) << "the commit trims the cache";
}

TEST(MomentPostsTest, AnAlbumPageReadsOnlyThePostsOfModesItsViewerMaySee) {
    backend::LocalServer server;
    Json& posts = server.data["momentPosts"] = Json::object();
    // u1001's album: mostly private posts, with a few square and public ones
    // among them (every tenth square, every fifth public), newest last.
    constexpr int kPosts = 400;
    QStringList square, publicOnes;
    // Of the 400 posts 40 are square (3, 13, up to 393), 80 public (1, 6, up to 396) and 280
    // private. The two rules never meet: a number ending in 3 leaves 3 when divided by 5, not 1.
    for (int i = 0; i < kPosts; ++i) {
        const std::string mode = i % 10 == 3 ? "square" : i % 5 == 1 ? "public" : "private";
        const Json p = postOf(i, "u1001", mode.c_str());
        posts[p["id"].get<std::string>()] = p;
        const QString text = QString::fromStdString(p["text"].get<std::string>());
        // Prepending while i rises leaves both lists newest first, so mid(0, n) takes the newest
        // n: post 393, post 383 and so on for the square ones.
        if (mode == "square") square.prepend(text);
        if (mode == "public") publicOnes.prepend(text);
    }
    server.data["moments"] = {{"seeded", true}};
    // Friendships are pairs of user ids. U1002 is the author's friend, and u1003, who is in no
    // pair, is the stranger.
    server.data["friends"] = Json::array({Json::array({"u1001", "u1002"})});
    server.loadData();
    server.store.commit();
    for (const char* u : {"u1001", "u1002", "u1003"}) server.accounts.addAccount(u, u, {});
    backend::MomentsBook& book = backend::momentsBookOf(server);
    const backend::MomentPostTable& table = book.table();

    // Newest first, as a page lists them: the first n of both lists merged.
    const auto newest = [&](QStringList a, const QStringList& b, int n) {
        a << b;
        // Sorted by the number after "post ", because as text "post 93" would come before "post
        // 393" in this descending order.
        std::sort(a.begin(), a.end(), [](const QString& x, const QString& y) {
            return x.mid(5).toInt() > y.mid(5).toInt();  // "post N"
        });
        return a.mid(0, n);
    };
    struct Case {
        const char* name;
        Json settings;  // u1001's moments settings
        const char* viewer;
        QStringList shown;
    };
    // With ten public posts allowed, the stranger's page holds public posts 396 to 351 and square
    // posts 393 to 303, ten of each. The friend's page has no such limit and runs 396, 393, 391,
    // 386 down to 333. A friend in hideFrom gets the stranger's page.
    const std::vector<Case> cases = {
        {"a stranger: the square posts", Json::object(), "u1003", square.mid(0, 20)},
        {"a stranger, ten public allowed", {{"strangerTen", true}}, "u1003", newest(square, publicOnes.mid(0, 10), 20)},
        {"a friend: public and square", Json::object(), "u1002", newest(square, publicOnes, 20)},
        {"a friend the author hides from", {{"hideFrom", Json::array({"u1002"})}}, "u1002", square.mid(0, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(book.saveSettings("u1001", c.settings).status, 200);
        // Taken after the settings are saved, so only the rows read for the page are counted.
        const std::size_t before = table.rowsRead();
        const Json page = book.userPosts(c.viewer, "u1001", {}, 20).body;
        EXPECT_EQ(postTexts(page), c.shown);
        // The page's posts and the one that tells a next page exists; no private post.
        EXPECT_LE(table.rowsRead() - before, std::size_t(c.shown.size()) + 1);
    }
}

TEST(MomentPostsTest, AnEarlierTableGetsItsPostsModesOnceAndServesAlbumsByThem) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/state";
    // SQLite creates a missing database file but not its folder, so the folder has to exist before
    // the open below.
    ASSERT_TRUE(QDir().mkpath(folder + "/files"));
    {
        // The posts' table as an earlier version made it: no mode column.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((folder + "/store.db").toUtf8().constData(), &db), SQLITE_OK);
        // The values in docs are JSON text, hence the bare true and the quoted objects. Both
        // accounts are written here because this folder was never set up by a running program.
        std::string sql =
            "CREATE TABLE docs(kind TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY(kind, key));"
            "CREATE TABLE moment_posts(id TEXT NOT NULL PRIMARY KEY, author TEXT NOT NULL, at INTEGER NOT NULL,"
            " body TEXT NOT NULL);"
            "CREATE INDEX moment_posts_by_author ON moment_posts(author, at, id);"
            "INSERT INTO docs VALUES('.meta', 'initialized', 'true');"
            "INSERT INTO docs VALUES('moments', '/seeded', 'true');"
            "INSERT INTO docs VALUES('.accounts', 'u1001', '{\"userID\":\"u1001\",\"username\":\"alice\"}');"
            "INSERT INTO docs VALUES('.accounts', 'u1002', '{\"userID\":\"u1002\",\"username\":\"bob\"}');";
        for (int i = 0; i < 60; ++i) {
            // Every sixth post is square, 10 of the 60 with post 54 as the newest, and the other
            // 50 are private.
            const Json p = postOf(i, "u1001", i % 6 == 0 ? "square" : "private");
            // The JSON can stand between single quotes unescaped because postOf puts no single
            // quote into a post.
            sql += "INSERT INTO moment_posts VALUES('" + p["id"].get<std::string>() + "', 'u1001', " +
                   std::to_string(p["at"].get<int>()) + ", '" + p.dump() + "');";
        }
        // A body that does not read: its post shows to nobody but is kept.
        sql += "INSERT INTO moment_posts VALUES('m999', 'u1001', 5000, 'not json');";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    // The second start must find the same modes and give the same pages as the first, with the
    // column already there.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "the start that fills the modes" : "the start after");
        backend::LocalServer server;
        backend::program_store::start(server, folder, {}, {});
        server.store.commit();
        EXPECT_EQ(countOf(server, "SELECT count(*) FROM moment_posts WHERE mode = 'square'"), 10);
        EXPECT_EQ(countOf(server, "SELECT count(*) FROM moment_posts WHERE mode = 'private'"), 50);
        // The one row without a mode is m999: its body cannot be read, so there is no mode to take
        // from it. With the 10 and 50 above, all 61 rows are accounted for.
        EXPECT_EQ(countOf(server, "SELECT count(*) FROM moment_posts WHERE mode = ''"), 1);
        backend::MomentsBook& book = backend::momentsBookOf(server);
        // Taken after the start, so rows read while filling in the modes do not count towards the
        // page.
        const std::size_t before = book.table().rowsRead();
        const QStringList stranger = postTexts(book.userPosts("u1002", "u1001", {}, 50).body);
        EXPECT_EQ(stranger.size(), 10);
        // value(0) gives an empty text for an empty list, so a page without posts fails here and
        // does not crash the test.
        EXPECT_EQ(stranger.value(0), "post 54");
        // Exactly 10 and no extra row: the page allows 50 posts, so the square ones run out before
        // it is full.
        EXPECT_EQ(book.table().rowsRead() - before, 10u) << "the square posts only";
        const QStringList own = postTexts(book.userPosts("u1001", "u1001", {}, 50).body);
        // The limit of the page, as the author has 60 readable posts. The unreadable m999 has the
        // newest time, yet it is passed over and takes no place, so post 59 comes first.
        EXPECT_EQ(own.size(), 50) << "the author sees every mode";
        EXPECT_EQ(own.value(0), "post 59");
    }
}

}  // namespace
