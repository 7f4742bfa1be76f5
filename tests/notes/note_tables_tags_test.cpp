// The note editor's tables, tags, pictures and comment sheet, on real pages
// against the local back end: tables are inserted and edited through their
// dialog (and reach the other editor), a table edited while someone types
// before it lands where it went, tags are added from the dialog's
// suggestions and saved, viewers change nothing, pictures open the viewer,
// and the comments open in a bottom sheet on a narrow window.
#include "backend/notes/note_book.h"
#include "notes/comments/note_comments_model.h"
#include "notes/delta/delta_json.h"
#include "notes/live/note_live.h"
#include "notes_world.h"
#include "services/i18n.h"
#include "support/ui_helpers.h"
#include "ui/kit/modal.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay.h"
#include "ui/notes/comments/note_comments_panel.h"
#include "ui/notes/editor/note_table_dialog.h"
#include "ui/notes/editor/note_text_edit.h"
#include "ui/notes/note_editor_page.h"
#include "ui/notes/tags/note_tags.h"
#include "ui/theme/theme_controller.h"
#include "util/detach.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace fenk;
using fenk::notes::Delta;
using fenk::test::waitUntil;
using fenk::ui::notes::NoteEditorEnv;
using fenk::ui::notes::NoteEditorPage;

namespace {

// Compares documents as JSON text, so a failed check prints both documents in readable form.
std::string tableTagsDoc(const Delta& d) { return notes::deltaToJson(d).dump(); }

// One user's editor page inside a window with an overlay (dialogs, toasts, sheets).
struct TagsWindow {
    ui::Navigator nav;
    // Turns null by itself if the page is deleted. `ready` checks for that; the other helpers use
    // the page directly and need it alive.
    QPointer<NoteEditorPage> page;

    TagsWindow(NoteEditorEnv env, const QString& id, int width = 1000) {
        page = new NoteEditorPage(std::move(env), id);
        nav.push(page);
        test::showSized(&nav, width, 680);
    }
    NoteEditorPage& p() { return *page; }
    // Needs both the loaded document and a connected live session, which may not exist yet in the
    // first polls. Wait for this before any edit that another user should see.
    bool ready() const { return page && page->docReady() && page->live() && page->live()->connected(); }
    // True when no change is waiting for the server's answer and none is queued behind it. It uses
    // the live session unchecked, so call it only after `ready` has held.
    bool settled() const { return !page->live()->ot().outstanding && !page->live()->ot().buffer; }
    // The dialog or sheet holding this widget has closed (its widgets may linger until deleted).
    bool closed(const char* name) {
        test::flushDeletes();
        QWidget* x = test::find(&nav, name);
        return !x || !x->isVisible();
    }
    QString toast() {
        const auto shown = nav.overlay()->entries(ui::Overlay::Layer::Toast);
        return shown.isEmpty() ? QString() : shown.last()->accessibleName();
    }
    // A click on the embed at a document position, as the user would.
    void clickEmbed(qint64 position) {
        auto* edit = page->editor();
        QTextCursor c(edit->document());
        c.setPosition(int(position));
        const QRect caret = edit->cursorRect(c);
        // `cursorRect` gives viewport coordinates, so the click goes to the viewport. The caret
        // stands at the embed's left edge; 30 pixels further right lands inside the embed. The
        // position has to be scrolled into view.
        QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, QPoint(caret.left() + 30, caret.center().y()));
        test::processEvents();
    }
};

// The three users' clients on one world. The world comes first because the clients are made from
// it. Declare this before the windows: their environments hold plain pointers to these clients.
struct TagsUsers {
    test::NotesWorld world;
    std::unique_ptr<api::BizApi> alice = world.bizOf("u_alice");
    std::unique_ptr<api::BizApi> bob = world.bizOf("u_bob");
    std::unique_ptr<api::BizApi> carol = world.bizOf("u_carol");

    NoteEditorEnv env(const QString& user) {
        NoteEditorEnv e;
        // Any name other than Alice's or Bob's gets Carol's client.
        e.biz = user == "u_alice" ? alice.get() : user == "u_bob" ? bob.get() : carol.get();
        e.me = user;
        return e;
    }
    Json tagsOn(const QString& id) {
        // Reads what is stored, not what a page shows. A note that is not there gives null, so
        // this can be polled before the note exists.
        const Json* note = backend::note_book::find(world.server, id);
        return note ? jsafe::member(*note, "tags") : Json();
    }
};

