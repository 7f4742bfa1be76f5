// The folder pages: reorder arithmetic, save validations, the picker's
// result, the 10-folder limit and suggestions, and the editor against the
// folders store and the back end.
#include "chats_fixture.h"

#include "ui/chats/folder_rows_view.h"
#include "ui/chats/folder_tabs.h"
#include "ui/chats/folders_page.h"
#include "ui/kit/painted_list.h"

#include <QLineEdit>

namespace fenk::test {
namespace {

using ui::chats::FolderEditPage;
using ui::chats::FoldersPage;
namespace fp = ui::chats::folders_page;

// An empty name falls back to the id, so tests that only care about order can pass the id alone.
// Private chats are switched on, which gives the folder a chat rule of its own; a test that wants
// a folder without one fills a ChatFolder by hand.
ChatFolder folder(const QString& id, const QString& name = {}) {
    ChatFolder f;
    f.id = id;
    f.name = name.isEmpty() ? id : name;
    f.privates = true;
    return f;
}

QStringList idsOf(const QList<ChatFolder>& list) {
    QStringList out;
    for (const auto& f : list) out << f.id;
    return out;
}

// The target is a gap in the list as it stands before the dragged row is taken out, so three rows
// have targets 0 to 3. Moving 0 to 3 takes "a" out, which shifts the gap to index 2 and gives b,
// c, a. Moving 0 to 2 puts "a" just before "c", not after it.
TEST(FolderRules, ReorderCountsTheDropPositionBeforeTheMove) {
    const QList<ChatFolder> list{folder("a"), folder("b"), folder("c")};
    struct Case {
        int from, to;
        QStringList order;
    };
    const Case cases[] = {
        {0, 3, {"b", "c", "a"}},  // the first dragged below the last
        {2, 0, {"c", "a", "b"}},
        {0, 2, {"b", "a", "c"}},
        {1, 1, {"a", "b", "c"}},
        {5, 0, {"a", "b", "c"}},  // out of range: unchanged
    };
    for (const auto& c : cases)
        EXPECT_EQ(idsOf(fp::reordered(list, c.from, c.to)), c.order) << c.from << "->" << c.to;
}

TEST(FolderRules, SaveRefusalsAndPickedLists) {
    ChatFolder f;
    // This folder has no chats either, so the result also fixes the order of the checks: the name
    // comes first, and a name of spaces counts as empty.
    EXPECT_EQ(fp::refusal("   ", f), "folderEdit.nameRequired");
    // Both filters only narrow what a folder already holds, so with them on and just an exclusion
    // there is still nothing to show.
    f.noMuted = f.noRead = true;
    f.exclude = {"x"};
    EXPECT_EQ(fp::refusal("Work", f), "folderEdit.chatsRequired") << "exclusions alone make no folder";
    // One chat named outright is enough to be accepted, even with both filters still on and
    // neither private chats nor groups selected.
    f.include = {"si_a_b"};
    EXPECT_EQ(fp::refusal("Work", f), std::nullopt);

    ChatFolder g;
    g.include = {"a", "b"};
    g.exclude = {"c", "d"};
    // With true the picks replace the include list rather than being added to it, so "b" drops
    // out. "c" was excluded and is now picked, so it leaves the other list and only "d" stays
    // there.
    ChatFolder picked = fp::withPicked(g, {"a", "c"}, true);
    EXPECT_EQ(picked.include, (QStringList{"a", "c"}));
    EXPECT_EQ(picked.exclude, (QStringList{"d"})) << "a chat is never in both lists";
    // Starts from g again, not from the result above. The picks replace the exclusions c and d,
    // and "b" is taken out of the inclusions a and b.
    picked = fp::withPicked(g, {"b"}, false);
    EXPECT_EQ(picked.exclude, (QStringList{"b"}));
    EXPECT_EQ(picked.include, (QStringList{"a"}));
}

TEST_F(ChatsTest, FolderTabCountsFollowTheFolderRules) {
    // Muted, included, excluded and oddly typed records: each tab counts what
    // the folder rules count, "all" every unread chat that is not muted.
    const auto chat = [](const std::string& id, Json fields) {
        // The defaults make an unread chat of type 1; the given fields are written over them, so
        // each record below states just what sets it apart.
        Json j = {{"conversationID", id}, {"conversationType", 1}, {"unreadCount", 1}};
        for (auto& [k, v] : fields.items()) j[k] = v;
        return imsdk::ImConversation(j);
    };
    const std::vector<imsdk::ImConversation> chats{
        chat("a", {}),
        chat("b", {{"recvMsgOpt", 2}}),
        chat("g", {{"conversationType", 3}}),
        chat("g2", {{"conversationType", 3}, {"unreadCount", 0}}),
        chat("x", {{"unreadCount", 2.7}}),
        chat("y", {{"conversationType", "3"}}),
        chat("z", {{"unreadCount", 5}, {"recvMsgOpt", 0}}),
    };
    ChatFolder privates = folder("p");
    privates.exclude = {"z"};
    // Built by hand because folder() would switch private chats on. Here "a" may come in only
    // through the include list.
    ChatFolder groups;
    groups.id = "g";
    groups.name = "g";
    groups.groups = true;
    groups.include = {"a"};
    ChatFolder onlyUnread = folder("u");
    onlyUnread.noRead = onlyUnread.noMuted = true;
    const QList<ChatFolder> list{privates, groups, onlyUnread};
    // The pointers refer to elements of chats, which is const and so cannot reallocate under them.
    // The records hold the same chats as JSON, for the rule function that the tabs are compared
    // with.
    std::vector<const imsdk::ImConversation*> rows;
    std::vector<Json> records;
    for (const auto& c : chats) {
        rows.push_back(&c);
        records.push_back(c.json());
    }
    ui::chats::FolderTabs tabs;
    tabs.setData(list, rows, std::nullopt);
    // The number is of chats, not of messages: a, g, x, y and z are unread, b is muted and g2 has
    // nothing unread, which makes 5. Adding up the messages would give more, as z alone has 5.
    EXPECT_EQ(tabs.countText(0), "5");
    // Tab 0 is "all", so the folder at index i has its count at tab i + 1.
    for (int i = 0; i < list.size(); ++i)
        EXPECT_EQ(tabs.countText(i + 1), QString::number(folders::folderUnread(list[i], records)))
            << list[i].id.toStdString();
}

// Private chats and groups together are described by one part, "all chats", instead of two. Chats
// included by hand appear as a number, 2 for g, and the filters follow after the separator.
TEST_F(ChatsTest, DescribeJoinsTheRuleParts) {
    ChatFolder f;
    f.privates = f.groups = f.noRead = true;
    EXPECT_EQ(fp::describe(f), tr("im.folders.allChats") + tr("app.foldersPage.listSep") +
                                   tr("im.folders.unreadOnly"));
    ChatFolder g;
    g.include = {"a", "b"};
    g.noMuted = true;
    EXPECT_EQ(fp::describe(g), tr("im.folders.nChats", {{"n", 2}}) + tr("app.foldersPage.listSep") +
                                   tr("im.folders.noMuted"));
}

TEST_F(ChatsTest, EditorValidatesNameAndRuleThenSavesTrimmedThroughTheStore) {
    start();
    // A plain page goes underneath so that the editor has something to close onto: the depth is 2
    // while it is open and 1 once it has saved.
    nav->push(new QWidget);
    auto* page = open(new FolderEditPage);
    auto* name = need<QLineEdit>(page, "folderName");
    EXPECT_EQ(name->maxLength(), 12) << "a thirteenth character cannot be typed";
    ASSERT_TRUE(click(page, "saveFolder"));
    EXPECT_EQ(toast(), tr("folderEdit.nameRequired"));
    type(page, "folderName", "  Work  ");
    ASSERT_TRUE(click(page, "saveFolder"));
    EXPECT_EQ(toast(), tr("folderEdit.chatsRequired"));
    EXPECT_EQ(requestsTo("/biz/folders"), 1) << "only the load; nothing sent";
    ASSERT_TRUE(click(page, "allGroups"));
    processEvents();
    ASSERT_TRUE(click(page, "saveFolder"));
    ASSERT_TRUE(waitUntil([&] { return Folders::I().folders.get().size() == 1; }));
    EXPECT_EQ(Folders::I().folders.get()[0].name, "Work");
    EXPECT_TRUE(Folders::I().folders.get()[0].groups);
    ASSERT_TRUE(waitUntil([&] { return nav->depth() == 1; })) << "a saved editor closes";
}

// A refused save must lose nothing: the editor stays on top of the plain page (depth 2), the
// switch stays on in its working copy, and the store does not take the folder.
TEST_F(ChatsTest, FailedSaveKeepsTheEditorAndItsChanges) {
    start();
    refuseFolders = true;
    nav->push(new QWidget);
    auto* page = open(new FolderEditPage);
    type(page, "folderName", "Fam");
    ASSERT_TRUE(click(page, "allPrivates"));
    processEvents();
    ASSERT_TRUE(click(page, "saveFolder"));
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && !toast().isEmpty(); }));
    EXPECT_EQ(nav->depth(), 2);
    EXPECT_TRUE(page->working().privates);
    EXPECT_TRUE(Folders::I().folders.get().isEmpty());
}

