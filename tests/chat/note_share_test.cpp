// Notes and chats as start-up wires them, on a real chat screen over the
// session, the stand-in core and a loopback back end: picked messages go into
// a chosen note through the selection bar, and the owner shares a note from
// the Me tab's notebook toward the chat with bob, widening bob's access to edit.
#include "app/notes_wiring.h"
#include "chat_fixture.h"
#include "im/pipeline/send_setup.h"
#include "notes/book/note_card.h"
#include "ui/chat/frame/chat_frame.h"
#include "ui/chat/menu/chat_menu.h"
#include "ui/groups/group_hooks.h"
#include "ui/kit/overlay.h"
#include "ui/notebook/notebook_env.h"
#include "ui/notebook/group_notes_page.h"
#include "ui/notebook/note_access_page.h"
#include "ui/notebook/note_publink_section.h"
#include "ui/notebook/notebook_page.h"
#include "ui/notebook/notes_list_view.h"
#include "ui/notes/note_editor_page.h"
#include "ui/pickers/picker_list.h"
#include "ui/pickers/picker_sheet.h"
#include "ui/settings/settings_pages.h"
#include "util/detach.h"

#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QTest>

namespace fenk::test {
namespace {

// Keeps the process-wide hooks from leaking between tests. SetUp copies them before openWired()
// changes them, and TearDown writes the copies back. A test that rewires another global hook has
// to save and restore it here as well.
class NoteShareTest : public ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        pages_ = ui::settings::SettingsPages::I();
        notebook_ = ui::notes::NoteEditorPage::notebookHook();
        groups_ = ui::groups::groupHooks();
        extras_ = ui::chat::menu::chatMenuExtras();
        env_ = ui::notebook::notebookEnv();
    }
    void TearDown() override {
        // The hooks go back before the base class tears down, because the lambdas set in
        // openWired() refer to this test's Im and must not be left in place after it.
        ui::settings::SettingsPages::I() = pages_;
        ui::notes::NoteEditorPage::notebookHook() = notebook_;
        ui::groups::groupHooks() = groups_;
        ui::chat::menu::chatMenuExtras() = extras_;
        ui::notebook::notebookEnv() = env_;
        // The global holds a plain pointer to this fixture's setup, so it is cleared before the
        // setup can go away.
        send::setInstance(nullptr);
        ChatTest::TearDown();
    }
    // Alice signed in with a chat history with bob, the notebook wired as
    // start-up does and pointed at this session.
    ChatPage* openWired() {
        Im& i = start();
        seedHistory(4);
        // The real wiring runs first and the three settings below replace parts of it. In the
        // other order the wiring could overwrite them, and the notebook would not talk to this
        // test's session.
        app::wireNoteScreens();
        ui::notebook::notebookEnv().biz = [&i]() -> api::BizApi& { return i.biz(); };
        ui::notebook::notebookEnv().me = [] { return QStringLiteral("alice"); };
        ui::notebook::notebookEnv().im = [&i]() -> Im& { return i; };
        // The process's send module, as start-up makes it, is this session's.
        send::setInstance(setup.get());
        auto& s = backend.server;
        // Alice has exactly one note, n1, and the shared notes, folders and tags are empty. Tests
        // rely on this when they wait for a list of size 1 and open the menu of row 0.
        s.replyJson("GET", "/biz/notes", {{"notes", Json::array({{{"id", "n1"}, {"title", "Plan"}, {"role", "owner"},
                                                                   {"owner", "alice"}, {"updatedAt", kT0}}})}});
        s.replyJson("GET", "/biz/notes/shared", {{"notes", Json::array()}});
        s.replyJson("GET", "/biz/notes/folders", {{"folders", Json::array()}});
        s.replyJson("GET", "/biz/notes/tags", {{"tags", Json::array()}});
        ChatPage* page = open();
        // EXPECT is used because ASSERT returns without a value and so does not compile in a
        // function that returns a page.
        EXPECT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
        settle();
        return page;
    }
    ui::chat::menu::ChatMenu& menu(ChatPage* page) { return *page->frame()->menu(); }

private:
    ui::settings::SettingsPages pages_;
    ui::notes::NoteEditorPage::NotebookHook notebook_;
    ui::groups::GroupHooks groups_;
    ui::chat::menu::ChatMenuExtras extras_;
    ui::notebook::NotebookEnv env_;
};

