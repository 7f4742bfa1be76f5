// The owner's access page, the public link (the owner's section and an
// editor's page), the log for editors and the editor's access button, meta
// line, menu by the re-sharing flag and links, driven through their widgets
// against the local back end.
#include "api/origin.h"
#include "backend/notes/note_book.h"
#include "notes/book/note_requests.h"
#include "notes_world.h"
#include "services/i18n.h"
#include "support/ui_helpers.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay.h"
#include "ui/kit/switch.h"
#include "ui/notebook/note_access_page.h"
#include "ui/notebook/note_editor_menu.h"
#include "ui/notebook/note_log_page.h"
#include "ui/notebook/note_publink_section.h"
#include "ui/notebook/notebook_env.h"
#include "ui/notebook/notes_list_rules.h"
#include "ui/notes/note_editor_page.h"
#include "util/json_safe.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWidgetAction>

using namespace fenk;
using fenk::notes::NoteAccess;
using fenk::test::await;
using fenk::test::waitUntil;
namespace nb = fenk::ui::notebook;
namespace book = fenk::notes::book_requests;

namespace {

// The notebook's pages as one user of the world, in a window with an overlay.
struct Window {
    // Borrowed, not copied: the world must be declared before the window and outlive it.
    test::NotesWorld& world;
    std::unique_ptr<api::BizApi> api;
    // Copied by the member initialiser, so before the constructor body replaces the callbacks.
    // Windows may nest: an inner one saves the outer one's callbacks and hands them back, which
    // works because locals are destroyed in reverse order.
    nb::NotebookEnv saved = nb::notebookEnv();
    ui::Navigator nav;
    // Makes the notebook environment answer as this user. The environment is shared by all
    // windows, so the window built last decides who every notebook page acts as.
    Window(test::NotesWorld& w, const char* user) : world(w), api(w.bizOf(user)) {
        api::BizApi* biz = api.get();
        const QString me = user;
        // The callback holds a plain pointer into `api`; it stays good only until the destructor
        // puts the saved environment back.
        nb::notebookEnv().biz = [biz]() -> api::BizApi& { return *biz; };
        nb::notebookEnv().me = [me] { return me; };
    }
    // The body runs before the members go, so no callback is left pointing at a client that is
    // gone. The members then go in reverse order: the navigator with its pages first, the client
    // last.
    ~Window() { nb::notebookEnv() = saved; }
    void show(QWidget* page, int width = 420, int height = 720) {
        nav.push(page);
        test::showSized(&nav, width, height);
    }
    // Text of the newest toast, read from its accessible name, or an empty string when none is up.
    // Tests compare with "" to show that nothing popped up.
    QString toast() {
        const auto shown = nav.overlay()->entries(ui::Overlay::Layer::Toast);
        return shown.isEmpty() ? QString() : shown.last()->accessibleName();
    }
    // Rows built after a reply show once the event loop has run.
    bool shown(const char* name) {
        // Asks for enabled as well as visible, so a test that waits for this can click the widget
        // next.
        QWidget* x = test::find(&nav, name);
        return x && x->isVisible() && x->isEnabled();
    }
    bool gone(const char* name) {
        // Widgets dropped with a deferred delete can still be found until that delete runs, so the
        // deletes are run first. A widget that exists but is hidden counts as gone too.
        test::flushDeletes();
        QWidget* x = test::find(&nav, name);
        return !x || !x->isVisible();
    }
};

// Writes the rules straight into the back end's store, past any request or permission check. Call
// it before a page loads the note, since nothing here tells an open page about the change.
void setAccess(test::NotesWorld& w, const QString& id, const Json& access) {
    w.server.store.edit("notes", id.toStdString())["access"] = access;
}

}  // namespace