// An embed takes one position: "intro\n" fills 0 to 5, so the table sits at 6 and its line break
// at 7. The clicks below rely on this.
const char* kTableDoc = R"([{"insert":"intro\n"},{"insert":{"table":{"rows":[["a","b"],["c","d"]]}}},{"insert":"\nend\n"}])";

// For valid documents only, as the parsed result is dereferenced at once.
Delta tableDoc(const char* json) { return *notes::deltaFromJson(Json::parse(json)); }

}  // namespace

TEST(NoteTables, InsertedFromTheToolbarAndSeenByTheOtherEditor) {
    TagsUsers u;
    const QString id = u.world.makeNote("hello\n");
    TagsWindow alice(u.env("u_alice"), id), bob(u.env("u_bob"), id);
    ASSERT_TRUE(waitUntil([&] { return alice.ready() && bob.ready(); }));
    // Puts the caret behind "hello" with nothing selected; the table goes in there.
    alice.p().editor()->selectRange(5, 0);
    ASSERT_TRUE(test::click(&alice.nav, "tb-table"));
    auto* dialog = test::find<ui::notes::TableEditorDialog>(&alice.nav, "table-editor");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->rowCount(), 2);
    EXPECT_EQ(dialog->columnCount(), 2);
    // A new column then a new row: the row has the new column count.
    ASSERT_TRUE(test::click(&alice.nav, "table-add-col"));
    ASSERT_TRUE(test::click(&alice.nav, "table-add-row"));
    // The 2 by 2 table became 2 rows of 3 with the column, then 3 rows of 3.
    EXPECT_EQ(dialog->texts(), (ui::notes::TableRows{{"", "", ""}, {"", "", ""}, {"", "", ""}}));
    test::type(&alice.nav, "table-cell-0-0", "Day");
    test::type(&alice.nav, "table-cell-0-2", " Plan ");
    test::type(&alice.nav, "table-cell-2-1", "x");
    // Pictures are taken only when this variable names a folder; the steps before and after do not
    // depend on them.
    if (const QString dir = qEnvironmentVariable("FENK_NOTE_GRAB_DIR"); !dir.isEmpty()) {
        for (const auto mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
            ui::ThemeController::I().install();
            ui::ThemeController::I().setMode(mode);
            ui::ThemeController::I().adopt(&alice.nav);
            // The condition never holds, so this simply runs the event loop for the full 400
            // milliseconds.
            waitUntil([] { return false; }, 400);  // the theme's switch animation
            EXPECT_TRUE(alice.nav.grab().save(dir + (mode == ui::ThemeMode::Light ? "/note-table-light.png"
                                                                                  : "/note-table-dark.png")));
        }
    }
    ASSERT_TRUE(test::click(&alice.nav, "table-done"));
    ASSERT_TRUE(waitUntil([&] { return alice.closed("table-editor"); }));
    // Cells are kept as typed (untrimmed, empty ones too), at the caret.
    const char* expected =
        R"([{"insert":"hello"},{"insert":{"table":{"rows":[["Day",""," Plan "],["","",""],["","x",""]]}}},{"insert":"\n"}])";
    EXPECT_EQ(tableTagsDoc(alice.p().editor()->content()), expected);
    // The caret was at 5 and the table takes one position, so it now stands right behind the
    // table.
    EXPECT_EQ(alice.p().editor()->textCursor().position(), 6);
    ASSERT_TRUE(waitUntil([&] { return bob.p().editor()->content() == alice.p().editor()->content(); }));
    // Waits for the answer to Alice's change before comparing, so the server's document is
    // compared with nothing still under way.
    ASSERT_TRUE(waitUntil([&] { return alice.settled() && u.world.serverDoc(id) == alice.p().editor()->content(); }));

    // Cancelled, or removed before it existed: nothing is inserted.
    for (const char* button : {"table-cancel", "table-remove"}) {
        // The table from before stays in the note throughout, so the unchanged document also shows
        // that the remove button touches only the new table.
        SCOPED_TRACE(button);
        ASSERT_TRUE(test::click(&alice.nav, "tb-table"));
        ASSERT_TRUE(test::click(&alice.nav, button));
        ASSERT_TRUE(waitUntil([&] { return alice.closed("table-editor"); }));
        EXPECT_EQ(tableTagsDoc(alice.p().editor()->content()), expected);
    }
}