// The shared id "f1" ties the open editor to the folder in the store. Until the first change a new
// name from the store replaces the one in the field; after the switch is clicked the editor is
// dirty, and "Again" is not taken over.
TEST_F(ChatsTest, UntouchedEditorFollowsAReloadButATouchedOneKeepsItsCopy) {
    start();
    await(Folders::I().save({folder("f1", "Old")}));
    nav->push(new QWidget);
    auto* page = open(new FolderEditPage(Folders::I().folders.get()[0]));
    await(Folders::I().save({folder("f1", "Renamed")}));
    EXPECT_EQ(need<QLineEdit>(page, "folderName")->text(), "Renamed");
    ASSERT_TRUE(click(page, "allGroups"));
    processEvents();
    await(Folders::I().save({folder("f1", "Again")}));
    EXPECT_EQ(need<QLineEdit>(page, "folderName")->text(), "Renamed");
    EXPECT_TRUE(page->dirty());
}

TEST_F(ChatsTest, FolderListOffersNewAndSuggestionsBelowTenFolders) {
    start();
    QList<ChatFolder> nine;
    for (int i = 0; i < 9; ++i) nine << folder(QString("f%1").arg(i));
    await(Folders::I().save(nine));
    auto* page = open(new FoldersPage);
    EXPECT_TRUE(need(page, "newFolder")->isVisible());
    EXPECT_TRUE(find(page, "addSuggestion") && find(page, "addSuggestion")->isVisible());
    EXPECT_EQ(page->rows()->count(), 9);
    nine << folder("f9");
    await(Folders::I().save(nine));
    processEvents();
    EXPECT_FALSE(need(page, "newFolder")->isVisible());
    // This passes whether the suggestion button is hidden or gone altogether, while newFolder is
    // fetched with need() on the line before.
    EXPECT_FALSE(find(page, "addSuggestion") && find(page, "addSuggestion")->isVisible());
}