TEST(NoteSharingPages, OnlyMeEmptiesEveryRuleAndSharingOffHidesBothLinks) {
    test::NotesWorld world;
    const QString id = world.makeNote();
    // Two kinds of rule at once, one for everyone and one for a single user, so the "only me"
    // click has both to clear.
    setAccess(world, id, {{"everyone", "view"}, {"users", Json::array({{{"id", "u_bob"}, {"role", "edit"}}})}});
    Window alice(world, "u_alice");
    auto* page = new nb::NoteAccessPage(id);
    alice.show(page);
    // Three separate things to wait for: the page's own data, the public link section it then
    // holds, and that section's own reply.
    ASSERT_TRUE(waitUntil([&] { return page->loaded() && page->publink() && page->publink()->state(); }));
    EXPECT_TRUE(test::find(&alice.nav, "access-user-u_bob"));
    EXPECT_FALSE(test::find(&alice.nav, "access-private")->property("ticked").toBool());
    EXPECT_TRUE(test::find(&alice.nav, "access-copy-link"));
    test::grabPng(&alice.nav, test::shotsDir() + "/note-access-rules.png");

    ASSERT_TRUE(test::click(&alice.nav, "access-private"));
    // The click drops Bob's row; without this the lookup below could still find the old widget
    // waiting for its delete.
    test::flushDeletes();
    // Only the page has changed so far. The stored note is compared after the save further down.
    EXPECT_TRUE(page->access().isPrivate());
    EXPECT_TRUE(test::find(&alice.nav, "access-private")->property("ticked").toBool());
    EXPECT_FALSE(test::find(&alice.nav, "access-user-u_bob"));
    // The empty value is the choice that gives everyone no access, the same as an empty `everyone`
    // in the rules.
    EXPECT_EQ(test::find<QComboBox>(&alice.nav, "access-everyone")->currentData().toString(), "");
    test::grabPng(&alice.nav, test::shotsDir() + "/note-access-only-me.png");
    ASSERT_TRUE(test::click(&alice.nav, "access-save"));
    ASSERT_TRUE(waitUntil([&] { return alice.toast() == i18n::t("noteShare.accessSaved"); }));
    // Read from the store rather than from the page, so this shows the save arrived. A
    // default-built `NoteAccess` is the private state with no rule at all.
    EXPECT_EQ(NoteAccess::fromJson(jsafe::member(*backend::note_book::find(world.server, id), "access")), NoteAccess{});

    // Re-sharing off: the note's link and the public link go at once.
    auto* again = new nb::NoteAccessPage(id);
    // Optional so that three outcomes stay apart: never called, called with false, and called with
    // true.
    std::optional<bool> told;
    again->onShareOff = [&](bool off) { told = off; };
    alice.show(again);
    ASSERT_TRUE(waitUntil([&] { return again->loaded() && again->publink(); }));
    ASSERT_TRUE(test::click(&alice.nav, "access-allow-share"));
    // No click on save comes before this: the sharing switch takes effect by itself, unlike the
    // access rules above.
    ASSERT_TRUE(waitUntil([&] { return again->shareOff(); }));
    EXPECT_EQ(told, std::optional(true));
    EXPECT_EQ(alice.toast(), i18n::t("noteShare.shareOff"));
    EXPECT_TRUE(jsafe::flag(*backend::note_book::find(world.server, id), "shareOff"));
    EXPECT_TRUE(alice.gone("access-copy-link"));
    EXPECT_TRUE(alice.gone("publink-section"));
    // The section is not just hidden; the page no longer hands one out, so callers must check the
    // pointer each time.
    EXPECT_FALSE(again->publink());
}