TEST_F(NoteShareTest, PickedMessagesGoIntoTheChosenNoteFromTheSelectionBar) {
    ChatPage* page = openWired();
    Json appended;
    // The handler keeps the request body and adds the id from the path under "note", so one object
    // shows both what was sent and to which note. It stays null until the request comes, which is
    // why is_object() below serves as the sign of arrival.
    backend.server.on("POST", "/biz/notes/{id}/append", [&appended](const backend::HttpRequest& r) {
        appended = r.json();
        appended["note"] = r.params["id"].toStdString();
        return backend::HttpReply::json({{"ok", true}});
    });
    // m1 and m3 are picked and m2 between them is left out, so a range taken by mistake would show
    // up in the text.
    menu(page)._startSelect("m1");
    menu(page)._togglePick("m3");
    ASSERT_TRUE(click(nav.get(), "pick-add-note"));
    // The row may exist before it is shown, so the wait also asks for visibility before the click.
    ASSERT_TRUE(waitUntil([&] {
        auto* row = find<QWidget>(nav.get(), "add-note-n1");
        return row && row->isVisible();
    }));
    EXPECT_NE(find<QWidget>(nav.get(), "add-note-new"), nullptr) << "a new note is offered too";
    ASSERT_TRUE(click(nav.get(), "add-note-n1"));
    ASSERT_TRUE(waitUntil([&] { return appended.is_object(); }));
    EXPECT_EQ(appended["note"], "n1");
    const QString text = QString::fromStdString(appended.value("text", std::string()));
    EXPECT_TRUE(text.contains("message 1") && text.contains("message 3")) << text.toStdString();
    EXPECT_FALSE(text.contains("message 2")) << "only the picked messages";
    // Selection ends some time after the request has arrived, so this is waited for and not
    // checked at once.
    ASSERT_TRUE(waitUntil([&] { return !menu(page).selecting(); })) << "selection ends once added";
}