TEST(NoteTables, AClickOnATableEditsReplacesOrRemovesItInPlace) {
    TagsUsers u;
    const QString id = u.world.makeNote("x\n");
    TagsWindow alice(u.env("u_alice"), id), bob(u.env("u_bob"), id);
    ASSERT_TRUE(waitUntil([&] { return alice.ready() && bob.ready(); }));
    // The table document in front, the old line after it deleted.
    Delta load = tableDoc(kTableDoc);
    // The change inserts the table document at the start and then deletes the two characters "x\n"
    // behind it, which leaves exactly `kTableDoc`.
    load.remove(2);
    alice.p().editor()->applyLocal(load);
    ASSERT_TRUE(waitUntil([&] { return bob.p().editor()->content() == alice.p().editor()->content(); }));

    // Cancel leaves it; Done without an edit replaces it by an equal one.
    for (const char* button : {"table-cancel", "table-done"}) {
        SCOPED_TRACE(button);
        // Closes the current undo step, so the next change cannot be merged into it and the size
        // counted below tells whether a step was added.
        alice.p().editor()->history().cut();
        const size_t undo = alice.p().editor()->history().size();
        alice.clickEmbed(6);
        auto* dialog = test::find<ui::notes::TableEditorDialog>(&alice.nav, "table-editor");
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->texts(), (ui::notes::TableRows{{"a", "b"}, {"c", "d"}}));
        ASSERT_TRUE(test::click(&alice.nav, button));
        ASSERT_TRUE(waitUntil([&] { return alice.closed("table-editor"); }));
        // Holds for both buttons, as Done writes back the same cells. The undo history is what
        // tells the two apart.
        EXPECT_EQ(tableTagsDoc(alice.p().editor()->content()), kTableDoc);
        // Only Done is a change of its own (one position replaced).
        EXPECT_EQ(alice.p().editor()->history().size(), undo + (std::string(button) == "table-done" ? 1 : 0));
    }

    // Bob types before the table while Alice edits it: her cells land on the table.
    alice.clickEmbed(6);
    ASSERT_TRUE(test::find(&alice.nav, "table-editor"));
    auto* cell = test::find<QLineEdit>(&alice.nav, "table-cell-1-1");
    // Everything in the cell is selected, so the typing replaces "d" and does not add to it.
    cell->selectAll();
    QTest::keyClicks(cell, "D!");
    bob.p().editor()->selectRange(0, 0);
    QTest::keyClicks(bob.p().editor(), "Hi ");
    // The dialog is still open while Bob's three characters arrive, moving the table from 6 to 9.
    // Equal lengths show that Alice's document has them before she presses Done.
    ASSERT_TRUE(waitUntil([&] { return alice.p().editor()->documentLength() == bob.p().editor()->documentLength(); }));
    ASSERT_TRUE(test::click(&alice.nav, "table-done"));
    ASSERT_TRUE(waitUntil([&] { return alice.closed("table-editor"); }));
    const char* edited =
        R"([{"insert":"Hi intro\n"},{"insert":{"table":{"rows":[["a","b"],["c","D!"]]}}},{"insert":"\nend\n"}])";
    EXPECT_EQ(tableTagsDoc(alice.p().editor()->content()), edited);
    ASSERT_TRUE(waitUntil([&] { return tableTagsDoc(bob.p().editor()->content()) == edited; }));

    // Removing deletes the one position and leaves the caret there.
    alice.clickEmbed(9);
    ASSERT_TRUE(test::click(&alice.nav, "table-remove"));
    ASSERT_TRUE(waitUntil([&] { return alice.closed("table-editor"); }));
    // Only the table is deleted. The line break behind it stays, so the texts on either side join
    // with an empty line between them.
    EXPECT_EQ(tableTagsDoc(alice.p().editor()->content()), R"([{"insert":"Hi intro\n\nend\n"}])");
    EXPECT_EQ(alice.p().editor()->textCursor().position(), 9);
    ASSERT_TRUE(waitUntil([&] { return alice.settled() && u.world.serverDoc(id) == alice.p().editor()->content(); }));
}