TEST(NoteSharingPages, TheOwnerSetsThePublicLinkAndAnEditorSeesItOnItsOwnPage) {
    test::NotesWorld world;
    const QString id = world.makeNote();
    Window alice(world, "u_alice");
    auto* section = new nb::NotePublinkSection(id);
    alice.show(section, 420, 640);
    // The state is an optional that stays empty until the first reply, so it must be waited for
    // before it is dereferenced.
    ASSERT_TRUE(waitUntil([&] { return section->state().has_value(); }));
    EXPECT_TRUE(section->state()->canManage);
    ASSERT_TRUE(waitUntil([&] { return alice.shown("publink-on"); }));
    ASSERT_TRUE(test::click(&alice.nav, "publink-on"));
    // Both parts matter before the next click: the new state is in and the request is no longer
    // running.
    ASSERT_TRUE(waitUntil([&] { return section->state()->on && !section->busy(); }));
    ASSERT_TRUE(waitUntil([&] { return alice.shown("publink-url") && alice.shown("publink-password"); }));
    EXPECT_FALSE(section->state()->url.isEmpty());

    // The password field keeps digits only; too few of them keep the dialog open.
    ASSERT_TRUE(test::click(&alice.nav, "publink-password"));
    ASSERT_TRUE(waitUntil([&] { return alice.shown("publink-pw-field"); }));
    auto* dialog = test::find<nb::PublinkPasswordDialog>(&alice.nav, "publink-pw-dialog");
    ASSERT_TRUE(dialog);
    // No password is set yet, so the dialog has nothing to offer for removal.
    EXPECT_FALSE(test::find(&alice.nav, "publink-pw-remove"));
    // Of the five characters typed, the letter and the dash are dropped and "123" stays.
    test::type(&alice.nav, "publink-pw-field", "1a2-3");
    EXPECT_EQ(dialog->field()->text(), "123");
    ASSERT_TRUE(test::click(&alice.nav, "publink-pw-save"));
    // Three digits are too few, so saving sets an error text and leaves the dialog and its field
    // in place for the next typing.
    EXPECT_EQ(dialog->errorText(), i18n::t("notePublink.passwordBad"));
    // This adds to the "123" already there: the digits 456789 would make nine, and the field stops
    // at eight, giving "12345678".
    test::type(&alice.nav, "publink-pw-field", "4x56789");
    EXPECT_EQ(dialog->field()->text(), "12345678");
    test::grabPng(&alice.nav, test::shotsDir() + "/note-publink-password.png");
    ASSERT_TRUE(test::click(&alice.nav, "publink-pw-save"));
    ASSERT_TRUE(waitUntil([&] { return section->state()->hasPassword && !section->busy(); }));
    ASSERT_TRUE(waitUntil([&] { return alice.gone("publink-pw-dialog") && alice.shown("publink-expiry"); }));

    ASSERT_TRUE(test::click(&alice.nav, "publink-expiry"));
    ASSERT_TRUE(waitUntil([&] { return alice.shown("publink-expiry-day7"); }));
    ASSERT_TRUE(test::click(&alice.nav, "publink-expiry-day7"));
    ASSERT_TRUE(waitUntil([&] { return section->state()->expiresAt.has_value() && !section->busy(); }));
    // The choice is seven days, and the check allows a day of slack, so the time that passes
    // between the click and this line cannot matter.
    EXPECT_GT(*section->state()->expiresAt, QDateTime::currentDateTime().addDays(6));
    ASSERT_TRUE(waitUntil([&] { return alice.gone("publink-expiry-sheet"); }));
    test::grabPng(&alice.nav, test::shotsDir() + "/note-publink-owner.png");

    // Bob edits the note: he sees the address on his own page, no controls.
    Window bob(world, "u_bob");
    auto* page = new nb::NotePublinkPage(id);
    bob.show(page, 420, 480);
    ASSERT_TRUE(waitUntil([&] { return page->section()->state().has_value() && bob.shown("publink-url"); }));
    test::flushDeletes();
    EXPECT_FALSE(page->section()->state()->canManage);
    EXPECT_TRUE(test::find(&bob.nav, "publink-url"));
    // The controls must not exist at all on an editor's page; the lookup itself has to come back
    // empty, hidden or disabled is not enough.
    EXPECT_FALSE(test::find(&bob.nav, "publink-on"));
    EXPECT_FALSE(test::find(&bob.nav, "publink-password"));
    EXPECT_TRUE(test::find(&bob.nav, "publink-editor-hint"));
    test::grabPng(&bob.nav, test::shotsDir() + "/note-publink-editor.png");

    // Editors read the access log; readers do not.
    EXPECT_NO_THROW(await(book::noteLog(*bob.api, id, 0)));
    // Carol gets a bare client and no window: the request is made directly, so the refusal comes
    // from the back end and not from a page hiding something.
    auto carol = world.bizOf("u_carol");
    EXPECT_ANY_THROW(await(book::noteLog(*carol, id, 0)));
}

