// The notebook as start-up wires it: the Me tab's notebook row, the note
// editor's access page, menu and snapshot fallback, note cards in chats,
// group documents and adding messages to a note.
#include "app/notes_wiring.h"
#include "im/kinds/kind_hooks.h"
#include "imsdk/im_types.h"
#include "notes/book/note_card.h"
#include "ui/chat/menu/chat_menu.h"
#include "ui/groups/group_hooks.h"
#include "ui/notebook/notebook_page.h"
#include "ui/notes/note_editor_page.h"
#include "ui/settings/settings_pages.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <memory>

namespace fenk {
namespace {

// Start-up's hooks, put back as they were after each test.
struct SavedHooks {
    // These initialisers copy the process-wide hooks while the object is constructed, so a test
    // must declare it before calling wireNoteScreens(). A copy taken later would hold the wired
    // hooks and put those back.
    ui::settings::SettingsPages pages = ui::settings::SettingsPages::I();
    ui::notes::NoteEditorPage::NotebookHook notebook = ui::notes::NoteEditorPage::notebookHook();
    kinds::KindHooks kinds = kinds::KindHooks::I();
    ui::groups::GroupHooks groups = ui::groups::groupHooks();
    ui::chat::menu::ChatMenuExtras extras = ui::chat::menu::chatMenuExtras();
    // Restoring in a destructor covers a test that ends early too, since a failed ASSERT returns
    // from the test body.
    ~SavedHooks() {
        ui::settings::SettingsPages::I() = pages;
        ui::notes::NoteEditorPage::notebookHook() = notebook;
        kinds::KindHooks::I() = kinds;
        ui::groups::groupHooks() = groups;
        ui::chat::menu::chatMenuExtras() = extras;
    }
};

// The card travels as text inside customElem.data, not as nested JSON. A status of 2 is the
// default; callers can pass another.
Json cardMessage(const notes::NoteCard& card, int status = 2) {
    return {{"contentType", 110}, {"status", status}, {"sendID", "u_bob"},
            {"customElem", {{"data", card.toData().toStdString()}}}};
}

}  // namespace

TEST(NotebookWiring, StartUpSetsEveryNotebookHook) {
    SavedHooks saved;
    app::wireNoteScreens();
    auto& pages = ui::settings::SettingsPages::I();
    ASSERT_TRUE(pages.notebook);
    // The page is made without a parent here, so the test owns it and deletes it.
    std::unique_ptr<QWidget> page(pages.notebook());
    EXPECT_TRUE(qobject_cast<ui::notebook::NotebookPage*>(page.get()));
    const auto& hook = ui::notes::NoteEditorPage::notebookHook();
    EXPECT_TRUE(hook.accessPage && hook.fillMenu && hook.snapshotPage);
    EXPECT_TRUE(ui::groups::groupHooks().groupNotesPage);

    const notes::NoteCard card{"s1", "n1", "Plan", "trip", ""};
    EXPECT_EQ(kinds::hookNoteCardTitle(cardMessage(card)), std::optional<QString>("Plan"));
    // A message of another content type has no card title, and the hook answers with nullopt, not
    // an empty string.
    EXPECT_EQ(kinds::hookNoteCardTitle(Json{{"contentType", 101}}), std::nullopt);

    auto& extras = ui::chat::menu::chatMenuExtras();
    ASSERT_TRUE(extras.clippable && extras.addToNote);
    // The two messages differ only in their status, so the pair shows that status alone decides
    // here: 2 can be clipped, 3 cannot.
    const imsdk::ImMessage text(Json{{"contentType", 101}, {"status", 2}, {"textElem", {{"content", "hi"}}}});
    const imsdk::ImMessage failed(Json{{"contentType", 101}, {"status", 3}, {"textElem", {{"content", "hi"}}}});
    EXPECT_TRUE(extras.clippable(text));
    EXPECT_FALSE(extras.clippable(failed));
}

TEST(NotebookWiring, TheEditorsMenuFollowsTheReSharingFlag) {
    SavedHooks saved;
    app::wireNoteScreens();
    const auto& hook = ui::notes::NoteEditorPage::notebookHook();
    // A new note is the owner's.
    ui::notes::NoteEditorPage page(ui::notes::NoteEditorEnv{}, QString());
    for (const bool off : {false, true}) {
        SCOPED_TRACE(off ? "sharing off" : "sharing on");
        // The flag is set before the menu is filled, because fillMenu reads it to enable or
        // disable the share action.
        page.setShareOff(off);
        // Each pass fills a menu of its own, so findChild cannot pick up an action left from the
        // pass before. Move and delete are present under both settings, and the public link entry
        // under neither.
        QMenu menu;
        hook.fillMenu(&page, &menu);
        auto* share = menu.findChild<QAction*>(QStringLiteral("menu-share"));
        ASSERT_TRUE(share);
        EXPECT_EQ(share->isEnabled(), !off);
        EXPECT_TRUE(menu.findChild<QAction*>(QStringLiteral("menu-move")));
        EXPECT_TRUE(menu.findChild<QAction*>(QStringLiteral("menu-delete")));
        EXPECT_FALSE(menu.findChild<QAction*>(QStringLiteral("menu-publink")));
    }
}

}  // namespace fenk
