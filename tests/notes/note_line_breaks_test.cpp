// Line breaks in one form everywhere: the text view turns "\r\n" into one
// break, so a document that kept two positions for it would put every later
// edit of every collaborator one place off.
#include "notes/delta/delta_json.h"
#include "notes/delta/note_document.h"
#include "notes/live/note_live.h"
#include "notes_world.h"
#include "ui/notebook/add_to_note.h"
#include "ui/notes/editor/note_text_edit.h"
#include "ui/notes/note_editor_page.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

using namespace fenk;
using fenk::notes::Delta;
using fenk::test::waitUntil;

namespace {

std::string text(const Delta& d) { return notes::documentPlainText(d).toStdString(); }

}  // namespace

TEST(NoteLineBreaks, EveryFormOfBreakReadsAsOne) {
    const struct {
        QString in, out;
    } cases[] = {
        {QStringLiteral("a\r\nb"), QStringLiteral("a\nb")},
        {QStringLiteral("a\rb\r"), QStringLiteral("a\nb\n")},
        {QStringLiteral("a\u2029b"), QStringLiteral("a\nb")},
        {QStringLiteral("a\uFDD0b"), QStringLiteral("a\uFFFDb")},
        {QStringLiteral("\r\n\r\n"), QStringLiteral("\n\n")},
        {QStringLiteral("plain\n"), QStringLiteral("plain\n")},
    };
    for (const auto& c : cases) EXPECT_EQ(notes::normalizedLineBreaks(c.in), c.out) << c.in.toStdString();
    // A change keeps what it reads; only its inserted text changes.
    const Delta change = Delta().retain(3).insert("x\r\ny", Json{{"bold", true}}).remove(2);
    const Delta normal = notes::normalizedLineBreaks(change);
    EXPECT_EQ(normal.baseLength(), change.baseLength());
    EXPECT_EQ(normal, Delta().retain(3).insert("x\ny", Json{{"bold", true}}).remove(2));
    // Stored bodies read the same way on both sides.
    EXPECT_EQ(notes::documentFromStoredText(R"({"ops":[{"insert":"a\r\nb\n"}]})"), Delta().insert("a\nb\n"));
}

TEST(NoteLineBreaks, CollaboratorsStayInStepWhenBreaksComeInEveryForm) {
    test::NotesWorld world;
    const QString id = world.makeNote("0123\n");
    auto aliceApi = world.bizOf("u_alice"), bobApi = world.bizOf("u_bob");
    ui::notes::NoteEditorEnv aliceEnv{aliceApi.get(), "u_alice"}, bobEnv{bobApi.get(), "u_bob"};
    ui::notes::NoteEditorPage alice(aliceEnv, id), bob(bobEnv, id);
    auto ready = [](const ui::notes::NoteEditorPage& p) { return p.docReady() && p.live()->connected(); };
    ASSERT_TRUE(waitUntil([&] { return ready(alice) && ready(bob); }));
    // Alice pastes text with Windows line ends.
    alice.editor()->selectRange(2, 0);
    QGuiApplication::clipboard()->setText(QStringLiteral("x\r\ny\r\n"));
    alice.editor()->paste();
    // A third client posts a break of the other kind straight to the back end.
    const Json raw = {{"base", 0}, {"cid", "raw"}, {"delta", {{"ops", {{{"insert", "p\r\nq"}}}}}}};
    ASSERT_TRUE(waitUntil([&] { return world.serverVersion(id) >= 1; }));
    test::await(aliceApi->_send("POST", api::BizApi::_n(id) + "/ops", Json(raw)));
    ASSERT_TRUE(waitUntil([&] { return world.serverVersion(id) >= 2 && bob.editor()->content() == world.serverDoc(id); }));
    // Bob then types at the end of the second line: it lands there for everyone.
    bob.editor()->selectRange(6, 0);
    QTest::keyClicks(bob.editor(), "!");
    ASSERT_TRUE(waitUntil([&] {
        return alice.editor()->content() == world.serverDoc(id) && bob.editor()->content() == world.serverDoc(id) &&
               world.serverVersion(id) >= 3;
    }));
    EXPECT_EQ(text(world.serverDoc(id)), "p\nq01x!\ny\n23");
    for (auto* page : {&alice, &bob}) EXPECT_EQ(page->editor()->toPlainText().toStdString(), "p\nq01x!\ny\n23");
}

TEST(NoteLineBreaks, ChatContentAddedToANoteHasPlainBreaks) {
    ui::notebook::NoteClip clip;
    clip.sender = QStringLiteral("bob");
    clip.text = QStringLiteral("one\r\ntwo");
    clip.time = 1;
    const auto content = ui::notebook::buildNoteContent({clip}, QStringLiteral("http://h"));
    EXPECT_EQ(content.delta().toStdString().find("\\r"), std::string::npos) << content.delta().toStdString();
}