TEST(NoteSharingPages, PublinkExpiryTexts) {
    // A fixed moment handed in as an argument, so the expected texts do not depend on the day the
    // test runs.
    const QDateTime now(QDate(2026, 6, 10), QTime(12, 0));
    struct Case {
        std::optional<QDateTime> at;
        QString expected;
    };
    // An expiry equal to now already counts as expired. The year is written only when it differs
    // from the year of now: 17 June 2026 gives "06-17 09:05", while 2 January 2027 gives
    // "2027-01-02 08:00".
    const Case cases[] = {
        {std::nullopt, i18n::t("notePublink.never")},
        {now, i18n::t("notePublink.expired")},
        {now.addDays(-1), i18n::t("notePublink.expired")},
        {QDateTime(QDate(2026, 6, 17), QTime(9, 5)), i18n::t("notePublink.until", {{"time", "06-17 09:05"}})},
        {QDateTime(QDate(2027, 1, 2), QTime(8, 0)), i18n::t("notePublink.until", {{"time", "2027-01-02 08:00"}})},
    };
    for (const Case& c : cases) EXPECT_EQ(nb::publinkExpiryText(c.at, now), c.expected);
}

TEST(NoteEditorLayout, TheAccessButtonShowsWhetherOthersMayOpenAndTheMetaLineTellsWhen) {
    test::NotesWorld world;
    const QString id = world.makeNote();
    // An empty object means no rules, so the note starts out private to its owner.
    setAccess(world, id, Json::object());
    // Bob edited the note yesterday.
    Json& stored = world.server.store.edit("notes", id.toStdString());
    stored["editedBy"] = "u_bob";
    // One day back from the current time always falls on yesterday's date, whatever the hour.
    stored["updatedAt"] = QDateTime::currentDateTime().addDays(-1).toMSecsSinceEpoch();
    Window alice(world, "u_alice");
    auto& hook = ui::notes::NoteEditorPage::notebookHook();
    // The hook is shared by all editor pages and is changed through the reference, so a copy is
    // kept and put back on the last line of the test.
    const auto savedHook = hook;
    // The page gets only the note's id and no link to the editor, so the editor has to learn of
    // the saved access by its own means.
    hook.accessPage = [](ui::notes::NoteEditorPage* page) -> QWidget* { return new nb::NoteAccessPage(page->noteId()); };
    hook.fillMenu = [](ui::notes::NoteEditorPage*, QMenu*) {};
    ui::notes::NoteEditorEnv env;
    // The editor borrows the window's client; the window owns both the client and the navigator
    // that shows the editor.
    env.biz = alice.api.get();
    env.me = "u_alice";
    auto* editor = new ui::notes::NoteEditorPage(env, id);
    alice.show(editor, 700, 600);
    ASSERT_TRUE(waitUntil([&] { return editor->docReady(); }));
    QToolButton* access = editor->accessButton();
    ASSERT_TRUE(access->isVisible());
    // The button carries its state as a dynamic property. The same button is read again after the
    // save, so the pointer must stay good meanwhile.
    EXPECT_TRUE(access->property("private").toBool());
    EXPECT_EQ(access->toolTip(), i18n::t("noteShare.share"));
    auto* meta = test::find<QLabel>(editor, "note-meta");
    ASSERT_TRUE(meta);
    EXPECT_TRUE(meta->text().contains(i18n::t("im.timeline.yesterday"))) << meta->text().toStdString();
    test::grabPng(&alice.nav, test::shotsDir() + "/note-editor-private.png");

    // Widened on the access page and saved: the editor shows people.
    ASSERT_TRUE(test::click(&alice.nav, "note-access"));
    nb::NoteAccessPage* page = nullptr;
    // The access page appears some time after the click, so each poll looks it up again and keeps
    // the pointer for the steps below.
    ASSERT_TRUE(waitUntil([&] {
        page = test::find<nb::NoteAccessPage>(&alice.nav, "note-access-page");
        return page && page->loaded();
    }));
    // Changes the open page only; the editor's own access follows once the save has gone through.
    page->setEveryone("view");
    ASSERT_TRUE(test::click(&alice.nav, "access-save"));
    ASSERT_TRUE(waitUntil([&] { return !editor->access().isPrivate(); }));
    EXPECT_FALSE(access->property("private").toBool());
    EXPECT_EQ(editor->access().everyone, "view");
    hook = savedHook;
}

