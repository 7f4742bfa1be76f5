/*
 * Checks chat folders from the inside out: which conversations a folder takes in, the helpers that
 * list, count, suggest and edit folders, and the store that holds one folder list per account. The
 * first two tests call plain functions on JSON conversations. The store tests hand over callbacks
 * for the current user, the fetch and the save; those that capture read the test's own variables
 * by reference, so changing a variable between calls plays an account switch or a lost connection.
 * Device copies sit in memory preferences under "chatFolders." plus the user.
 */
#include "engine/fake_clock.h"
#include "im/kinds/folders_store.h"
#include "kinds_fixtures.h"
#include "support/await.h"

#include <gtest/gtest.h>

using namespace fenk;
using fenk::test::tr;

namespace {
// A recvOpt of 0 is an ordinary chat; the tests pass 1 and 2 and expect both to count as muted.
Json chat(const std::string& id, int type, int unread, int recvOpt = 0) {
    return Json{{"conversationID", id},
                {"conversationType", type},
                {"unreadCount", unread},
                {"recvMsgOpt", recvOpt}};
}
ChatFolder rule(bool privates, bool groups, bool noMuted = false, bool noRead = false) {
    ChatFolder f;
    f.id = "f";
    f.name = "F";
    f.privates = privates;
    f.groups = groups;
    f.noMuted = noMuted;
    f.noRead = noRead;
    return f;
}
}  // namespace