TEST(NoteTables, TheDialogKeepsOneRowAndOneColumnAndViewersCannotOpenIt) {
    TagsUsers u;
    const QString id = u.world.makeNote("x\n");
    {
        // A table whose data reads as one empty cell: nothing can be deleted.
        TagsWindow alice(u.env("u_alice"), id);
        ASSERT_TRUE(waitUntil([&] { return alice.ready(); }));
        Delta change;
        change.insertEmbed(Json{{"table", Json{{"rows", Json::array()}}}}).insert("\n");
        alice.p().editor()->applyLocal(change);
        alice.clickEmbed(0);
        ASSERT_TRUE(test::find(&alice.nav, "table-editor"));
        EXPECT_FALSE(test::find(&alice.nav, "table-del-row")->isEnabled());
        EXPECT_FALSE(test::find(&alice.nav, "table-del-col")->isEnabled());
        // Rows and columns have limits of their own: with two rows a row can be deleted, while the
        // single column still cannot.
        ASSERT_TRUE(test::click(&alice.nav, "table-add-row"));
        EXPECT_TRUE(test::find(&alice.nav, "table-del-row")->isEnabled());
        EXPECT_FALSE(test::find(&alice.nav, "table-del-col")->isEnabled());
        ASSERT_TRUE(test::click(&alice.nav, "table-del-row"));
        EXPECT_FALSE(test::find(&alice.nav, "table-del-row")->isEnabled());
        ASSERT_TRUE(test::click(&alice.nav, "table-cancel"));
        // The table has to reach the server before Carol opens the note, or she would have nothing
        // to click on.
        ASSERT_TRUE(waitUntil([&] { return alice.settled() && alice.closed("table-editor"); }));
    }
    // Carol may only read: a click on the table opens nothing.
    TagsWindow carol(u.env("u_carol"), id);
    ASSERT_TRUE(waitUntil([&] { return carol.ready(); }));
    // Makes sure the table is there, so that no dialog below means the click was refused.
    ASSERT_TRUE(carol.p().editor()->embedAt(0).contains("table"));
    carol.clickEmbed(0);
    test::processEvents();
    EXPECT_EQ(test::find(&carol.nav, "table-editor"), nullptr);
}

TEST(NoteTables, ATableTooLargeToEditIsLeftWhole) {
    // One row over the limit. The limit itself may still be edited, for rows as the next lines
    // show, and one column too many is refused in the same way.
    ui::notes::TableRows big(ui::notes::kTableEditRows + 1, QStringList{"a"});
    EXPECT_FALSE(ui::notes::tableEditable(big));
    EXPECT_TRUE(ui::notes::tableEditable(ui::notes::TableRows(ui::notes::kTableEditRows, QStringList{"a"})));
    EXPECT_FALSE(ui::notes::tableEditable({QStringList(ui::notes::kTableEditCols + 1, "a")}));
    TagsUsers u;
    const QString id = u.world.makeNote("x\n");
    TagsWindow alice(u.env("u_alice"), id);
    ASSERT_TRUE(waitUntil([&] { return alice.ready(); }));
    Delta change;
    change.insertEmbed(ui::notes::tableEmbed(big)).insert("\n");
    alice.p().editor()->applyLocal(change);
    const std::string before = tableTagsDoc(alice.p().editor()->content());
    alice.clickEmbed(0);
    EXPECT_EQ(test::find(&alice.nav, "table-editor"), nullptr);
    // The user is told why no dialog opens; the note itself stays as it was.
    EXPECT_EQ(alice.toast(), i18n::t("notes.table.tooBig"));
    EXPECT_EQ(tableTagsDoc(alice.p().editor()->content()), before);
    // Lets the change finish before the window and its client go.
    ASSERT_TRUE(waitUntil([&] { return alice.settled(); }));
}

