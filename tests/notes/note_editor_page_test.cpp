// Editor pages of two users on the real local back end: both type into one
// note at once and end with the server's document, each sees the other's
// caret, edits made while offline reach the server on reconnect, a new note is
// created with what was typed while the create ran, and edits that the server
// has not taken when the page closes are still delivered.
#include "engine/fake_clock.h"
#include "notes/live/biz_live_transport.h"
#include "notes/live/note_live.h"
#include "notes/delta/delta_json.h"
#include "notes_world.h"
#include "notes/comments/note_comments_model.h"
#include "ui/notes/comments/note_comments_panel.h"
#include "ui/notes/editor/note_text_edit.h"
#include "ui/notes/note_editor_page.h"
#include "services/i18n.h"
#include "support/ui_helpers.h"
#include "ui/kit/modal.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay.h"
#include "ui/theme/theme_controller.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace fenk;
using fenk::notes::Delta;
using fenk::ui::notes::NoteEditorEnv;
using fenk::ui::notes::NoteEditorPage;
using fenk::test::waitUntil;

namespace {

std::string dump(const Delta& d) { return notes::deltaToJson(d).dump(); }

// Fails the first ops post before it reaches the server.
class FirstPostLost : public notes::LiveTransport {
public:
    explicit FirstPostLost(std::shared_ptr<notes::LiveTransport> inner) : inner_(std::move(inner)) {}
    std::unique_ptr<notes::LiveSubscription> connect(const QString& noteID, const QString& cid,
                                                     std::optional<qint64> since,
                                                     notes::LiveStreamHandlers handlers) override {
        return inner_->connect(noteID, cid, since, std::move(handlers));
    }
    QCoro::Task<void> postOps(QString noteID, qint64 base, Delta delta, QString cid) override {
        // The copy lives in the coroutine's frame, so the inner transport stays alive across the
        // await even if this wrapper is destroyed while the post is under way.
        auto inner = inner_;
        if (!lost_) {
            // The flag is set before the throw, so a second post through the same wrapper goes on
            // to the inner transport. Because the function is a coroutine, the exception is kept
            // in the task and reaches the caller when it awaits, as a network failure would.
            lost_ = true;
            throw std::runtime_error("lost on the way");
        }
        co_await inner->postOps(noteID, base, delta, cid);
    }
    QCoro::Task<void> presence(QString noteID, QString cid, std::optional<notes::NoteSel> sel) override {
        return inner_->presence(noteID, cid, sel);
    }
    QCoro::Task<qint64> version(QString noteID) override { return inner_->version(noteID); }

private:
    std::shared_ptr<notes::LiveTransport> inner_;
    bool lost_ = false;
};

// The app's way to the back end as the test turns it: passed through, or
// the post reaches the server and the answer is lost, or everything ends as
// if the app had died.
class Switchable : public notes::LiveTransport {
public:
    // Through forwards everything. AnswerLost lets a post be carried out, then throws OpsRetry in
    // place of its answer, and swallows stream events too, so the client cannot learn from the
    // stream that its edit was taken. Dead refuses new connections, posts and version queries with
    // LiveGone. Presence is forwarded in all three.
    enum class Mode { Through, AnswerLost, Dead };
    explicit Switchable(std::shared_ptr<notes::LiveTransport> inner) : inner_(std::move(inner)) {}
    std::unique_ptr<notes::LiveSubscription> connect(const QString& noteID, const QString& cid,
                                                     std::optional<qint64> since,
                                                     notes::LiveStreamHandlers handlers) override {
        if (mode == Mode::Dead) {
            // The error is reported from inside connect, before it returns, and the caller then
            // gets a null subscription; it must cope with its error handler running while it is
            // still connecting.
            handlers.onError(std::make_exception_ptr(notes::LiveGone()));
            return nullptr;
        }
        // Nothing the server says arrives unless all is well.
        auto onEvent = std::move(handlers.onEvent);
        // The mode is looked up when an event arrives, not when the stream opens, so changing it
        // also silences or revives a stream that is already open. The handler holds a plain
        // pointer to this object, which therefore has to outlive the subscription.
        handlers.onEvent = [this, onEvent](const QString& text) {
            if (mode == Mode::Through) onEvent(text);
        };
        return inner_->connect(noteID, cid, since, std::move(handlers));
    }
    QCoro::Task<void> postOps(QString noteID, qint64 base, Delta delta, QString cid) override {
        auto inner = inner_;
        // The mode is read once, before the await, so a post keeps the fate it started with even
        // if the test switches the mode meanwhile. After the await only locals are touched, so the
        // coroutine no longer needs this object.
        const Mode mode = this->mode;
        if (mode == Mode::Dead) throw notes::LiveGone();
        co_await inner->postOps(noteID, base, delta, cid);
        // The inner post has finished by now: the server holds the edit while the client is told
        // to try again. That is the case in which a careless resend would apply the same edit
        // twice.
        if (mode == Mode::AnswerLost) throw notes::OpsRetry();
    }
    QCoro::Task<void> presence(QString noteID, QString cid, std::optional<notes::NoteSel> sel) override {
        return inner_->presence(noteID, cid, sel);
    }
    QCoro::Task<qint64> version(QString noteID) override {
        auto inner = inner_;
        if (mode == Mode::Dead) throw notes::LiveGone();
        co_return co_await inner->version(noteID);
    }
    Mode mode = Mode::Through;

private:
    std::shared_ptr<notes::LiveTransport> inner_;
};

// One server world with an API connection for each of the two editors. The world is declared first
// because the connections are made from it, and members are destroyed in reverse order, so the
// connections go before the world. Pages hold raw pointers into this struct and must be declared
// after it.
struct Editors {
    test::NotesWorld world;
    std::unique_ptr<api::BizApi> aliceApi = world.bizOf("u_alice");
    std::unique_ptr<api::BizApi> bobApi = world.bizOf("u_bob");