TEST_F(NoteShareTest, TheOwnerSharesANoteFromTheNotebookIntoTheChatWithEditAccess) {
    ChatPage* page = openWired();
    // With bob's chat as the only conversation the picker has one row, and activating row 0 below
    // can only mean bob.
    im->conversations.set({bobChat()});
    // Taken before the share, so that "before + 1" later proves that exactly one message was
    // added.
    const size_t before = page->messages().size();
    Json access;
    backend.server.replyJson("GET", "/biz/notes/n1",
                             {{"id", "n1"}, {"title", "Plan"}, {"role", "owner"}, {"owner", "alice"}, {"version", 1},
                              {"access", Json::object()}});
    // Records the new access rules and sends them back as the answer. The variable stays null if
    // the request never comes.
    backend.server.on("PUT", "/biz/notes/{id}/access", [&access](const backend::HttpRequest& r) {
        access = r.json();
        return backend::HttpReply::json(access);
    });
    backend.server.replyJson("POST", "/biz/notes/n1/share",
                             {{"shareID", "s1"}, {"title", "Plan"}, {"preview", "trip"}, {"thumb", ""}});
    // The Me tab's notebook row, as start-up sets it.
    ASSERT_TRUE(ui::settings::SettingsPages::I().notebook);
    auto* notebook = qobject_cast<ui::notebook::NotebookPage*>(ui::settings::SettingsPages::I().notebook());
    ASSERT_NE(notebook, nullptr);
    nav->push(notebook);
    auto* list = notebook->mine();
    ASSERT_TRUE(waitUntil([&] { return !list->loading() && list->notes().size() == 1; }));
    // The menu's task runs on its own until an item is chosen. Waiting for it here would block the
    // test, which still has to click that item.
    fenk::detach(list->noteMenu(0, list->mapToGlobal(QPoint(40, 40))), "note menu");
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(nav.get(), "menu_share") != nullptr; }));
    ASSERT_TRUE(click(nav.get(), "menu_share"));
    // The conversation picker: the chat with bob.
    ASSERT_TRUE(waitUntil([&] {
        auto* sheet = find<ui::pickers::PickerSheet>(nav.get(), "pickerSheet");
        return sheet && sheet->items() && sheet->items()->size() == 1;
    }));
    // Emitting the list's signal stands for choosing the row, with no need to find where it is
    // drawn.
    emit find<ui::pickers::PickerList>(nav.get(), "pickerList")->activated(0);
    ASSERT_TRUE(waitUntil([&] { return find<QRadioButton>(nav.get(), "share-choice-edit") != nullptr; }));
    find<QRadioButton>(nav.get(), "share-choice-edit")->setChecked(true);
    ASSERT_TRUE(click(nav.get(), "share-choice-send"));
    // The owner's choice widened bob's access to edit, a snapshot was made
    // for the card, and the card went out through the send module into the
    // chat with bob.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/biz/notes/n1/share") == 1; }));
    // Checked with no further wait: by the time the snapshot is asked for, the access change must
    // already have reached the server. This holds the order of the two requests, so that bob can
    // open the note when the card reaches him.
    ASSERT_TRUE(access.is_object());
    EXPECT_NE(access.dump().find("bob"), std::string::npos) << access.dump();
    EXPECT_NE(access.dump().find("edit"), std::string::npos) << access.dump();
    // The owner is told once the send module has sent it.
    const auto toldSent = [&] {
        for (QWidget* w : nav->overlay()->entries(ui::Overlay::Layer::Toast))
            if (w->accessibleName().contains("Bob")) return true;
        return false;
    };
    ASSERT_TRUE(waitUntil(toldSent)) << "the share is reported sent";
    // The chat left open under the notebook shows the card as sent, once.
    const auto cards = [&] {
        int n = 0;
        for (const auto& m : page->messages()) n += notes::parseNoteCard(m.json()).has_value();
        return n;
    };
    // The size and the status are checked together, because the card may be in the list before its
    // status becomes sent.
    ASSERT_TRUE(waitUntil([&] {
        return page->messages().size() == before + 1 && page->messages().back().status() == imsdk::kMsgSent;
    })) << "the open chat shows the card sent from the notebook";
    EXPECT_EQ(cards(), 1);
    EXPECT_TRUE(page->list()->hasRow(QString::fromStdString(page->messages().back().clientMsgID())))
        << "its row is in the list";
    // The chat with bob, opened again, holds the card as sent.
    close(page);
    // A fresh page loads its messages anew, so this shows that the card is part of the chat's
    // history and not only of the list the first page kept.
    page = open();
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad && page->messages().size() == before + 1; }));
    EXPECT_EQ(page->messages().back().status(), imsdk::kMsgSent);
    const auto card = notes::parseNoteCard(page->messages().back().json());
    ASSERT_TRUE(card.has_value());
    // The ids tie the card to the note that was shared and to the snapshot "s1" from the share
    // answer.
    EXPECT_EQ(card->note, "n1");
    EXPECT_EQ(card->share, "s1");
    EXPECT_EQ(card->title, "Plan");
}