TEST(NoteTags, SuggestionsLeaveOutTheNotesTagsAndFollowTheQuery) {
    const QStringList known{"Work", "travel", "Home", "workshop", "Food"};
    struct Case {
        const char* typed;
        QStringList expected;
    };
    // The typed text is trimmed, loses its hash marks (the wide one too) and is matched anywhere
    // in a tag in any case: "  #＃WO " becomes "wo". The order of the known tags is kept.
    const Case cases[] = {
        {"", {"travel", "Home", "workshop", "Food"}},  // "Work" is on the note (any case)
        {"  #＃WO ", {"workshop"}},
        {"o", {"Home", "workshop", "Food"}},
        {"zzz", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The note's own tags are compared as whole words: "work" removes "Work" but leaves
        // "workshop".
        EXPECT_EQ(ui::notes::tagSuggestions(known, {"work"}, QString::fromUtf8(c.typed)), c.expected);
    }
    QStringList many;
    for (int i = 0; i < 30; ++i) many << QStringLiteral("t%1").arg(i);
    // Thirty tags match an empty query, and the list stops at twenty.
    EXPECT_EQ(ui::notes::tagSuggestions(many, {}, "").size(), 20);
}

TEST(NoteTags, AddedFromTheDialogSavedAndShownToOthers) {
    TagsUsers u;
    const QString id = u.world.makeNote("x\n");
    // Alice's other note gives her notebook the known tags.
    const Json other = backend::note_book::create(u.world.server, "u_alice", "o", Delta().insert("o\n"));
    // Written into the store before any page opens, so the dialog can find these tags when it asks
    // for suggestions.
    u.world.server.store.edit("notes", jsafe::text(other, "id"))["tags"] =
        Json::array({"Trip", "work", "Books"});
    TagsWindow alice(u.env("u_alice"), id), bob(u.env("u_bob"), id);
    ASSERT_TRUE(waitUntil([&] { return alice.ready() && bob.ready(); }));
    ASSERT_TRUE(test::find(&alice.nav, "note-tag-add"));

    // A suggestion is taken as it is.
    ASSERT_TRUE(test::click(&alice.nav, "note-tag-add"));
    ASSERT_TRUE(waitUntil([&] { return test::find(&alice.nav, "note-tag-suggest-Trip") != nullptr; }));
    EXPECT_TRUE(test::find(&alice.nav, "note-tag-suggest-Books"));
    test::type(&alice.nav, "note-tag-input", "#T");
    // The query is now "T"; "Books" has no such letter and drops out, while "Trip" stays and can
    // be clicked.
    EXPECT_TRUE(alice.closed("note-tag-suggest-Books"));
    ASSERT_TRUE(test::click(&alice.nav, "note-tag-suggest-Trip"));
    ASSERT_TRUE(waitUntil([&] { return alice.closed("note-tag-dialog"); }));
    // The tag is the suggestion itself, not the "#T" still standing in the field.
    EXPECT_EQ(alice.p().tags(), QStringList{"Trip"});

    // Typed: cleaned; text that cleans to nothing keeps the dialog open.
    ASSERT_TRUE(test::click(&alice.nav, "note-tag-add"));
    ASSERT_TRUE(waitUntil([&] { return test::find(&alice.nav, "note-tag-suggest-work") != nullptr; }));
    EXPECT_EQ(test::find(&alice.nav, "note-tag-suggest-Trip"), nullptr);  // already on the note
    test::type(&alice.nav, "note-tag-input", "##");
    ASSERT_TRUE(test::click(&alice.nav, "note-tag-ok"));
    EXPECT_TRUE(test::find(&alice.nav, "note-tag-dialog")->isVisible());
    // Replaces the "##" left in the field. The wide hash mark and the spaces are cleaned away,
    // leaving "plans".
    test::find<QLineEdit>(&alice.nav, "note-tag-input")->setText(QString::fromUtf8("＃ plans "));
    // Return in the field does the same as the OK button.
    QTest::keyClick(test::find<QLineEdit>(&alice.nav, "note-tag-input"), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return alice.closed("note-tag-dialog"); }));
    EXPECT_EQ(alice.p().tags(), (QStringList{"Trip", "plans"}));
    if (const QString dir = qEnvironmentVariable("FENK_NOTE_GRAB_DIR"); !dir.isEmpty()) {
        ASSERT_TRUE(test::click(&alice.nav, "note-tag-add"));
        ASSERT_TRUE(waitUntil([&] { return test::find(&alice.nav, "note-tag-suggest-work") != nullptr; }));
        for (const auto mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
            ui::ThemeController::I().install();
            ui::ThemeController::I().setMode(mode);
            ui::ThemeController::I().adopt(&alice.nav);
            waitUntil([] { return false; }, 400);  // the theme's switch animation
            EXPECT_TRUE(alice.nav.grab().save(dir + (mode == ui::ThemeMode::Light ? "/note-tags-light.png"
                                                                                  : "/note-tags-dark.png")));
        }
        // The dialog was opened here only for the pictures; cancelling keeps the tags as the
        // checks below expect them.
        ASSERT_TRUE(test::click(&alice.nav, "note-tag-cancel"));
        ASSERT_TRUE(waitUntil([&] { return alice.closed("note-tag-dialog"); }));
    }

    // Saved on the note and shown to the other editor.
    ASSERT_TRUE(waitUntil([&] { return u.tagsOn(id) == Json::array({"Trip", "plans"}); }));
    // Bob's page was open all along and does nothing itself, so the new tags must reach it without
    // a reload.
    ASSERT_TRUE(waitUntil([&] { return bob.p().tags() == QStringList({"Trip", "plans"}); }));
    ASSERT_TRUE(waitUntil([&] { return test::find(&bob.nav, "note-tag-plans") != nullptr; }));

    // Removing one.
    ASSERT_TRUE(test::click(&alice.nav, "note-tag-Trip"));
    // Checked without waiting: the page changes its tags at once on the click, and the stored note
    // follows later.
    EXPECT_EQ(alice.p().tags(), QStringList{"plans"});
    ASSERT_TRUE(waitUntil([&] { return u.tagsOn(id) == Json::array({"plans"}); }));
}