    NoteEditorEnv env(const QString& user) {
        NoteEditorEnv e;
        // Any user other than u_alice gets Bob's connection, so a test with a third user has to
        // make its own, as the viewer test does for Carol.
        e.biz = user == "u_alice" ? aliceApi.get() : bobApi.get();
        e.me = user;
        return e;
    }
    // live() is checked for null because a page may have no session yet, as with a new note whose
    // create is still running. Typing before this holds is a different case from typing into a
    // connected note.
    static bool ready(const NoteEditorPage& p) { return p.docReady() && p.live() && p.live()->connected(); }
};

}  // namespace

TEST(NoteEditorPage, TwoEditorsConvergeAndSeeEachOthersCaret) {
    Editors t;
    const QString id = t.world.makeNote("hello\n");
    NoteEditorPage alice(t.env("u_alice"), id);
    NoteEditorPage bob(t.env("u_bob"), id);
    ASSERT_TRUE(waitUntil([&] { return Editors::ready(alice) && Editors::ready(bob); }));
    EXPECT_FALSE(alice.editor()->isReadOnly());
    // Both carets are placed before either user types, so the two edits start from the same text:
    // Alice's at the end of "hello", Bob's at the start.
    alice.editor()->selectRange(5, 0);
    bob.editor()->selectRange(0, 0);
    QTest::keyClicks(alice.editor(), " world");
    QTest::keyClicks(bob.editor(), "Oh ");
    // Equal text alone is not enough to stop waiting: an edit may be on the server while its
    // sender still awaits the answer. Requiring no outstanding edit on either side means both
    // sessions have had theirs confirmed.
    ASSERT_TRUE(waitUntil([&] {
        return alice.editor()->content() == bob.editor()->content() &&
               alice.editor()->content() == t.world.serverDoc(id) && !alice.live()->ot().outstanding &&
               !bob.live()->ot().outstanding;
    }));
    EXPECT_EQ(dump(t.world.serverDoc(id)), R"([{"insert":"Oh hello world\n"}])");
    // Alice's caret stayed after her text although Bob typed before it.
    EXPECT_EQ(alice.editor()->textCursor().position(), 14);
    // Each sees the other present with the caret where it is.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& u : bob.live()->users())
            if (u.user == "u_alice" && u.sel && u.sel->index == 14) return true;
        return false;
    }));
    // Each page lists the other user and leaves out its own.
    EXPECT_EQ(bob.present(), QStringList{"u_alice"});
    EXPECT_EQ(alice.present(), QStringList{"u_bob"});
}

