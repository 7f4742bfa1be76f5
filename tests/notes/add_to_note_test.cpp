// Chat messages into a note: what each kind of message becomes, the
// searchable sheet of notes to add to, and the snack bar that opens the note,
// against the local back end.
#include "api/origin.h"
#include "backend/notes/note_book.h"
#include "engine/fake_clock.h"
#include "imsdk/im_types.h"
#include "notes/delta/note_document.h"
#include "notes_world.h"
#include "services/i18n.h"
#include "support/ui_helpers.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay.h"
#include "ui/notebook/add_to_note.h"
#include "ui/notebook/notebook_env.h"
#include "ui/notes/note_editor_page.h"
#include "util/json_safe.h"

#include <QLabel>
#include <QLineEdit>

using namespace fenk;
using fenk::test::await;
using fenk::test::waitUntil;
namespace nb = fenk::ui::notebook;

namespace {

// Builds one message from Bob to Alice as the JSON that imsdk::ImMessage takes. The defaults
// describe a plain one-to-one message, so a case states just its type and the element that
// matters. A null ex leaves the key out entirely, while any other value is stored as serialized
// text, not as a nested object.
Json message(int type, Json body, Json ex = nullptr) {
    Json m = {{"clientMsgID", "c1"}, {"sessionType", 1},   {"sendID", "u_bob"}, {"recvID", "u_alice"},
              {"senderNickname", "Bob"}, {"contentType", type}, {"status", 2},   {"sendTime", 1000}};
    // Body keys are assigned over the defaults, so a body that repeats a default key replaces it.
    for (auto& [k, v] : body.items()) m[k] = v;
    if (!ex.is_null()) m["ex"] = ex.dump();
    return m;
}

// The host is read at each call, so a test has to create its NotesWorld before it builds addresses
// with this. A message that uses such an address counts as media on the note's own back end,
// unlike the elsewhere.example one below.
QString own(const char* name) {
    return api::Origin::base() + "/im-api/third/files/0123456789abcdef0123456789abcdef/" + name;
}

// The notebook as one user of the world, in a window with an overlay.
struct Window {
    // Held here because the notebook environment keeps just a raw pointer to it, through the biz
    // callback.
    std::unique_ptr<api::BizApi> api;
    // Copied while the members are initialized, before the constructor body replaces the
    // callbacks, so it still holds the environment from outside this window.
    nb::NotebookEnv saved = nb::notebookEnv();
    ui::Navigator nav;
    QWidget* chat = new QWidget;
    Window(test::NotesWorld& w, const char* user) : api(w.bizOf(user)) {
        api::BizApi* biz = api.get();
        const QString me = user;
        // The environment is global, so one Window at a time decides who the notebook's user is.
        // The callback captures the pointer by value, and it stays valid until the api member is
        // destroyed.
        nb::notebookEnv().biz = [biz]() -> api::BizApi& { return *biz; };
        nb::notebookEnv().me = [me] { return me; };
        chat->setObjectName("chat");
        nav.push(chat);
        test::showSized(&nav, 420, 700);
    }
    // A destructor body runs before the members go, so the callbacks that point at api are gone
    // from the global environment before api itself is freed.
    ~Window() { nb::notebookEnv() = saved; }
    // False both for a widget that does not exist and for one that is hidden. isVisible also needs
    // every ancestor to be shown, which is why the constructor shows the navigator.
    bool shown(const QString& name) {
        QWidget* x = test::find(&nav, name);
        return x && x->isVisible();
    }
};

}  // namespace

