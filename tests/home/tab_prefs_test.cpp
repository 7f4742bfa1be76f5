// The tab bar arrangement: reading stored layouts of every version, the
// server's form, the start tab and the sync with the back end.
#include <gtest/gtest.h>

#include "services/preferences.h"
#include "services/tab_prefs.h"
#include "support/await.h"

namespace fenk {
namespace {

// Tests the TabLayout value, with its parsing, encoding and visible tabs, and TabPrefs, which
// keeps the current layout, stores it and syncs it with a server. Tabs are numbers in memory and
// words in stored text: 0 chats, 1 contacts, 2 settings, 3 moments, 4 square, 5 us. The sync tests
// hand the fetch and save coroutines of a FakeServer to TabPrefs::sync, and later saves go to the
// account synced last.
class TabPrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Preferences::setInstance(&prefs);
        TabPrefs::resetForTests();
    }
    // Runs in the reverse order of SetUp: TabPrefs is reset while the preferences are still
    // installed, and the pointer to the member is cleared before that member dies.
    void TearDown() override {
        TabPrefs::resetForTests();
        Preferences::setInstance(nullptr);
    }
    MemoryPreferences prefs;
};

TEST_F(TabPrefsTest, StoredLayoutsOfEveryVersionLoadCleaned) {
    // An order of nullopt means that no explicit order is kept, which differs from one that
    // happens to equal the default.
    struct Case {
        const char* stored;
        std::optional<std::vector<int>> order;
        std::vector<int> hidden;
        QString open;
    };
    // Missing tabs are put in after the tab that precedes them in the default order 0, 5, 3, 4, 1,
    // 2. So "settings", "chats" becomes 2, 0, then 5, 3, 4, 1. Unknown names, wrong types and
    // repeats are dropped, and chats and settings are removed from the hidden list. A missing or
    // malformed hidden list means contacts hidden, while an empty one hides nothing.
    const std::vector<Case> cases = {
        {R"({"order":["chats","contacts","settings"]})", std::vector<int>{0, 5, 3, 4, 1, 2}, {1}, "chats"},
        {R"({"v":2,"order":["us","contacts","chats"]})", std::vector<int>{1, 2, 0, 5, 3, 4}, {1}, "chats"},
        {R"({"v":3,"order":["settings","chats"],"hidden":["chats","settings","square"],"open":"moments"})",
         std::vector<int>{2, 0, 5, 3, 4, 1}, {4}, "chats"},
        // The moments tab can be moved and hidden like any other.
        {R"({"v":3,"order":["moments","chats"],"hidden":["moments"]})", std::vector<int>{3, 4, 1, 2, 0, 5}, {3}, "chats"},
        {R"({"v":3,"order":["nope",7,"us","us"],"hidden":"x","open":"last"})",
         std::vector<int>{0, 5, 3, 4, 1, 2}, {1}, "last"},
        {R"({"v":3,"order":[],"hidden":[]})", std::nullopt, {}, "chats"},
        {"not json", std::nullopt, {1}, "chats"},
        {"[1,2]", std::nullopt, {1}, "chats"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const TabLayout l = TabLayout::parse(QString(c.stored));
        EXPECT_EQ(l.order, c.order);
        EXPECT_EQ(l.hidden, c.hidden);
        EXPECT_EQ(l.open, c.open);
    }
}

TEST_F(TabPrefsTest, DefaultLayoutForms) {
    const TabLayout d;
    EXPECT_TRUE(d.isDefault());
    // The stored form leaves out an order that was never set, but the server's form always spells
    // out all six tabs.
    EXPECT_EQ(d.encode(), R"({"v":3,"hidden":["contacts"],"open":"chats"})");
    EXPECT_EQ(d.toServer().dump(),
              R"({"order":["chats","us","moments","square","contacts","settings"],"hidden":["contacts"],"open":"chats"})");
    EXPECT_EQ(d.visible(), (std::vector<int>{0, 5, 3, 4, 2})) << "the friends' timeline is a tab of its own";
    // Tab 2 follows 1 in the default order, and 5, 3, 4 follow 0, which gives 1, 2, 0, 5, 3, 4.
    EXPECT_EQ(tab_prefs::withAllTabs({1, 0}), (std::vector<int>{1, 2, 0, 5, 3, 4}));
    EXPECT_EQ(TabLayout::parse(d.withHidden(3, true).encode()).hidden, (std::vector<int>{1, 3}));
    EXPECT_FALSE(d.withOrder(tab_prefs::defaultOrder()).isDefault())
        << "an explicit order, even the default one, is kept";
    // Each withHidden returns a changed copy, so d stays the default. Contacts is hidden from the
    // start, and the requests for 0 and 2 are ignored.
    const TabLayout none =
        d.withHidden(5, true).withHidden(3, true).withHidden(4, true).withHidden(0, true).withHidden(2, true);
    EXPECT_EQ(none.visible(), (std::vector<int>{0, 2})) << "chats and Me can never be hidden";
}

TEST_F(TabPrefsTest, StartTab) {
    const TabLayout d;
    struct Case {
        QString open;
        std::optional<int> last;
        bool hideUs;
        int start;
    };
    // The remembered tab counts only when open is "last", and only if that tab is visible: 4
    // starts on 4, but 1 falls back to 0 because contacts is hidden. A hidden or unknown choice
    // also starts on chats.
    const std::vector<Case> cases = {
        {"chats", 4, false, 0}, {"us", {}, false, 5},   {"square", {}, false, 4},
        {"last", {}, false, 0}, {"last", 4, false, 4},  {"last", 1, false, 0},
        {"last", 3, false, 3},  {"us", {}, true, 0},    {"bogus", 5, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.open.toStdString());
        const TabLayout l = d.withOpen(c.open).withHidden(5, c.hideUs);
        EXPECT_EQ(tab_prefs::startTab(l, c.last), c.start);
    }
}

TEST_F(TabPrefsTest, LoadRewritesOldFormsAndRemovesTheDefault) {
    prefs.setString("tabBar", R"({"order":["chats","contacts","settings"]})");
    TabPrefs::load();
    EXPECT_EQ(prefs.getString("tabBar"),
              R"({"v":3,"order":["chats","us","moments","square","contacts","settings"],"hidden":["contacts"],"open":"chats"})");
    // Unreadable text parses to the default layout, so loading removes the key instead of writing
    // it back.
    prefs.setString("tabBar", "garbage");
    TabPrefs::load();
    EXPECT_FALSE(prefs.contains("tabBar")) << "the default is never stored";
    EXPECT_TRUE(TabPrefs::layout().get().isDefault());
}

// The returned lambdas keep a pointer to this object, so it must outlive every sync and every
// later save that uses them.
struct FakeServer {
    std::optional<Json> stored;
    bool failSaves = false;
    std::vector<Json> saves;
    int fetches = 0;
    TabPrefs::Fetch fetch() {
        return [this]() -> QCoro::Task<Json> {
            ++fetches;
            // Without a stored copy the answer is an empty object with no "prefs" key, which is
            // how sync sees that the server has nothing yet.
            co_return stored ? Json{{"prefs", *stored}} : Json::object();
        };
    }
    TabPrefs::Save save() {
        return [this](Json body) -> QCoro::Task<Json> {
            // Recorded before the possible failure, so saves counts attempts, while stored changes
            // only on success.
            saves.push_back(body);
            if (failSaves) throw std::runtime_error("offline");
            stored = body;
            co_return Json::object();
        };
    }
};

TEST_F(TabPrefsTest, SyncTheServerWinsOrTheDeviceUploadsOnce) {
    FakeServer server;
    test::await(TabPrefs::sync("u1", server.fetch(), server.save()));
    EXPECT_TRUE(server.saves.empty()) << "a default layout is not uploaded";

    // Sets the layout directly instead of through save(), so the one upload that follows comes
    // from sync itself.
    TabPrefs::layout().set(TabLayout{}.withOpen("last"));
    test::await(TabPrefs::sync("u1", server.fetch(), server.save()));
    ASSERT_EQ(server.saves.size(), 1u);
    EXPECT_EQ(server.saves[0]["open"], "last");

    // The device still has "last" from the step above. The server now holds a copy, so that copy
    // replaces the local layout and is stored on the device.
    server.stored = TabLayout{}.withHidden(4, true).toServer();
    test::await(TabPrefs::sync("u1", server.fetch(), server.save()));
    EXPECT_TRUE(TabPrefs::layout().get().isHidden(4));
    EXPECT_TRUE(prefs.contains("tabBar"));
}

TEST_F(TabPrefsTest, AChangeThatFailedToUploadIsUploadedAtTheNextSync) {
    FakeServer server;
    server.stored = TabLayout{}.toServer();
    test::await(TabPrefs::sync("u1", server.fetch(), server.save()));
    server.failSaves = true;
    TabPrefs::save(TabPrefs::layout().get().withHidden(5, true));
    // save() returns before its upload has run. Turning the event loop lets the attempt fail and
    // leave the pending mark.
    test::processEvents();
    EXPECT_EQ(server.saves.size(), 1u);
    EXPECT_TRUE(TabPrefs::uploadPending());

    server.failSaves = false;
    const int fetchesBefore = server.fetches;
    test::await(TabPrefs::sync("u1", server.fetch(), server.save()));
    EXPECT_EQ(server.fetches, fetchesBefore) << "the server's older copy is not fetched over it";
    EXPECT_TRUE(TabPrefs::layout().get().isHidden(5));
    ASSERT_TRUE(server.stored);
    // The server's list names us before contacts, as in the tab bar, although their numbers are 5
    // and 1.
    EXPECT_EQ((*server.stored)["hidden"], Json({"us", "contacts"}));
    EXPECT_FALSE(TabPrefs::uploadPending());
}

// A pending upload belongs to the account that made the change. When another account syncs, the
// mark is dropped and that account's server copy is fetched, so neither layout leaks into the
// other.
TEST_F(TabPrefsTest, AChangeLeftUnsentByOneAccountIsNotUploadedToAnother) {
    FakeServer alice, bob;
    alice.stored = TabLayout{}.toServer();
    bob.stored = TabLayout{}.withHidden(4, true).toServer();
    test::await(TabPrefs::sync("alice", alice.fetch(), alice.save()));
    alice.failSaves = true;
    TabPrefs::save(TabPrefs::layout().get().withHidden(5, true));
    test::processEvents();
    EXPECT_TRUE(TabPrefs::uploadPending());

    // Bob signs in on this device: his server copy wins and nothing of Alice's reaches it.
    test::await(TabPrefs::sync("bob", bob.fetch(), bob.save()));
    EXPECT_TRUE(bob.saves.empty());
    EXPECT_EQ(bob.fetches, 1);
    EXPECT_TRUE(TabPrefs::layout().get().isHidden(4));
    EXPECT_FALSE(TabPrefs::layout().get().isHidden(5));
    EXPECT_FALSE(TabPrefs::uploadPending());

    // And the other way round: Bob's unsent change does not reach Alice.
    bob.failSaves = true;
    TabPrefs::save(TabPrefs::layout().get().withOpen("square"));
    test::processEvents();
    EXPECT_TRUE(TabPrefs::uploadPending());
    alice.failSaves = false;
    test::await(TabPrefs::sync("alice", alice.fetch(), alice.save()));
    EXPECT_EQ(alice.saves.size(), 1u) << "only Alice's own earlier failed try";
    EXPECT_EQ(TabPrefs::layout().get().open, "chats") << "Alice's server copy wins";
    bob.failSaves = false;
    // The layout is unchanged, yet saving it uploads again. That shows which account saves now go
    // to: Alice's count rises to 2 and Bob's stays at his one failed try.
    TabPrefs::save(TabPrefs::layout().get());  // Alice's own change now goes to Alice
    test::processEvents();
    EXPECT_EQ(alice.saves.size(), 2u);
    EXPECT_EQ(bob.saves.size(), 1u);
}

}  // namespace
}  // namespace fenk