TEST(NoteEditorLayout, OnlyVideosOnTheOwnHostPlayInTheApp) {
    test::NotesWorld world;
    const QString own = api::Origin::base() + "/im-api/third/files/0123456789abcdef0123456789abcdef/";
    struct Case {
        QString url;
        bool video;
    };
    // Two conditions must hold together: the address lies on our own host and the name ends in a
    // known video extension, in either case (".MOV"). A name without an extension, a foreign host
    // and text that is no address each fail.
    const Case cases[] = {
        {own + "clip.mp4", true},   {own + "clip.MOV", true},  {own + "clip.webm", true},
        {own + "clip.mkv", true},   {own + "notes.txt", false}, {own + "clip", false},
        {"https://elsewhere.example/clip.mp4", false},          {"not a url", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::notes::noteVideoLink(c.url).has_value(), c.video) << c.url.toStdString();
}

TEST(NoteEditorLayout, SharingOffDisablesSendingOnInTheMenuAndFollowsTheAccessPage) {
    test::NotesWorld world;
    const QString id = world.makeNote();
    auto& hook = ui::notes::NoteEditorPage::notebookHook();
    const auto savedHook = hook;
    // The real page and menu are used here, because the test is about how the editor, its menu and
    // its access page work together.
    hook.accessPage = nb::editorAccessPage;
    hook.fillMenu = [](ui::notes::NoteEditorPage* page, QMenu* menu) { nb::fillEditorMenu(page, menu, {}); };
    // Whether an item is there, enabled, and carries the mark.
    struct Item {
        bool present = false, enabled = false, marked = false;
        bool operator==(const Item&) const = default;
    };
    // Reads one menu entry by its action's object name, "menu-" plus the value. An entry that is
    // absent gives the default `Item`, which equals `none` below.
    auto itemOf = [](QMenu& menu, const QString& value) {
        auto* action = menu.findChild<QAction*>(QStringLiteral("menu-") + value);
        if (!action) return Item{};
        auto* widget = qobject_cast<QWidgetAction*>(action);
        // The mark is a label inside the entry's own widget, for example "menu-share-off". A plain
        // action has no such widget and so counts as unmarked.
        auto* mark = widget ? widget->defaultWidget()->findChild<QLabel*>(QStringLiteral("menu-") + value + "-off") : nullptr;
        return Item{true, action->isEnabled(), mark && mark->text() == i18n::t("noteShare.shareOff")};
    };
    auto openAs = [&](Window& w, const char* user) {
        ui::notes::NoteEditorEnv env;
        env.biz = w.api.get();
        env.me = user;
        auto* editor = new ui::notes::NoteEditorPage(env, id);
        w.show(editor, 700, 600);
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
        // in a lambda that returns the editor.
        EXPECT_TRUE(waitUntil([&] { return editor->docReady(); }));
        return editor;
    };
    // A switched-off entry stays in the menu, disabled and marked with the reason; it does not
    // disappear. `none` is for entries the user is not offered.
    const Item off{true, false, true}, on{true, true, false}, none{};
    struct Case {
        const char* user;
        bool shareOff;
        Item share, publink;
    };
    // The share entry follows the flag for both users. The public link entry is offered only to
    // the editor, Bob; Alice, the owner, has that section on her access page.
    const Case cases[] = {
        {"u_alice", true, off, none},
        {"u_alice", false, on, none},
        {"u_bob", true, off, off},
        {"u_bob", false, on, on},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + (c.shareOff ? " sharing off" : " sharing on"));
        // Written before the editor opens, so the flag comes with the note's first load. All cases
        // share one note, so false has to be written out too.
        world.server.store.edit("notes", id.toStdString())["shareOff"] = c.shareOff;
        Window w(world, c.user);
        auto* editor = openAs(w, c.user);
        EXPECT_EQ(editor->shareOff(), c.shareOff);
        QMenu menu;
        hook.fillMenu(editor, &menu);
        EXPECT_TRUE(itemOf(menu, "share") == c.share);
        EXPECT_TRUE(itemOf(menu, "publink") == c.publink);
        // The history and log entries are compared with `on` in every case: switching sharing off
        // must not touch them.
        EXPECT_TRUE(itemOf(menu, "history") == on);
        EXPECT_TRUE(itemOf(menu, "log") == on);
    }

    // The owner switches it on the access page: the open editor follows at once.
    world.server.store.edit("notes", id.toStdString())["shareOff"] = false;
    Window alice(world, "u_alice");
    auto* editor = openAs(alice, "u_alice");
    ASSERT_TRUE(test::click(&alice.nav, "note-access"));
    nb::NoteAccessPage* page = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        page = test::find<nb::NoteAccessPage>(&alice.nav, "note-access-page");
        return page && page->loaded();
    }));
    ASSERT_TRUE(test::click(&alice.nav, "access-allow-share"));
    // The editor is waited for while the access page is still open on top of it, so the change
    // must not depend on that page closing.
    ASSERT_TRUE(waitUntil([&] { return editor->shareOff(); }));
    // The menu is filled once from the editor's state at that moment, hence a new one after the
    // switch.
    QMenu menu;
    hook.fillMenu(editor, &menu);
    EXPECT_TRUE(itemOf(menu, "share") == off);
    test::grabPng(&alice.nav, test::shotsDir() + "/note-editor-sharing-off.png");
    ASSERT_TRUE(test::click(&alice.nav, "access-allow-share"));
    ASSERT_TRUE(waitUntil([&] { return !editor->shareOff(); }));
    // The page closes, so the editor's wait for its answer ends.
    alice.nav.pop();
    // The order counts: events first, so the editor's wait can finish, then the deferred deletes,
    // and only then is the hook put back.
    test::processEvents();
    test::flushDeletes();
    hook = savedHook;
}