TEST(AddToNote, EveryKindOfMessageBecomesItsLineWithItsCaption) {
    test::NotesWorld world;  // the back end's own host for media addresses
    const Json caption = {{"caption", "look at this"}};
    struct Case {
        const char* what;
        Json m;
        // No value means that clipOf has to turn the message down, so it adds nothing to a note.
        std::optional<nb::ClipKind> kind;
        QString body;  // the body line's text ("" for a picture embed)
        QString caption;
    };
    // Several rows pin a choice between sources. The unnamed file takes its label from the last
    // part of its address, decoded: my%20plan.pdf becomes "my plan.pdf". The location shows its
    // address, "1 Main St", although a name is present. The video on another host keeps the video
    // label but has kind other, so the link check below does not apply to it. The failed,
    // view-once, notice and pin messages yield no clip at all.
    const Case cases[] = {
        {"text", message(101, {{"textElem", {{"content", "hi there"}}}}), nb::ClipKind::text, "hi there", ""},
        {"picture", message(102, {{"pictureElem", {{"sourcePicture", {{"url", own("p.png").toStdString()}}}}}}, caption),
         nb::ClipKind::image, "", "look at this"},
        {"video", message(104, {{"videoElem", {{"videoUrl", own("v.mp4").toStdString()}}}}, caption),
         nb::ClipKind::video, i18n::t("im.summary.video"), "look at this"},
        {"file without a name", message(105, {{"fileElem", {{"sourceUrl", own("my%20plan.pdf").toStdString()}}}}),
         nb::ClipKind::file, "my plan.pdf", ""},
        {"voice", message(103, {{"soundElem", {{"duration", 12}}}}), nb::ClipKind::voice,
         i18n::t("noteShare.voice", {{"n", 12}}), ""},
        {"card", message(108, {{"cardElem", {{"nickname", "Ann"}}}}), nb::ClipKind::card,
         i18n::t("im.summary.card", {{"name", "Ann"}}), ""},
        {"location", message(109, {{"locationElem", {{"description", R"({"name":"Cafe","address":"1 Main St"})"}}}}),
         nb::ClipKind::location, i18n::t("im.summary.location", {{"name", "1 Main St"}}), ""},
        {"video elsewhere", message(104, {{"videoElem", {{"videoUrl", "https://elsewhere.example/v.mp4"}}}}),
         nb::ClipKind::other, i18n::t("im.summary.video"), ""},
        {"failed", [] { Json m = message(101, {{"textElem", {{"content", "x"}}}}); m["status"] = 3; return m; }(),
         std::nullopt, "", ""},
        {"notice", message(2101, Json::object()), std::nullopt, "", ""},
        {"pin tip", message(110, {{"customElem", {{"data", R"({"type":"fenk.pin","id":"m1"})"}}}}), std::nullopt, "", ""},
        {"view once", message(102, {{"pictureElem", {{"sourcePicture", {{"url", own("p.png").toStdString()}}}}}},
                              Json{{"once", true}}),
         std::nullopt, "", ""},
    };
    for (const Case& c : cases) {
        const auto clip = nb::clipOf(imsdk::ImMessage(c.m), "u_alice");
        // Ends the test on a mismatch, because the lines below dereference both optionals. After
        // it, either both hold a value or neither does.
        ASSERT_EQ(clip.has_value(), c.kind.has_value()) << c.what;
        if (!clip) continue;
        EXPECT_EQ(clip->kind, *c.kind) << c.what;
        EXPECT_EQ(clip->sender, "Bob");
        EXPECT_EQ(clip->caption, c.caption) << c.what;
        // The content is built from this one clip, so the first line names the sender and the
        // second belongs to the message.
        const nb::NoteAppendContent content = nb::buildNoteContent({*clip}, api::Origin::base());
        const QString text = notes::documentPlainText(notes::documentFromStoredText(content.delta()));
        const QStringList lines = text.split('\n');
        // Guards the reads of lines[0] and lines[1].
        ASSERT_GE(lines.size(), 2) << c.what;
        EXPECT_EQ(lines[0], i18n::t("noteShare.from", {{"name", "Bob"}, {"time", nb::clipTime(1000)}})) << c.what;
        if (c.kind == nb::ClipKind::image) {
            EXPECT_EQ(content.thumb, own("p.png"));
            // The title counts ten code points of "look at this", spaces included: "look", a
            // space, "at", a space and "th".
            EXPECT_EQ(content.title, "look at th");  // the caption before the summary
        } else {
            EXPECT_EQ(lines[1], c.body) << c.what;
        }
        if (!c.caption.isEmpty()) {
            // The list is searched for a whole line equal to the caption, so the caption must
            // stand on a line of its own, wherever that is.
            EXPECT_TRUE(lines.contains(c.caption)) << c.what;
        }
        // Video and file lines link to the message's own address.
        if (c.kind == nb::ClipKind::video || c.kind == nb::ClipKind::file) {
            EXPECT_NE(content.delta().indexOf("\"link\""), -1) << c.what;
        }
    }
}