TEST_F(ChatsTest, DraggingTheFirstFolderBelowTheLastSavesTheNewOrder) {
    start();
    await(Folders::I().save({folder("a"), folder("b"), folder("c")}));
    auto* page = open(new FoldersPage);
    auto* rows = page->rows();
    // The rectangles are read before the press, so the drop point does not depend on how rows move
    // during the drag. The release is 2 pixels above the bottom of the last row, which must count
    // as the gap after it: a move from 0 to 3.
    const QRect first = rows->rowRect(0), last = rows->rowRect(2);
    QTest::mousePress(rows->viewport(), Qt::LeftButton, {}, first.center());
    QTest::mouseMove(rows->viewport(), first.center() + QPoint(0, 20));
    QTest::mouseMove(rows->viewport(), QPoint(last.center().x(), last.bottom() - 2));
    QTest::mouseRelease(rows->viewport(), Qt::LeftButton, {}, QPoint(last.center().x(), last.bottom() - 2));
    ASSERT_TRUE(waitUntil([&] { return idsOf(Folders::I().folders.get()) == QStringList{"b", "c", "a"}; }));
}

}  // namespace
}  // namespace fenk::test

namespace fenk::test {
namespace {

TEST_F(ChatsTest, ThePickerKeepsItsRowsWhenTheConversationListIsReplaced) {
    Im& im = start();
    im.conversations.set({imsdk::ImConversation(conversation("si_alice_u1", {{"showName", "Ann"}})),
                          imsdk::ImConversation(conversation("si_alice_u2", {{"showName", "Ben"}}))});
    auto* host = open(new QWidget);
    // The picker is started but not awaited yet, so it stays open while the conversations change
    // beneath it. The result is awaited only after OK has been clicked.
    auto picking = ui::chats::folders_page::pickChats(host, "Pick", {});
    auto* rows = find<ui::PaintedList>(nav.get(), "pickerRows");
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->count(), 2);

    // Every update of the conversations replaces the list the picker was built from.
    im.conversations.set({imsdk::ImConversation(conversation("si_alice_u3", {{"showName", "Cal"}}))});
    // grab() renders the widget at once, so the rows are painted after the list they were built
    // from has been replaced.
    EXPECT_FALSE(rows->grab().isNull()) << "the rows paint from what they copied";
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->rowRect(1).center());
    processEvents();
    ASSERT_TRUE(click(nav.get(), "pickerOk"));
    const auto picked = await(std::move(picking));
    ASSERT_TRUE(picked);
    // Row 1 is Ben, who is no longer among the conversations, yet his id is still what the picker
    // returns.
    EXPECT_EQ(*picked, QStringList{"si_alice_u2"});
}

}  // namespace
}  // namespace fenk::test