TEST(NoteSharingPages, LogLinesByKindAndCount) {
    // Today's date with a fixed time, so a line about today always reads "09:05", whatever the
    // hour of the run.
    const qint64 today = QDateTime(QDate::currentDate(), QTime(9, 5)).toMSecsSinceEpoch();
    struct Case {
        fenk::notes::NoteLogEntry entry;
        QString name, expected;
    };
    // Each entry lists user, kind, time and count. A time of 0 adds no time. A count above one
    // changes public openings and edits, but a view with count 7 reads like a single one. An
    // unknown kind reads as a view.
    const Case cases[] = {
        {{"", "public", today, 1}, "", i18n::t("notePublink.logPublic") + " · 09:05"},
        {{"", "public", 0, 3}, "", i18n::t("notePublink.logPublicN", {{"n", "3"}})},
        {{"u_bob", "edit", 0, 1}, "Bob", i18n::t("noteShare.logEdit", {{"name", "Bob"}})},
        {{"u_bob", "edit", today, 4}, "Bob", i18n::t("noteShare.logEditN", {{"name", "Bob"}, {"n", "4"}}) + " · 09:05"},
        {{"u_bob", "view", 0, 7}, "Bob", i18n::t("noteShare.logView", {{"name", "Bob"}})},
        {{"u_bob", "other", 0, 1}, "Bob", i18n::t("noteShare.logView", {{"name", "Bob"}})},
    };
    for (const Case& c : cases) EXPECT_EQ(nb::noteLogLine(c.entry, c.name), c.expected) << c.expected.toStdString();
    // The table above builds its expected texts with the same lookup, so it would still pass if a
    // text were absent and its key came back. Comparing with the key itself catches that.
    EXPECT_NE(i18n::t("noteShare.logEditN", {{"name", "Bob"}, {"n", "4"}}), "noteShare.logEditN");
    EXPECT_NE(i18n::t("notePublink.logPublicN", {{"n", "3"}}), "notePublink.logPublicN");
}