// A group document whose page closes while it is being made still reaches
// the group: every step uses the group named when New was pressed.
TEST_F(NoteShareTest, AGroupDocumentMadeAsItsPageClosesStillReachesTheGroup) {
    // Only the wiring is needed here, so the chat page it returns is left unused.
    openWired();
    const Json members = Json::array({Json{{"userID", "alice"}, {"nickname", "Alice"}, {"roleLevel", 100}},
                                      Json{{"userID", "bob"}, {"nickname", "Bob"}, {"roleLevel", 20}}});
    ASSERT_EQ(stub().seed({{"groups", {{{"groupID", "g1"}, {"groupName", "Trip"}, {"members", members}}}}}), "");
    Json access;
    backend.server.replyJson("POST", "/biz/notes",
                             {{"id", "n9"}, {"title", "Untitled"}, {"role", "owner"}, {"owner", "alice"},
                              {"version", 1}, {"access", Json::object()}});
    // Records the rules that are put on the new note n9, to see below whether they name the group.
    backend.server.on("PUT", "/biz/notes/{id}/access", [&access](const backend::HttpRequest& r) {
        access = r.json();
        return backend::HttpReply::json(access);
    });
    backend.server.replyJson("POST", "/biz/notes/n9/share",
                             {{"shareID", "s9"}, {"title", "Untitled"}, {"preview", ""}, {"thumb", ""}});
    auto* page = new ui::notebook::GroupNotesPage("g1");
    nav->push(page);
    // Counted before the document is made, so that only sends caused by create() are measured.
    const size_t sends = stub().calls("send_message").size();
    auto running = page->create();
    // Proves that create() is still waiting at this point. If it had finished already, closing the
    // page below would test nothing.
    ASSERT_FALSE(running.isReady()) << "the note is being made";
    nav.reset();  // the page goes while the note is made
    // Runs the deletions that Qt has put off, so the page is really gone before the task goes on.
    flushDeletes();
    // The task is held by the test and goes on after its page is deleted. The steps that are left,
    // setting access, making the snapshot and sending the card, therefore have to work from values
    // the task keeps itself and not from the page.
    await(std::move(running));
    ASSERT_TRUE(access.is_object());
    EXPECT_NE(access.dump().find("g1"), std::string::npos) << access.dump();
    // The send may reach the core after create() has ended, so it is waited for. The count has to
    // grow by exactly one.
    ASSERT_TRUE(waitUntil([&] { return stub().calls("send_message").size() == sends + 1; }));
    // The card has to go to the group the page was opened for, even though that page no longer
    // exists.
    EXPECT_EQ(stub().calls("send_message").back()["args"]["groupID"], "g1");
}

TEST_F(NoteShareTest, AddAPersonOnTheAccessPageAddsThePickedFriend) {
    openWired();
    // Friend records as the core gives them: the friend is "friendUserID".
    ASSERT_EQ(stub().seed({{"friends", {{{"friendUserID", "bob"}, {"nickname", "Bob"}, {"remark", ""}}}}}), "");
    // The note starts with no access rules, so the user found on the page later can only be the
    // picked friend.
    backend.server.replyJson("GET", "/biz/notes/n1",
                             {{"id", "n1"}, {"title", "Plan"}, {"role", "owner"}, {"owner", "alice"}, {"version", 1},
                              {"access", Json::object()}});
    Json access;
    backend.server.on("PUT", "/biz/notes/{id}/access", [&access](const backend::HttpRequest& r) {
        access = r.json();
        return backend::HttpReply::json(access);
    });
    auto* page = new ui::notebook::NoteAccessPage("n1");
    nav->push(page);
    ASSERT_TRUE(waitUntil([&] { return page->loaded(); }));
    ASSERT_TRUE(click(nav.get(), "access-add"));
    // Adding first offers a choice of what to add. Its friend row has to be visible before it can
    // be clicked.
    ASSERT_TRUE(waitUntil([&] {
        auto* row = find(nav.get(), "access-add-friend");
        return row && row->isVisible();
    }));
    ASSERT_TRUE(click(nav.get(), "access-add-friend"));
    // One friend was seeded, so one row means the picker has loaded, and row 0 is bob.
    ASSERT_TRUE(waitUntil([&] {
        auto* sheet = find<ui::pickers::PickerSheet>(nav.get(), "pickerSheet");
        return sheet && sheet->items() && sheet->items()->size() == 1;
    }));
    emit find<ui::pickers::PickerList>(nav.get(), "pickerList")->activated(0);
    ASSERT_TRUE(waitUntil([&] { return !page->access().users.isEmpty(); }));
    // A newly added person starts with the "view" role. At this point the rule is read from the
    // page, before save() is called.
    EXPECT_EQ(page->access().users[0], (notes::NoteUserRule{"bob", "view"}));
    // Waiting for save() to end makes sure the handler has filled in the access before it is read.
    await(page->save());
    // The rules are nested under "access" in the request body. Comparing the whole list also
    // catches an extra or repeated user.
    EXPECT_EQ(access["access"]["users"], Json::parse(R"([{"id":"bob","role":"view"}])")) << access.dump();
}