TEST(AddToNote, TheSheetSearchesAfterAPauseAndTheSnackBarOpensTheNote) {
    // Declared first, so the clock is in place before the world and the window are built and
    // outlives both of them.
    ScopedFakeClock time;
    test::NotesWorld world;
    const Json plan = backend::note_book::create(world.server, "u_alice", "Plan", notes::Delta().insert("trip\n"));
    backend::note_book::create(world.server, "u_alice", "Diary", notes::Delta().insert("rain\n"));
    const Json bobs = backend::note_book::create(world.server, "u_bob", "Bob's list", notes::Delta().insert("milk\n"));
    // The role is written straight into the server's store, so sharing needs no request from Bob.
    world.server.store.edit("notes", bobs["id"].get<std::string>())["access"]["users"] =
        Json::array({{{"id", "u_alice"}, {"role", "edit"}}});
    const Json bobsView = backend::note_book::create(world.server, "u_bob", "Read only", notes::Delta().insert("x\n"));
    world.server.store.edit("notes", bobsView["id"].get<std::string>())["access"]["users"] =
        Json::array({{{"id", "u_alice"}, {"role", "view"}}});
    Window alice(world, "u_alice");
    const QString planID = QString::fromStdString(plan["id"].get<std::string>());

    std::vector<imsdk::ImMessage> messages{imsdk::ImMessage(message(101, {{"textElem", {{"content", "see you at 9"}}}}))};
    // The call returns before a note is chosen. Its result is awaited only after the click below,
    // since waiting here would block the test before it could choose.
    auto adding = nb::addMessagesToNote(alice.chat, messages);
    nb::AddToNoteSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        sheet = test::find<nb::AddToNoteSheet>(&alice.nav, "add-note-sheet");
        return sheet && sheet->loaded();
    }));
    // Own notes and the shared ones Alice may edit; not the read-only one.
    EXPECT_EQ(sheet->notes().size(), 3);
    test::flushDeletes();
    EXPECT_TRUE(alice.shown("add-note-" + planID));
    test::grabPng(&alice.nav, test::shotsDir() + "/add-to-note-sheet.png");

    // Typing loads nothing until the typing pauses for 300 ms.
    const int loads = sheet->loads();
    test::type(&alice.nav, "add-note-search", "pla");
    // The two advances bracket the pause: at 299 ms the count must be unchanged, and one more
    // millisecond makes 300 and starts the load.
    time.clock.advance(299);
    test::processEvents();
    EXPECT_EQ(sheet->loads(), loads);
    time.clock.advance(1);
    // Three typed letters must cause exactly one load. "pla" finds "Plan" whatever the case, and
    // neither "Diary" nor "Bob's list" matches.
    ASSERT_TRUE(waitUntil([&] { return sheet->loads() == loads + 1 && sheet->notes().size() == 1; }));
    EXPECT_EQ(sheet->notes()[0].title, "Plan");
    ASSERT_TRUE(waitUntil([&] { return alice.shown("add-note-" + planID); }));
    ASSERT_TRUE(test::click(&alice.nav, "add-note-" + planID));
    EXPECT_TRUE(await(std::move(adding)));
    EXPECT_NE(world.serverDoc(planID).ops().size(), 0u);
    EXPECT_TRUE(notes::documentPlainText(world.serverDoc(planID)).contains("see you at 9"));

    // The snack bar stays until its action opens the note.
    ASSERT_TRUE(waitUntil([&] { return alice.shown("note-snack"); }));
    // A minute on the fake clock would end any shorter timeout, so this shows that the bar does
    // not close by itself within that time.
    time.clock.advance(60'000);
    test::processEvents();
    EXPECT_TRUE(alice.shown("note-snack"));
    test::grabPng(&alice.nav, test::shotsDir() + "/add-to-note-snack.png");
    ASSERT_TRUE(test::click(&alice.nav, "note-snack-open"));
    ui::notes::NoteEditorPage* editor = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        editor = test::find<ui::notes::NoteEditorPage>(&alice.nav, "note-editor");
        return editor && editor->noteId() == planID;
    }));
    EXPECT_FALSE(alice.shown("note-snack"));

    // A new note takes its title from the first message: runs of white space
    // as one, cut to ten code points (the back end trims the cut's blank).
    std::vector<imsdk::ImMessage> more{imsdk::ImMessage(message(101, {{"textElem", {{"content", "a  b\tc  d e f g"}}}}))};
    // Collapsed, the text reads "a b c d e f g". Its first ten code points are five letters and
    // five blanks, so the title still ends in a blank here.
    EXPECT_EQ(nb::buildNoteContent({*nb::clipOf(more[0], "u_alice")}, {}).title, "a b c d e ");
    // This time the flow starts from the editor page that the snack bar opened, not from the chat.
    auto making = nb::addMessagesToNote(editor, more);
    ASSERT_TRUE(waitUntil([&] { return alice.shown("add-note-new"); }));
    ASSERT_TRUE(test::click(&alice.nav, "add-note-new"));
    EXPECT_TRUE(await(std::move(making)));
    bool found = false;
    // The flow reports only success, not the new note's id, so the note is looked for by its title
    // in the server's data. The expected title has lost the final blank.
    for (const auto& [id, n] : jsafe::object(world.server.data, "notes").items())
        if (jsafe::text(n, "title") == "a b c d e") found = true;
    EXPECT_TRUE(found);
}
