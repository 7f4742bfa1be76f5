// The store under the program: documents written through and read back after
// a reopen, only changed rows written, and the relay's history in its table
// (seqs continue after a reopen, a revoke rewrites in place).
#include "backend/messaging/relay_history.h"
#include "backend/store/store.h"
#include "support/await.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace fenk {
namespace {

using backend::Store;

TEST(StoreDocuments, WrittenThroughAndBackAfterAReopen) {
    QTemporaryDir dir;
    {
        Store store;
        store.open(dir.path());
        store.edit("prefs", "u1")["dark"] = true;                  // a member of an object kind
        store.data()["friends"] = Json::array({Json::array({"u1", "u2"})});  // a kind kept whole
        store.touch("friends");
        store.data()["burn"] = {{"si_a_b", 30}, {"si_a_c", 60}};
        store.touch("burn");
        store.commit();
        store.data()["burn"].erase("si_a_c");  // a member gone
        store.touchAll();
        store.commit();
    }
    Store again;
    again.open(dir.path());
    again.loadDocs();
    EXPECT_EQ(again.data()["prefs"], (Json{{"u1", {{"dark", true}}}}));
    EXPECT_EQ(again.data()["friends"], Json::array({Json::array({"u1", "u2"})}));
    EXPECT_EQ(again.data()["burn"], (Json{{"si_a_b", 30}}));
}

TEST(StoreDocuments, OnlyChangedRowsAreWrittenAndAnswersWaitForTheCommit) {
    Store store;
    for (int i = 0; i < 100; ++i) store.edit("prefs", "u" + std::to_string(i))["n"] = i;
    store.commit();
    const auto changes = [&] { return sqlite3_total_changes(store.db().handle()); };
    const int before = changes();
    store.edit("prefs", "u7")["n"] = 700;
    bool answered = false;
    store.afterCommit([&] { answered = true; });
    EXPECT_FALSE(answered) << "nothing is answered before its change is committed";
    store.touchAll();  // every kind compared: still only the one row differs
    store.commit();
    EXPECT_TRUE(answered);
    EXPECT_EQ(changes() - before, 1);
    bool idle = false;
    store.afterCommit([&] { idle = true; });
    EXPECT_TRUE(idle) << "nothing pending: answered at once";
}

// A counter's light commit skips the disk sync, not the log: a second
// connection (the program started again after a kill) reads it at once, the
// sync follows by itself, and changes pending before it keep their full commit.
TEST(StoreDocuments, ALightCommitIsLoggedAtOnceSyncedSoonAndCarriesNothingElse) {
    QTemporaryDir dir;
    auto store = std::make_unique<Store>();
    store->open(dir.path());
    const auto syncLevel = [&] {
        auto& q = store->db().cached("PRAGMA synchronous");
        const long long level = q.step() ? q.integer(0) : -1;
        q.reset();
        return level;
    };
    bool counted = false;
    store->lightCommit();
    store->edit("channelViews", "g1")["u1"] = 5;
    store->afterCommit([&] { counted = true; });
    store->commit();
    EXPECT_TRUE(store->unsynced());
    EXPECT_TRUE(counted) << "a light commit is answered without waiting for the disk";
    EXPECT_EQ(syncLevel(), 0) << "commits write the log; only the log syncer syncs it, off the loop";
    {
        Store after;  // the first one never closes, as after a kill
        after.open(dir.path());
        after.loadDocs();
        EXPECT_EQ(after.data()["channelViews"], (Json{{"g1", {{"u1", 5}}}}));
    }
    EXPECT_TRUE(test::waitUntil([&] { return !store->unsynced(); })) << "synced by itself";

    store->edit("prefs", "u1")["dark"] = true;  // pending before the light request
    store->lightCommit();
    store->edit("channelViews", "g1")["u1"] = 6;
    store->commit();
    EXPECT_FALSE(store->unsynced()) << "other changes keep their full commit";

    store->lightCommit();
    store->edit("channelViews", "g1")["u1"] = 7;
    store->commit();
    ASSERT_TRUE(store->unsynced());
    store->edit("prefs", "u1")["dark"] = false;
    store->commit();
    EXPECT_FALSE(store->unsynced()) << "a full commit syncs the whole log";
}

// The log is synced off the loop: a commit's answers wait for a sync that
// covers it and come in order; commits made while one sync runs share the
// next; with nothing unsynced an answer goes at once.
TEST(StoreDocuments, AnswersWaitForTheLogSyncAndCommitsShareSyncs) {
    QTemporaryDir dir;
    Store store;
    store.open(dir.path());
    constexpr int kCommits = 50;
    std::vector<int> answered;
    for (int i = 0; i < kCommits; ++i) {
        store.edit("prefs", "u" + std::to_string(i))["n"] = i;
        store.afterCommit([&answered, i] { answered.push_back(i); });
        store.commit();
    }
    EXPECT_TRUE(answered.empty()) << "nothing is answered before its sync";
    EXPECT_TRUE(store.awaitingSync());
    ASSERT_TRUE(test::waitUntil([&] { return int(answered.size()) == kCommits; }));
    EXPECT_TRUE(std::is_sorted(answered.begin(), answered.end())) << "answers keep the order of their commits";
    EXPECT_EQ(store.commits(), kCommits);
    EXPECT_LT(store.syncs(), kCommits) << "commits made while a sync ran share the next one";
    bool idle = false;
    store.afterCommit([&] { idle = true; });
    EXPECT_TRUE(idle) << "nothing unsynced: answered at once";

    // A kill keeps everything committed, synced or not: the log was written.
    store.edit("prefs", "late")["n"] = 1;
    store.commit();
    Store after;
    after.open(dir.path());
    after.loadDocs();
    EXPECT_EQ(after.data()["prefs"]["late"], (Json{{"n", 1}}));
}

// A keyed kind (a million posts) is written by what its owner touched: a
// commit writes those rows and no other, whatever else a request compares; a
// removal moves the last member into the hole; members removed or the kind
// replaced behind the store are found again; a reopen reads all back.
TEST(StoreDocuments, AKeyedKindWritesWhatWasTouchedAndReadsBackAfterAReopen) {
    QTemporaryDir dir;
    const auto rowsIn = [](Store& store) {
        Json out = Json::object();
        auto& q = store.db().cached("SELECT key, value FROM docs WHERE kind='posts' ORDER BY key");
        while (q.step()) out[q.text(0).substr(1)] = Json::parse(q.text(1));
        q.reset();
        return out;
    };
    {
        Store store;
        store.keepKeyed("posts");
        store.open(dir.path());
        store.loadDocs();
        for (int i = 0; i < 6; ++i) store.edit("posts", "p" + std::to_string(i)) = {{"n", i}};
        store.commit();
        const auto changes = [&] { return sqlite3_total_changes(store.db().handle()); };

        struct Case {
            const char* what;
            std::function<void()> change;
            Json rows;  // what the table holds after the commit
            int written;
        };
        const std::vector<Case> cases = {
            {"one member changed, every kind compared", [&] {
                 store.edit("posts", "p2")["n"] = 20;
                 store.touchAll();
             },
             {{"p0", {{"n", 0}}}, {"p1", {{"n", 1}}}, {"p2", {{"n", 20}}}, {"p3", {{"n", 3}}}, {"p4", {{"n", 4}}},
              {"p5", {{"n", 5}}}},
             1},
            {"a member dropped: the last fills its place", [&] {
                 EXPECT_EQ(store.drop("posts", "p1"), "p5");
                 EXPECT_EQ(store.drop("posts", "p4"), "");  // the last one: nothing moves
                 EXPECT_EQ(store.drop("posts", "none"), "");
                 store.edit("posts", "p6") = {{"n", 6}};
                 EXPECT_EQ(store.data()["posts"]["p5"], (Json{{"n", 5}}));
             },
             {{"p0", {{"n", 0}}}, {"p2", {{"n", 20}}}, {"p3", {{"n", 3}}}, {"p5", {{"n", 5}}}, {"p6", {{"n", 6}}}},
             3},  // two removed, one added; the moved member is not written again
            {"members removed and the kind replaced behind the store", [&] {
                 store.data()["posts"].erase("p0");
                 store.touch("posts", "p0");
                 store.data()["posts"] = {{"p3", {{"n", 30}}}, {"p6", {{"n", 6}}}};
                 store.touch("posts", "p3");
                 store.touch("posts", "p2");
                 store.touch("posts", "p5");
             },
             {{"p3", {{"n", 30}}}, {"p6", {{"n", 6}}}},
             4},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const int before = changes();
            c.change();
            store.commit();
            EXPECT_EQ(rowsIn(store), c.rows);
            EXPECT_EQ(changes() - before, c.written);
        }
    }
    Store again;
    again.keepKeyed("posts");
    again.open(dir.path());
    again.loadDocs();
    EXPECT_EQ(again.data()["posts"], (Json{{"p3", {{"n", 30}}}, {"p6", {{"n", 6}}}}));
    again.edit("posts", "p6")["n"] = 60;  // placed at the load: found, not added again
    again.commit();
    EXPECT_EQ(again.data()["posts"].size(), 2u);
    EXPECT_EQ(rowsIn(again), (Json{{"p3", {{"n", 30}}}, {"p6", {{"n", 60}}}}));
}

TEST(StoreHistory, SeqsContinueAfterAReopenAndARevokeRewritesInPlace) {
    QTemporaryDir dir;
    const QString conv = QStringLiteral("si_a_b");
    {
        Store store;
        store.open(dir.path());
        backend::RelayHistory history(store);
        for (int i = 1; i <= 3; ++i) history.append(conv, {{"clientMsgID", "c" + std::to_string(i)}, {"sendID", "a"}});
        store.commit();
    }
    Store store;
    store.open(dir.path());
    backend::RelayHistory history(store);
    EXPECT_EQ(history.maxSeq(conv), 3);
    const Json fourth = history.append(conv, {{"clientMsgID", "c4"}, {"sendID", "b"}});
    EXPECT_EQ(fourth["seq"], 4);
    auto found = history.find("c2");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->first, conv);
    Json m = found->second;
    m["contentType"] = 2101;
    history.update(conv, 2, m);
    EXPECT_EQ(history.at(conv, 2)->value("contentType", 0), 2101);
    EXPECT_EQ(history.after(conv, 1, 2).size(), 2u);
    EXPECT_EQ(history.sentByOthers(conv, 0, 4, QStringLiteral("a"), 10), Json::array({"c4"}));
    std::vector<qint64> newestFirst;
    history.scanBack(conv, 1, 4, [&](const Json& x) {
        newestFirst.push_back(x["seq"].get<qint64>());
        return true;
    });
    EXPECT_EQ(newestFirst, (std::vector<qint64>{3, 2}));
    for (int i = 5; i <= 8; ++i) history.append(conv, {{"clientMsgID", "c" + std::to_string(i)}, {"sendID", "b"}});
    EXPECT_EQ(history.sentByOthers(conv, 3, 8, QStringLiteral("a"), 2), Json::array({"c7", "c8"}))
        << "the newest within the limit, in seq order";
}

}  // namespace
}  // namespace fenk