TEST(NoteTags, TenTagsHideTheAddChipAndAViewerOnlySeesThem) {
    TagsUsers u;
    const QString id = u.world.makeNote("x\n");
    Json ten = Json::array();
    for (int i = 0; i < 10; ++i) ten.push_back("t" + std::to_string(i));
    u.world.server.store.edit("notes", id.toStdString())["tags"] = ten;
    TagsWindow alice(u.env("u_alice"), id);
    ASSERT_TRUE(waitUntil([&] { return alice.ready(); }));
    EXPECT_EQ(alice.p().tags().size(), 10);
    EXPECT_TRUE(alice.closed("note-tag-add"));
    // Calls the action directly, since the chip is not there to click. The limit must hold in the
    // action itself: it shows a toast and opens no dialog. The task is detached, not waited for.
    fenk::detach(alice.p().addTag(), "test");
    EXPECT_EQ(alice.toast(), i18n::t("noteShare.tagTooMany", {{"n", "10"}}));
    EXPECT_EQ(test::find(&alice.nav, "note-tag-dialog"), nullptr);

    TagsWindow carol(u.env("u_carol"), id);
    ASSERT_TRUE(waitUntil([&] { return carol.ready(); }));
    auto* chip = test::find<QPushButton>(&carol.nav, "note-tag-t3");
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->text(), "#t3");  // no remove mark
    EXPECT_EQ(test::find(&carol.nav, "note-tag-add"), nullptr);
    // The chip does take the click, but for a viewer it removes nothing.
    ASSERT_TRUE(test::click(&carol.nav, "note-tag-t3"));
    EXPECT_EQ(carol.p().tags().size(), 10);
}

TEST(NoteTags, AddingATagToANewNoteCreatesIt) {
    TagsUsers u;
    // An empty id opens the editor on a note that does not exist yet; the back end has nothing for
    // it until the tag is added.
    TagsWindow alice(u.env("u_alice"), QString());
    EXPECT_TRUE(alice.p().noteId().isEmpty());
    ASSERT_TRUE(test::click(&alice.nav, "note-tag-add"));
    test::type(&alice.nav, "note-tag-input", "ideas");
    ASSERT_TRUE(test::click(&alice.nav, "note-tag-ok"));
    ASSERT_TRUE(waitUntil([&] { return !alice.p().noteId().isEmpty(); }));
    // Two steps in order: the page first gets its id from the created note, and only then can the
    // tag be looked up under that id.
    ASSERT_TRUE(waitUntil([&] { return u.tagsOn(alice.p().noteId()) == Json::array({"ideas"}); }));
}