// Exclude beats include, and include beats the flags. With groups on and noMuted set, sg_muted
// (type 3, recvOpt 1) stays out until include names it, while si_x stands in both lists and stays
// out.
TEST(Folders, Membership) {
    ChatFolder groupsNoMuted = rule(false, true, true);
    ChatFolder included = groupsNoMuted;
    included.include = {"sg_muted"};
    ChatFolder both = rule(true, true);
    both.include = {"si_x"};
    both.exclude = {"si_x"};
    struct Case {
        const char* name;
        ChatFolder folder;
        Json conversation;
        bool in;
    };
    const std::vector<Case> cases = {
        {"muted group left out", groupsNoMuted, chat("sg_muted", 3, 2, 1), false},
        {"unless included", included, chat("sg_muted", 3, 2, 1), true},
        {"exclude wins over include", both, chat("si_x", 1, 0), false},
        {"rule does not cover one-to-one", groupsNoMuted, chat("si_a", 1, 3), false},
        {"unknown type counts as one-to-one", rule(true, false), chat("x", 7, 0), true},
        {"no unread with noRead", rule(true, true, false, true), chat("si_a", 1, 0), false},
        {"missing fields read as zero", rule(true, false), Json{{"conversationID", "si_a"}}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(folders::inFolder(c.folder, c.conversation), c.in) << c.name;
}

TEST(Folders, UnreadSuggestionsAndEdits) {
    const std::vector<Json> chats = {chat("si_a", 1, 2), chat("si_b", 1, 0), chat("sg_c", 3, 5, 2),
                                     chat("sg_d", 3, 1)};
    const QList<ChatFolder> suggested = folders::suggestedFolders({});
    ASSERT_EQ(suggested.size(), 3);
    const ChatFolder unread = suggested[0];
    EXPECT_EQ(unread.name, tr("im.folders.unread"));
    QStringList ids;
    for (const Json& c : folders::folderChats(unread, chats))
        ids << kinds::str(c, "conversationID");
    EXPECT_EQ(ids, (QStringList{"si_a", "sg_c", "sg_d"}))
        << "the muted unread chat is in the folder";
    // The result counts chats, not messages: si_a with 2 unread and sg_d with 1 give 2, where a
    // sum would give 3.
    EXPECT_EQ(folders::folderUnread(unread, chats), 2) << "but its unread does not count";

    // Only the name is set, so it is the name that makes the groups suggestion drop out.
    ChatFolder taken;
    taken.name = tr("im.folders.groups");
    const QList<ChatFolder> rest = folders::suggestedFolders({taken});
    ASSERT_EQ(rest.size(), 2);
    EXPECT_EQ(rest[1].name, tr("im.folders.privates"));

    // The rule itself takes in si_a, so leaving include alone would keep the chat in the folder;
    // it has to enter exclude too.
    ChatFolder privates = rule(true, false);
    privates.include = {"si_a"};
    EXPECT_EQ(privates.withChat("si_a", false).exclude, QStringList{"si_a"});
    EXPECT_TRUE(privates.withChat("si_a", false).include.isEmpty());
    // This rule does not cover one-to-one chats, so leaving include is enough and exclude stays
    // empty.
    ChatFolder groupsOnly = rule(false, true);
    groupsOnly.include = {"si_a"};
    const ChatFolder removed = groupsOnly.withChat("si_a", false);
    EXPECT_TRUE(removed.include.isEmpty() && removed.exclude.isEmpty());
    // si_a is still expected here because withChat returns a changed copy; the removal above left
    // groupsOnly as it was.
    EXPECT_EQ(groupsOnly.withChat("sg_z", true).include, (QStringList{"si_a", "sg_z"}));

    // Fields of the wrong type do not fail the parse: the number 5 becomes the text "5", the text
    // "true" reads as false, and the 3 inside include is dropped.
    const Json json =
        ChatFolder::fromJson(
            {{"id", 5}, {"name", "N"}, {"privates", "true"}, {"include", {"a", 3, "b"}}})
            .toJson();
    EXPECT_EQ(json.dump(),
              R"({"id":"5","name":"N","privates":false,"groups":false,"include":["a","b"],)"
              R"("exclude":[],"noMuted":false,"noRead":false})");
    EXPECT_NE(folders::newFolderID(), folders::newFolderID());
}

TEST(Folders, StoreFollowsTheAccount) {
    kinds::KindPrefs prefs = kinds::KindPrefs::memory();
    prefs.set("chatFolders.A", R"([{"id":"a1","name":"Work"},"junk"])");
    prefs.set("chatFolders.B", R"([{"id":"b1","name":"Home"}])");
    std::optional<QString> user = QString("A");
    Json server = Json::array({{{"id", "a1"}, {"name", "Work"}}, {{"id", "a2"}, {"name", "Play"}}});
    bool failFetch = false;
    Folders store;
    store.setPrefs(&prefs);
    store.setDeps({[&] { return user; },
                   [&]() -> QCoro::Task<Json> {
                       if (failFetch) throw std::runtime_error("offline");
                       // Returns a copy, since a moved-from server would leave nothing for the
                       // next fetch.
                       co_return Json(server);
                   },
                   [&](Json list) -> QCoro::Task<Json> {
                       if (list.size() > 5) throw std::runtime_error("too many");
                       server = list;
                       co_return list;
                   }});

    test::await(store.load());
    ASSERT_EQ(store.folders.get().size(), 2);
    EXPECT_EQ(prefs.get("chatFolders.A"),
              QString::fromStdString(folders::listJson(store.folders.get()).dump()))
        << "the back end's list is kept as the device copy";

    store.selected.set(QString("a2"));
    test::await(store.remove("a2"));
    EXPECT_EQ(store.selected.get(), std::nullopt) << "deleting the selected folder clears it";

    ChatFolder f;
    f.id = "a3";
    f.name = "New";
    test::await(store.put(f));
    EXPECT_EQ(store.folders.get().last().id, "a3");
    ChatFolder::Changes rename;
    rename.name = QString("x");
    // If put appended instead, the list would grow from two to six by the fourth call and the save
    // callback would throw.
    for (int i = 0; i < 4; ++i) test::await(store.put(f.copyWith(rename)));
    EXPECT_EQ(store.folders.get().size(), 2) << "put replaces in place";
    // Six entries exceed the callback's limit of five. The error must reach the caller, and the
    // list may change only once a save has succeeded.
    QList<ChatFolder> six(6, f);
    EXPECT_THROW(test::await(store.save(six)), std::runtime_error);
    EXPECT_EQ(store.folders.get().size(), 2) << "a refused save changes nothing";

    // a1 exists only in A's list, so the selection must not outlive the switch to B.
    store.selected.set(QString("a1"));
    user = QString("B");
    failFetch = true;
    test::await(store.load());
    EXPECT_EQ(store.selected.get(), std::nullopt);
    ASSERT_EQ(store.folders.get().size(), 1);
    EXPECT_EQ(store.folders.get()[0].name, "Home") << "B's own copy, kept when the fetch fails";
}

TEST(Folders, ASaveAnsweredAfterAnAccountSwitchIsDropped) {
    ScopedFakeClock fake;
    kinds::KindPrefs prefs = kinds::KindPrefs::memory();
    prefs.set("chatFolders.B", R"([{"id":"b1","name":"Home"}])");
    std::optional<QString> user = QString("A");
    Folders store;
    store.setPrefs(&prefs);
    store.setDeps({[&] { return user; }, []() -> QCoro::Task<Json> { co_return Json::array(); },
                   [](Json list) -> QCoro::Task<Json> {
                       co_await Clock::I().delay(1'000);
                       co_return list;
                   }});
    test::await(store.load());
    ChatFolder f;
    f.id = "a1";
    f.name = "Work";
    // Not awaited, so A's save is still inside its one-second delay when the user changes below.
    auto saving = store.put(f);
    user = QString("B");
    auto loading = store.load();
    // Only now does A's save return, after B has become the user and B's load has begun.
    fake.clock.advance(1'000);
    ASSERT_EQ(store.folders.get().size(), 0) << "B's back end answered with no folders";
    EXPECT_EQ(prefs.get("chatFolders.B"), "[]") << "A's saved list never lands in B's copy";
}