// Group rules are shown by the group's name from the IM core, not its id.
TEST_F(NoteShareTest, TheAccessPageNamesTheNotesGroups) {
    openWired();
    ASSERT_EQ(stub().seed({{"groups", {{{"groupID", "g1"}, {"groupName", "Trip"}, {"members", Json::array()}}}}}), "");
    // The rule holds the group's id but no name, so "Trip" can only come from the groups seeded in
    // the core.
    backend.server.replyJson("GET", "/biz/notes/n1",
                             {{"id", "n1"}, {"title", "Plan"}, {"role", "owner"}, {"owner", "alice"}, {"version", 1},
                              {"access", {{"groups", Json::array({{{"id", "g1"}, {"member", "view"}, {"admin", "edit"}}})}}}});
    auto* page = new ui::notebook::NoteAccessPage("n1");
    nav->push(page);
    // The note comes from the back end and the group's name from the core, so the two can arrive
    // in either order. The wait is for both.
    ASSERT_TRUE(waitUntil([&] { return page->loaded() && page->groupName("g1") == "Trip"; }));
    // The page may know the name before its row shows it, so the visible label is checked on its
    // own. The row is looked up again at each try, and a missing row counts as not ready yet.
    ASSERT_TRUE(waitUntil([&] {
        auto* row = find<QWidget>(nav.get(), "access-group-g1");
        auto* name = row ? find<QLabel>(row, "access-group-name") : nullptr;
        return name && name->isVisible() && name->text() == "Trip";
    }));
}

// The editor's "more" menu: the owner moves and deletes; an editor reaches
// the log and the public link's own page.
TEST_F(NoteShareTest, TheEditorsMenuFitsTheRole) {
    openWired();
    // A role and the object names of the menu items it should get, in menu order.
    struct Case {
        const char* role;
        QStringList items;
    };
    const Case cases[] = {
        {"owner", {"menu-move", "menu-share", "menu-history", "menu-log", "menu-delete"}},
        {"edit", {"menu-share", "menu-history", "menu-log", "menu-publink"}},
    };
    for (const Case& c : cases) {
        // The new answer for the same path takes the place of the one from the round before, so
        // each page loads the note with the role under test.
        backend.server.replyJson("GET", "/biz/notes/n1",
                                 {{"id", "n1"}, {"title", "Plan"}, {"role", c.role}, {"owner", "alice"}, {"version", 1}});
        // The first call gets the hook and the second runs it, which builds the environment that
        // the wiring prepared.
        ui::notes::NoteEditorEnv env = ui::notes::NoteEditorPage::envHook()();
        auto* page = new ui::notes::NoteEditorPage(env, "n1");
        nav->push(page);
        // The menu depends on the role, and the role is known only after the note has loaded, so
        // filling the menu earlier would give the wrong items.
        ASSERT_TRUE(waitUntil([&] { return page->role() == c.role; })) << c.role;
        QMenu menu;
        // The menu is filled but never shown, so there is no popup to run or close.
        ui::notes::NoteEditorPage::notebookHook().fillMenu(page, &menu);
        QStringList items;
        for (QAction* a : menu.actions()) items << a->objectName();
        // The lists must match in order and length. A separator is an action too and would add its
        // own entry, so putting one into this menu means changing the expected lists.
        EXPECT_EQ(items, c.items) << c.role;
        if (c.items.contains("menu-publink")) {
            // Triggering the action runs the same code as a click on the item, which should push
            // the public link's page.
            for (QAction* a : menu.actions())
                if (a->objectName() == "menu-publink") a->trigger();
            ASSERT_TRUE(waitUntil([&] { return find<ui::notebook::NotePublinkPage>(nav.get(), "note-publink-page"); }));
        }
        // Goes back to the first page and deletes the others, so that the next round does not find
        // widgets left over from this one.
        nav->popToFirst();
        flushDeletes();
    }
}

}  // namespace
}  // namespace fenk::test