TEST(NoteEditorPage, EditsMadeOfflineAreSentOnReconnect) {
    // The session resumes from the revision it holds; at revision 0 (a note
    // nobody has edited yet) the stream must replay too, not send the whole
    // note, which would drop the edits not yet taken.
    struct Case {
        const char* name;
        const char* before;  // typed and taken while online
        const char* expected;
    };
    const Case cases[] = {
        {"from revision 0", "", R"([{"insert":"xz!\n"}])"},
        {"from revision 1", "y", R"([{"insert":"xyz!\n"}])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editors t;
        const QString id = t.world.makeNote("x\n");
        NoteEditorPage bob(t.env("u_bob"), id);
        ASSERT_TRUE(waitUntil([&] { return Editors::ready(bob); }));
        bob.editor()->selectRange(1, 0);
        // The expected revision is the number of characters typed online, which works because a
        // case types at most one: "" leaves the note at revision 0 and "y" brings it to 1. A
        // longer string could be sent as fewer edits than it has characters.
        const qint64 rev = qstrlen(c.before);
        QTest::keyClicks(bob.editor(), c.before);
        // The online part must be fully taken before going offline, or it would still be unsent
        // and the stream would resume from an earlier revision than the case names. With nothing
        // typed the condition holds at once.
        ASSERT_TRUE(waitUntil([&] { return bob.live()->ot().rev == rev && !bob.live()->ot().outstanding; }));
        bob.setAppActive(false);
        QTest::keyClicks(bob.editor(), "z!");
        bob.setAppActive(true);
        // Of the offline typing, one part may be on its way as the outstanding edit while the rest
        // waits in the buffer, so both must be empty. Comparing with the server as well catches a
        // session that ended up empty by dropping the edits.
        ASSERT_TRUE(waitUntil([&] {
            return Editors::ready(bob) && !bob.live()->ot().outstanding && !bob.live()->ot().buffer &&
                   t.world.serverDoc(id) == bob.editor()->content();
        }));
        EXPECT_EQ(dump(t.world.serverDoc(id)), c.expected);
    }
}

TEST(NoteEditorPage, ANewNoteKeepsWhatWasTypedWhileItWasCreated) {
    Editors t;
    // An empty note id opens the page on a note that does not exist yet; noteId() stays empty
    // until the create has been answered.
    NoteEditorPage alice(t.env("u_alice"), {});
    EXPECT_TRUE(alice.editable());
    QTest::keyClicks(alice.editor(), "hi");  // the create starts with "h"; "i" waits for the session
    alice.titleField()->setText("Plan");
    ASSERT_TRUE(waitUntil([&] {
        return !alice.noteId().isEmpty() && Editors::ready(alice) && !alice.live()->ot().outstanding &&
               t.world.serverDoc(alice.noteId()) == alice.editor()->content();
    }));
    EXPECT_EQ(dump(t.world.serverDoc(alice.noteId())), R"([{"insert":"hi\n"}])");
    // The title is waited for separately, since the document reaching the server does not show
    // that the title has. It was set while the create was running, so it must not be lost to the
    // record that the create makes.
    ASSERT_TRUE(waitUntil([&] {
        const Json* note = backend::note_book::find(t.world.server, alice.noteId());
        return note && jsafe::text(*note, "title") == "Plan";
    }));
}

TEST(NoteEditorPage, UnacceptedEditsAreDeliveredAfterThePageCloses) {
    Editors t;
    const QString id = t.world.makeNote("a\n");
    NoteEditorEnv env = t.env("u_bob");
    api::BizApi* biz = env.biz;
    // The factory captures the API pointer itself rather than the environment, so it does not
    // depend on this local or its copies. The connection belongs to the Editors struct, which
    // outlives the page and the session it leaves behind.
    env.transport = [biz] {
        return std::make_shared<FirstPostLost>(std::make_shared<notes::BizLiveTransport>(*biz));
    };
    NoteEditorPage alice(t.env("u_alice"), id);
    ASSERT_TRUE(waitUntil([&] { return Editors::ready(alice); }));
    alice.editor()->selectRange(0, 0);
    QTest::keyClicks(alice.editor(), ">");  // the note is at revision 1 when Bob's stream opens
    ASSERT_TRUE(waitUntil([&] { return t.world.serverVersion(id) == 1; }));
    auto bob = std::make_unique<NoteEditorPage>(env, id);
    ASSERT_TRUE(waitUntil([&] { return Editors::ready(*bob); }));
    // The note is ">a" by now, so position 2 is just after the "a", and the delivered text must be
    // ">ab". A session that lost track of the revision it started from would put the letter
    // elsewhere.
    bob->editor()->selectRange(2, 0);
    QTest::keyClicks(bob->editor(), "b");  // its first post is lost on the way
    bob.reset();
    // Counted before the event loop runs again, so the session that took over the unsent edit
    // cannot have finished. Alice's page is still open and is not counted: the number covers
    // sessions whose page has closed.
    EXPECT_EQ(NoteEditorPage::backgroundSenders(), 1);
    EXPECT_TRUE(waitUntil([&] { return dump(t.world.serverDoc(id)) == R"([{"insert":">ab\n"}])"; }));
    // Once the server has taken it, the session ends by itself.
    EXPECT_TRUE(waitUntil([] { return NoteEditorPage::backgroundSenders() == 0; }));
}

TEST(NoteEditorPage, AViewerCannotEdit) {
    Editors t;
    const QString id = t.world.makeNote("read me\n");
    // Declared before the page, so it is destroyed after it; the page keeps a raw pointer to this
    // connection.
    auto carolApi = t.world.bizOf("u_carol");
    NoteEditorEnv env;
    env.biz = carolApi.get();
    env.me = "u_carol";
    NoteEditorPage carol(env, id);
    ASSERT_TRUE(waitUntil([&] { return Editors::ready(carol); }));
    EXPECT_EQ(carol.role(), "view");
    EXPECT_TRUE(carol.editor()->isReadOnly());
    EXPECT_TRUE(carol.titleField()->isReadOnly());
    EXPECT_EQ(dump(carol.editor()->content()), R"([{"insert":"read me\n"}])");
}

// The ··· button sits at the window's right edge: its menu, filled as it
// opens, drops down inside the window, its right edge at the button's.
TEST(NoteEditorPage, TheMoreMenuOpensInsideTheWindow) {
    auto& hook = NoteEditorPage::notebookHook();
    // The hook is shared by all editor pages in the process, so the previous filler is kept and
    // put back at the end; otherwise later tests would get these two entries in their menus.
    const auto before = hook.fillMenu;
    hook.fillMenu = [](NoteEditorPage*, QMenu* menu) {
        // The long labels make the menu wider than the space to the right of the button, which is
        // what puts its placement to the test.
        menu->addAction(QStringLiteral("Move to another folder of notes"));
        menu->addAction(QStringLiteral("Send to a chat"));
    };
    {
        Editors t;
        const QString id = t.world.makeNote("hello\n");
        ui::Navigator nav;
        QPointer<NoteEditorPage> page = new NoteEditorPage(t.env("u_alice"), id);
        nav.push(page);
        test::showSized(&nav, 480, 640);
        auto* more = test::find<QToolButton>(page, "note-more");
        ASSERT_NE(more, nullptr);
        ASSERT_TRUE(waitUntil([&] { return Editors::ready(*page) && more->isVisible(); }));
        QTest::mouseClick(more, Qt::LeftButton);
        auto* menu = page->findChild<QMenu*>(QStringLiteral("note-more-menu"));
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
        // Menus are windows of their own with geometry in screen coordinates, so the window and
        // the button are mapped to the screen before they are compared with it.
        const QRect window(nav.mapToGlobal(QPoint(0, 0)), nav.size());
        const QRect button(more->mapToGlobal(QPoint(0, 0)), more->size());
        // If the menu fitted when aligned to the button's left edge, the checks below could pass
        // without any shift to the left, so the test insists first that it would not fit.
        ASSERT_GT(menu->width(), window.right() - button.left()) << "a menu that would cross the edge";
        EXPECT_TRUE(window.contains(menu->geometry()))
            << "menu " << menu->geometry().x() << "," << menu->geometry().width() << " in window " << window.width();
        EXPECT_EQ(menu->geometry().right(), button.right());
        // QRect's bottom() is the last row inside the rectangle, hence the one added: a button
        // with top 10 and height 32 has bottom() 41, and the menu starts at row 42.
        EXPECT_EQ(menu->geometry().top(), button.bottom() + 1);
        menu->close();
    }
    hook.fillMenu = before;
}

// Pictures of the editor for a person to look at (FENK_NOTE_GRAB_DIR=<folder>):
// Alice's page with Bob's caret and selection, a comment thread with a
// mention, in the light and the dark theme.
TEST(NoteEditorPage, GrabsForReview) {
    const QString dir = qEnvironmentVariable("FENK_NOTE_GRAB_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "set FENK_NOTE_GRAB_DIR to write the pictures";
    Editors t;
    const QString id = t.world.makeNote("x\n");
    ui::ThemeController::I().install();
    NoteEditorEnv aliceEnv = t.env("u_alice"), bobEnv = t.env("u_bob");
    const auto names = [](const QString& id) {
        return id == "u_alice" ? QStringLiteral("Alice") : id == "u_bob" ? QStringLiteral("Bob") : id;
    };
    aliceEnv.nameOf = bobEnv.nameOf = names;
    NoteEditorPage alice(aliceEnv, id), bob(bobEnv, id);
    ASSERT_TRUE(waitUntil([&] { return Editors::ready(alice) && Editors::ready(bob); }));
    // The change inserts the whole sample in front of the existing text, and its last operation
    // deletes the two characters of the original "x" line. It is an ordinary local edit, so Bob
    // gets it through the server.
    const Delta body = *notes::deltaFromJson(Json::parse(
        R"([{"insert":"Weekend trip plan"},{"insert":"\n","attributes":{"header":1}},{"insert":"We leave on "},)"
        R"({"insert":"Saturday at 8","attributes":{"bold":true}},{"insert":" from the "},{"insert":"station","attributes":{"italic":true,"color":"#1976D2"}},{"insert":".\n"},)"
        R"({"insert":"Book the train"},{"insert":"\n","attributes":{"list":"checked"}},{"insert":"Pack the tent"},{"insert":"\n","attributes":{"list":"unchecked"}},)"
        R"({"insert":"Snacks"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"Water"},{"insert":"\n","attributes":{"list":"bullet"}},)"
        R"({"insert":"Bring your own water."},{"insert":"\n","attributes":{"blockquote":true}},{"insert":{"divider":true}},{"insert":"\n"},)"
        R"({"insert":"let x = 1;"},{"insert":"\n","attributes":{"code-block":true}},{"delete":2}])"));
    alice.editor()->applyLocal(body);
    alice.titleField()->setText("Weekend trip");
    ASSERT_TRUE(waitUntil([&] { return bob.editor()->content() == alice.editor()->content(); }));
    // The offsets count characters of the sample, line ends included. The heading with its line
    // end takes 18, so Alice's 18 to 30 is "We leave on ", the text her comment is about. Bob's 34
    // to 47 starts inside the bold words and runs a little past them. Changing the sample's
    // opening lines moves both.
    bob.editor()->selectRange(34, 13);
    alice.editor()->selectRange(18, 12);
    alice.openComments(true);
    QTest::keyClicks(alice.commentsPanel()->input(), "@Bo");
    alice.commentsPanel()->pick("u_bob", "Bob");
    QTest::keyClicks(alice.commentsPanel()->input(), "can you check the time?");
    alice.commentsPanel()->send();
    // The picture needs both Bob's selection on Alice's page and the comment in her list, and they
    // arrive independently. The length 13 tells the new selection from a caret position that Bob's
    // page may have announced earlier.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& u : alice.live()->users())
            if (u.user == "u_bob" && u.sel && u.sel->length == 13) return !alice.comments()->comments().isEmpty();
        return false;
    }));
    // Drops Alice's own selection so it does not cover the picture; position 60 is right after the
    // word "station".
    alice.editor()->selectRange(60, 0);
    for (const auto mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
        ui::ThemeController::I().setMode(mode);
        ui::ThemeController::I().adopt(&alice);
        // A condition that never holds turns this into a plain wait of 400 ms with the event loop
        // running, twice the length of the animation.
        waitUntil([] { return false; }, 400);  // the theme's 200 ms switch animation
        alice.resize(1100, 640);
        alice.show();
        test::processEvents();
        const QString name = dir + (mode == ui::ThemeMode::Light ? "/note-editor-light.png" : "/note-editor-dark.png");
        EXPECT_TRUE(alice.grab().save(name));
    }
}