TEST(NoteSharingPages, TheLogLoadsFiftyAtATimeByScrollingOrItsLastRowAndShowsFailuresInPlace) {
    test::NotesWorld world;
    const QString id = world.makeNote();
    // 120 entries, newest first: a public opening, then views.
    Json items = Json::array();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    items.push_back({{"user", ""}, {"kind", "public"}, {"at", now}, {"n", 3}});
    // Entry i lies i minutes before now. Odd numbers are Carol's, even ones Bob's, and every third
    // is an edit: entry 6 is an edit by Bob six minutes ago. With the public opening this makes
    // 120.
    for (int i = 1; i < 120; ++i) items.push_back({{"user", i % 2 ? "u_carol" : "u_bob"}, {"kind", i % 3 ? "view" : "edit"}, {"at", now - i * 60'000}, {"n", 1}});
    world.server.store.edit("noteLog", id.toStdString()) = Json{{"items", items}};
    {
        // Each user has a block of its own, so the window puts the environment back before the
        // next one is built.
        Window bob(world, "u_bob");
        auto* page = new nb::NoteLogPage(id);
        // Tall enough to show the whole first page and its last row.
        bob.show(page, 420, 3000);
        nb::NoteLogList* list = page->list();
        ASSERT_TRUE(waitUntil([&] { return list->entries.size() == 50 && !list->loading; }));
        // The loaded entries are rows 0 to 49, so the row that loads more is row 50, right after
        // them.
        EXPECT_EQ(list->moreRow(), 50);
        EXPECT_EQ(list->entries.front().kind, "public");
        EXPECT_EQ(list->entries.front().n, 3);
        // The last row loads the next page, from offset 50.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(50).center());
        ASSERT_TRUE(waitUntil([&] { return list->entries.size() == 100 && !list->loading; }));
        EXPECT_EQ(list->moreRow(), 100);
        // The first entry of the second page is the one 50 minutes old: nothing is skipped or
        // repeated where the pages meet.
        EXPECT_EQ(list->entries[50].at, now - 50 * 60'000);
        // Near the end, the next page loads by itself.
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        // The third page brings only the 20 that are left, so the total stops at 120.
        ASSERT_TRUE(waitUntil([&] { return list->entries.size() == 120 && !list->loading; }));
        EXPECT_TRUE(page->atEnd());
        // With everything loaded there is no extra last row, and -1 says so.
        EXPECT_EQ(list->moreRow(), -1);
        EXPECT_EQ(list->entries.back().at, now - 119 * 60'000);
        EXPECT_EQ(bob.toast(), "");
    }
    {
        // A reader may not read the log: the failure stands in place of the list.
        Window carol(world, "u_carol");
        auto* page = new nb::NoteLogPage(id);
        carol.show(page, 420, 600);
        ASSERT_TRUE(waitUntil([&] { return !page->list()->loading && !page->list()->errorText.isEmpty(); }));
        // The list has one text for when it holds no rows, and a failure takes the place of the
        // usual "nothing here" text.
        EXPECT_EQ(page->list()->emptyText(), page->list()->errorText);
        EXPECT_EQ(carol.toast(), "");
    }
    {
        // A note nobody opened yet.
        Window alice(world, "u_alice");
        // Created directly in the back end and never opened through a page, so it has no log
        // entries.
        const QString fresh = QString::fromStdString(
            backend::note_book::create(world.server, "u_alice", "fresh", notes::Delta().insert("x\n"))["id"].get<std::string>());
        auto* page = new nb::NoteLogPage(fresh);
        alice.show(page, 420, 600);
        // An empty list alone proves nothing, since it is empty before the reply too; `atEnd`
        // tells that the log was read to its end.
        ASSERT_TRUE(waitUntil([&] { return page->atEnd() && !page->list()->loading; }));
        EXPECT_EQ(page->list()->emptyText(), i18n::t("noteShare.logEmpty"));
    }
}