TEST(NotePictures, AClickOpensTheViewerOnlyForOurOwnHost) {
    TagsUsers u;
    const QString id = u.world.makeNote("x\n");
    // Built from the test server's own address, which is what makes this picture count as ours.
    const QString own = u.world.server.http.origin().toString() + "/im-api/third/files/p.png";
    Delta doc;
    // The foreign picture is at position 0 and ours at 2, each followed by a line break; the
    // clicks below use these positions.
    doc.insertEmbed(Json{{"image", "https://elsewhere.example/p.png"}})
        .insert("\n")
        .insertEmbed(Json{{"image", own.toStdString()}})
        .insert("\n");
    u.world.server.store.edit("notes", id.toStdString())["delta"] = notes::documentToStoredText(doc).toStdString();
    TagsWindow carol(u.env("u_carol"), id);  // reading is enough
    ASSERT_TRUE(waitUntil([&] { return carol.ready(); }));
    // Both pictures must be in place first, or the click that opens nothing would prove nothing.
    ASSERT_EQ(carol.p().editor()->content(), doc);
    carol.clickEmbed(0);
    EXPECT_EQ(test::find(&carol.nav, "mediaFrame"), nullptr);
    carol.clickEmbed(2);
    ASSERT_TRUE(waitUntil([&] { return test::find(&carol.nav, "mediaFrame") != nullptr; }));
}

TEST(NoteCommentsSheet, ANarrowWindowOpensTheCommentsInASheet) {
    TagsUsers u;
    const QString id = u.world.makeNote("hello world\n");
    TagsWindow alice(u.env("u_alice"), id, 700);
    ASSERT_TRUE(waitUntil([&] { return alice.ready() && alice.p().comments(); }));
    EXPECT_FALSE(alice.p().wide());
    // Selects "world", five characters from position 6; the comment written below attaches to this
    // range.
    alice.p().editor()->selectRange(6, 5);
    ASSERT_TRUE(test::click(&alice.nav, "note-comments"));
    ASSERT_TRUE(waitUntil([&] { return alice.p().commentsSheet() != nullptr; }));
    auto* sheet = alice.p().commentsSheet();
    EXPECT_EQ(sheet->objectName(), "comments-sheet");
    EXPECT_TRUE(sheet->isVisible());
    // The sheet takes about three quarters of the 680 pixel window: 510, less 40 of slack, so at
    // least 470.
    EXPECT_GE(sheet->height(), 680 * 3 / 4 - 40);
    QTest::keyClicks(sheet->input(), "nice");
    sheet->send();
    // The count comes from the comments model, so the comment is in place before its id is used
    // for the jump.
    ASSERT_TRUE(waitUntil([&] { return alice.p().comments()->comments().size() == 1; }));
    if (const QString dir = qEnvironmentVariable("FENK_NOTE_GRAB_DIR"); !dir.isEmpty()) {
        for (const auto mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
            ui::ThemeController::I().install();
            ui::ThemeController::I().setMode(mode);
            ui::ThemeController::I().adopt(&alice.nav);
            waitUntil([] { return false; }, 400);  // the theme's switch animation
            EXPECT_TRUE(alice.nav.grab().save(dir + (mode == ui::ThemeMode::Light ? "/note-sheet-light.png"
                                                                                  : "/note-sheet-dark.png")));
        }
    }
    // A jump closes the sheet first, then selects the text.
    alice.p().editor()->selectRange(0, 0);
    // The selection was just cleared, so the range checked below can only come from the jump.
    sheet->jumpTo(alice.p().comments()->comments().first().id);
    // Either outcome counts as closed: the page has let go of the sheet, or its widget is no
    // longer visible.
    ASSERT_TRUE(waitUntil([&] { return alice.p().commentsSheet() == nullptr || alice.closed("comments-sheet"); }));
    EXPECT_EQ(alice.p().editor()->selectionRange(), (notes::NoteSel{6, 5}));

    // Wide again: beside the editor, no sheet.
    alice.nav.resize(1100, 680);
    // The layout follows the new width through events, so they must run before `wide` is read.
    test::processEvents();
    EXPECT_TRUE(alice.p().wide());
    ASSERT_TRUE(test::click(&alice.nav, "note-comments"));
    auto* side = alice.p().commentsPanel();
    ASSERT_TRUE(side);
    EXPECT_EQ(side->objectName(), "comments-side");
    EXPECT_TRUE(side->isVisible());
    EXPECT_EQ(side->width(), 340);
    // Narrowed while open: the side panel goes.
    alice.nav.resize(700, 680);
    test::processEvents();
    // The pointer from before is used again: narrowing hides the panel, and the test relies on the
    // widget still existing here.
    EXPECT_FALSE(side->isVisible());
}