namespace {

// Alice's page inside a window with an overlay, so the toolbar's dialogs and
// toasts have somewhere to show.
struct ToolbarWorld {
    // Order matters here: the note is made in the world above it, and the page uses both. In
    // reverse destruction the window goes before the world whose connections its page uses.
    Editors t;
    QString id = t.world.makeNote("hello world\n");
    ui::Navigator nav;
    QPointer<NoteEditorPage> page = new NoteEditorPage(t.env("u_alice"), id);

    ToolbarWorld() {
        nav.push(page);
        test::showSized(&nav, 900, 640);
    }
    // QPointer turns null when the page is deleted, so the first test guards the two that follow.
    // The toolbar button is looked for as well because the dialog tests begin by clicking on it.
    bool ready() const { return page && Editors::ready(*page) && test::find(page, "tb-color"); }
    std::string doc() const { return dump(page->editor()->content()); }
    // Same content whatever the order of attribute keys.
    bool docIs(const char* expected) const { return nlohmann::json::parse(doc()) == nlohmann::json::parse(expected); }
    // Back to plain "hello world" through an ordinary edit, so the server follows.
    void reset() {
        Delta change;
        // The last character is the line end that closes the document, so it is left in place: for
        // "hello world" with its line end the length is 12 and 11 are removed. The new text is
        // inserted without attributes, so colours and links from the previous case go too.
        change.remove(page->editor()->documentLength() - 1).insert("hello world");
        page->editor()->applyLocal(change);
    }
    bool settled() const { return !page->live()->ot().outstanding && !page->live()->ot().buffer; }
    // The dialog holding this widget has closed (its widgets may linger until deleted).
    bool closed(const char* name) {
        // Widgets queued for deletion are deleted first; what is still found may be a closed
        // dialog waiting its turn, so hidden counts as closed.
        test::flushDeletes();
        QWidget* x = test::find(&nav, name);
        return !x || !x->isVisible();
    }
    QString toast() {
        const auto shown = nav.overlay()->entries(ui::Overlay::Layer::Toast);
        return shown.isEmpty() ? QString() : shown.last()->accessibleName();
    }
};

}  // namespace

TEST(NoteToolbarDialogs, ColourPickedSetsClearsOrKeepsTheRunsColour) {
    ToolbarWorld w;
    ASSERT_TRUE(waitUntil([&] { return w.ready(); }));
    struct Step {
        const char* button;
        const char* answer;  // a swatch, "color-default", or "" for dismissing
        const char* doc;
    };
    // The steps build on one another, as the document is not reset between them. Dismissing the
    // dialog must leave the colour from the first step, the background must be added beside it,
    // and each default must clear its own attribute and leave the other.
    const std::vector<Step> steps = {
        {"tb-color", "color-#1976D2", R"([{"insert":"hello","attributes":{"color":"#1976D2"}},{"insert":" world\n"}])"},
        {"tb-color", "", R"([{"insert":"hello","attributes":{"color":"#1976D2"}},{"insert":" world\n"}])"},
        {"tb-background", "color-#FFF59D",
         R"([{"insert":"hello","attributes":{"background":"#FFF59D","color":"#1976D2"}},{"insert":" world\n"}])"},
        {"tb-color", "color-default", R"([{"insert":"hello","attributes":{"background":"#FFF59D"}},{"insert":" world\n"}])"},
        {"tb-background", "color-default", R"([{"insert":"hello world\n"}])"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.button) + " " + s.answer);
        w.page->editor()->selectRange(0, 5);
        ASSERT_TRUE(test::click(&w.nav, s.button));
        ASSERT_TRUE(waitUntil([&] { return test::find(&w.nav, "color-default") != nullptr; }));
        // Only the palette of the button's kind is offered.
        const bool background = std::string(s.button) == "tb-background";
        // One swatch from each palette stands for the whole: the first belongs to backgrounds, the
        // second to text colours, so each is present for one button and absent for the other.
        EXPECT_EQ(test::find(&w.nav, "color-#FFF59D") != nullptr, background);
        EXPECT_EQ(test::find(&w.nav, "color-#D32F2F") != nullptr, !background);
        // A picture of each palette for a person to look at (FENK_NOTE_GRAB_DIR=<folder>).
        if (const QString dir = qEnvironmentVariable("FENK_NOTE_GRAB_DIR"); !dir.isEmpty()) {
            // mid(3) cuts off "tb-", giving note-colours-color.png and
            // note-colours-background.png. A later step with the same button overwrites the
            // earlier picture.
            EXPECT_TRUE(w.nav.grab().save(dir + "/note-colours-" + QString(s.button).mid(3) + ".png"));
        }
        // An empty answer means dismissing the dialog. The else belongs to this if: gtest's
        // ASSERT_TRUE expands to a complete statement of its own and does not capture it.
        if (*s.answer) ASSERT_TRUE(test::click(&w.nav, s.answer));
        else ui::ModalRoute::of(test::find(&w.nav, "color-default"))->dismiss();
        ASSERT_TRUE(waitUntil([&] { return w.closed("color-default"); }));
        EXPECT_TRUE(w.docIs(s.doc)) << w.doc();
    }
    // The colours reach the server as ordinary edits.
    ASSERT_TRUE(waitUntil([&] { return w.settled() && w.t.world.serverDoc(w.id) == w.page->editor()->content(); }));
}

TEST(NoteToolbarDialogs, LinksAreHttpOnlyAndInsertedOrSetOrRemoved) {
    ToolbarWorld w;
    ASSERT_TRUE(waitUntil([&] { return w.ready(); }));
    struct Case {
        const char* how;
        qint64 index, length;
        const char* typed;
        const char* doc;  // nullptr: refused, document unchanged
    };
    const std::vector<Case> cases = {
        {"bare host at the caret", 5, 0, "example.com/a?b=1",
         R"([{"insert":"hello"},{"insert":"https://example.com/a?b=1","attributes":{"link":"https://example.com/a?b=1"}},{"insert":" world\n"}])"},
        {"other scheme", 0, 5, "javascript:alert(1)", nullptr},
        {"file scheme", 0, 5, "file:///etc/passwd", nullptr},
        {"ftp", 0, 5, "ftp://example.com/x", nullptr},
        {"no host", 0, 5, "http://", nullptr},
        {"selection gets the link", 0, 5, "http://a.example",
         R"([{"insert":"hello","attributes":{"link":"http://a.example"}},{"insert":" world\n"}])"},
        {"empty answer removes it", 0, 5, "", R"([{"insert":"hello world\n"}])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Unlike the colour steps, these cases are independent: each starts from plain text, so a
        // link from one cannot show up in the next.
        w.reset();
        // This case needs an existing link to remove. It is picked out by its name here and again
        // below, so the name in the table must stay the same as both.
        if (std::string(c.how) == "empty answer removes it") {
            w.page->editor()->selectRange(0, 5);
            w.page->editor()->formatText(Json{{"link", "https://old.example"}});
        }
        // Taken after the setup above, so a refused address is compared with the document as it
        // stood when the dialog opened.
        const std::string before = w.doc();
        w.page->editor()->selectRange(c.index, c.length);
        ASSERT_TRUE(test::click(&w.nav, "tb-link"));
        auto* field = test::find<QLineEdit>(&w.nav, "promptField");
        ASSERT_TRUE(field);
        // The current link is offered for changing.
        if (std::string(c.how) == "empty answer removes it") {
            EXPECT_EQ(field->text(), "https://old.example");
        }
        // The field may already hold the current link, and typed text would be added to it.
        field->clear();
        test::type(&w.nav, "promptField", c.typed);
        ASSERT_TRUE(test::click(&w.nav, "promptOk"));
        // The dialog closes for a refused address as well; the refusal shows in the toast and in
        // the unchanged document.
        ASSERT_TRUE(waitUntil([&] { return w.closed("promptField"); }));
        if (c.doc) {
            EXPECT_TRUE(w.docIs(c.doc)) << w.doc();
        } else {
            EXPECT_EQ(w.doc(), before);
            EXPECT_EQ(w.toast(), i18n::t("notes.linkInvalid"));
        }
    }
    // The caret ends after an inserted link.
    w.reset();
    w.page->editor()->selectRange(0, 0);
    ASSERT_TRUE(test::click(&w.nav, "tb-link"));
    test::type(&w.nav, "promptField", "https://b.example");
    ASSERT_TRUE(test::click(&w.nav, "promptOk"));
    ASSERT_TRUE(waitUntil([&] { return w.closed("promptField"); }));
    EXPECT_EQ(w.page->editor()->textCursor().position(), QString("https://b.example").size());
    // Waiting for the server shows that the link edits went through the session like typing and
    // that nothing is left unsent.
    ASSERT_TRUE(waitUntil([&] { return w.settled() && w.t.world.serverDoc(w.id) == w.page->editor()->content(); }));
}

// A note that is gone (or never was) shows why instead of an empty editor.
TEST(NoteEditorPage, AMissingNoteShowsNoRightInPlaceOfTheEditor) {
    Editors t;
    NoteEditorPage page(t.env("u_alice"), "0123456789abcdef01234567");
    // The page has to be shown first: isVisible() is false for every child of a hidden page, so
    // the error would never appear to be visible and the checks that the editor is hidden would
    // prove nothing.
    test::showSized(&page, 700, 500);
    ASSERT_TRUE(waitUntil([&] { return test::find<QLabel>(&page, "note-error")->isVisible(); }));
    EXPECT_EQ(test::find<QLabel>(&page, "note-error")->text(), i18n::t("noteShare.noRight"));
    EXPECT_FALSE(page.editor()->isVisible());
    EXPECT_FALSE(page.titleField()->isVisible());
    EXPECT_FALSE(test::find(&page, "note-toolbar")->isVisible());
}

TEST(NoteEditorPage, UnsentEditsOutliveTheAppAndComeBackOnTheNextOpen) {
    // Declared before the world and the pages, so the fake clock is in place when they are built
    // and is removed after they are gone. Time in it moves when the test advances it.
    ScopedFakeClock time;
    Editors t;
    QTemporaryDir profile;
    auto journal = std::make_shared<notes::NoteJournal>(profile.path() + "/note-journal");
    const QString id = t.world.makeNote("hello\n");
    NoteEditorEnv env = t.env("u_bob");
    env.journal = journal;
    api::BizApi* biz = env.biz;
    auto net = std::make_shared<Switchable>(std::make_shared<notes::BizLiveTransport>(*biz));
    // The factory hands out the same object each time, so one mode governs the first page, the
    // session it leaves behind and the page opened later.
    env.transport = [net] { return net; };
    auto bob = std::make_unique<NoteEditorPage>(env, id);
    ASSERT_TRUE(waitUntil([&] { return Editors::ready(*bob); }));
    // "X" reaches the server but its answer is lost; "YZ" wait behind it.
    net->mode = Switchable::Mode::AnswerLost;
    bob->editor()->selectRange(5, 0);
    QTest::keyClicks(bob->editor(), "X");
    // Once the lost answer has dropped the session back to connecting, further typing cannot be
    // sent, so "YZ" goes to the buffer behind the outstanding "X".
    ASSERT_TRUE(waitUntil([&] { return bob->live()->status() == notes::LiveStatus::connecting; }));
    QTest::keyClicks(bob->editor(), "YZ");
    EXPECT_EQ(bob->statusText(), i18n::t("noteCollab.waiting"));
    const auto kept = journal->edits(id);
    ASSERT_TRUE(kept);
    // The server is at revision 1, but the client never heard so and keeps 0. The outstanding edit
    // applies to the text at that revision, and the buffer to the text after the outstanding edit:
    // hence retain 5 for "X" and retain 6 for "YZ".
    EXPECT_EQ(kept->rev, 0);
    EXPECT_EQ(dump(*kept->outstanding), R"([{"retain":5},{"insert":"X"}])");
    EXPECT_EQ(dump(*kept->buffer), R"([{"retain":6},{"insert":"YZ"}])");
    // The app dies: nothing more leaves it.
    net->mode = Switchable::Mode::Dead;
    bob.reset();
    // The closed page's session tries on for a while before it gives up. Each round moves the fake
    // clock by 500 ms, 20 s at most in all, and then lets the event loop run for up to 200 ms of
    // real time so that the retries can take place.
    for (int i = 0; i < 40 && NoteEditorPage::backgroundSenders() > 0; ++i) {
        time.clock.advance(500);
        waitUntil([] { return NoteEditorPage::backgroundSenders() == 0; }, 200);
    }
    ASSERT_EQ(NoteEditorPage::backgroundSenders(), 0);
    // "X" had arrived before its answer was lost; "YZ" must not have, or the reopening below would
    // have nothing left to deliver.
    EXPECT_EQ(dump(t.world.serverDoc(id)), R"([{"insert":"helloX\n"}])");
    // Meanwhile Alice types in front.
    NoteEditorPage alice(t.env("u_alice"), id);
    ASSERT_TRUE(waitUntil([&] { return Editors::ready(alice); }));
    alice.editor()->selectRange(0, 0);
    QTest::keyClicks(alice.editor(), "A");
    ASSERT_TRUE(waitUntil([&] { return t.world.serverVersion(id) == 2; }));
    // The next open sends what was waiting, once, where it belongs.
    net->mode = Switchable::Mode::Through;
    // The journal gives this page revision 0 with "X" outstanding and "YZ" buffered, while the
    // server is at 2 with "X" and Alice's "A". "X" must be recognised as already taken, or it
    // would appear twice, and "YZ" must move from position 6 to 7 because of the "A".
    NoteEditorPage again(env, id);
    const char* expected = R"([{"insert":"AhelloXYZ\n"}])";
    ASSERT_TRUE(waitUntil([&] {
        return dump(t.world.serverDoc(id)) == expected && dump(alice.editor()->content()) == expected &&
               dump(again.editor()->content()) == expected && !again.live()->ot().outstanding;
    })) << dump(t.world.serverDoc(id));
    // The journal must drop the edits once they are taken; if they stayed, the next open would try
    // to deliver them again.
    EXPECT_FALSE(journal->edits(id));
}

TEST(NoteEditorPage, ATitleAndANewNoteNotYetSavedComeBackOnTheNextOpen) {
    Editors t;
    QTemporaryDir profile;
    auto journal = std::make_shared<notes::NoteJournal>(profile.path() + "/note-journal");
    const QString id = t.world.makeNote("hello\n");
    // A title typed just before the app stopped.
    journal->setMeta(id, {QStringLiteral("Kept title"), QStringList{"kept"}});
    // And a note whose create never got through.
    journal->setNewNote({"new-lost", "Draft", "", {"d"}, Delta().insert("lost words\n")});
    NoteEditorEnv env = t.env("u_alice");
    env.journal = journal;
    {
        NoteEditorPage page(env, id);
        // Opening the page is enough: the test types nothing, so the saved title can come from
        // nowhere but the journal. The entry must also be gone, or it would be written over later
        // changes of the title at the next open.
        ASSERT_TRUE(waitUntil([&] {
            const Json* note = backend::note_book::find(t.world.server, id);
            return note && jsafe::text(*note, "title") == "Kept title" && !journal->meta(id);
        }));
        EXPECT_EQ(jsafe::member(*backend::note_book::find(t.world.server, id), "tags"), Json::array({"kept"}));
    }
    // An empty id asks for a new note, and the journalled draft is taken up in place of a blank
    // one. The create runs without any typing, whereas a blank new page waits for its first
    // character.
    NoteEditorPage fresh(env, {});
    ASSERT_TRUE(waitUntil([&] { return !fresh.noteId().isEmpty() && Editors::ready(fresh); }));
    EXPECT_EQ(dump(t.world.serverDoc(fresh.noteId())), R"([{"insert":"lost words\n"}])");
    EXPECT_EQ(jsafe::text(*backend::note_book::find(t.world.server, fresh.noteId()), "title"), "Draft");
    // With the entry removed, another new page starts blank and does not create the same draft a
    // second time.
    EXPECT_TRUE(journal->newNotes().empty());
}
