// The editor's text area over a QTextDocument: documents load and read back
// unchanged, typing is read back as the smallest change, remote operations
// keep the caret where transformPosition puts it, and undo after another
// client's edit undoes only this user's own.
#include "notes/delta/delta_algebra.h"
#include "notes/delta/delta_json.h"
#include "notes/edit/note_history.h"
#include "ui/notes/editor/note_text_doc.h"
#include "ui/notes/editor/note_text_edit.h"
#include "desktop/open_outside.h"

#include <gtest/gtest.h>

#include <functional>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

using namespace fenk;
using fenk::notes::Delta;
using fenk::ui::notes::NoteTextEdit;

namespace {

Delta fromJson(const char* text) {
    auto d = notes::deltaFromJson(Json::parse(text));
    return d ? *d : Delta();
}

std::string dump(const Delta& d) { return notes::deltaToJson(d).dump(); }

// An editor that records what it reports.
struct Rig {
    NoteTextEdit edit;
    std::vector<Delta> changes;
    Rig() {
        QObject::connect(&edit, &NoteTextEdit::localChange, [this](const Delta& d, bool) { changes.push_back(d); });
        qint64* clock = &now;
        edit.setNow([clock] { return *clock; });
    }
    qint64 now = 1'000'000;
    // The editor's own record of the text matches what Qt holds.
    void expectInStep() { EXPECT_EQ(dump(edit.content()), dump(ui::notes::readDocument(*edit.document()))); }
};

}  // namespace

TEST(NoteTextDoc, DocumentsReadBackUnchanged) {
    const char* docs[] = {
        R"([{"insert":"\n"}])",
        R"([{"insert":"plain\ntwo lines\n"}])",
        R"([{"insert":"Title"},{"insert":"\n","attributes":{"header":1}},{"insert":"a "},{"insert":"bold","attributes":{"bold":true,"color":"#D32F2F"}},{"insert":"\n"}])",
        R"([{"insert":"one"},{"insert":"\n","attributes":{"list":"ordered"}},{"insert":"two"},{"insert":"\n","attributes":{"list":"checked"}},{"insert":"q"},{"insert":"\n","attributes":{"blockquote":true,"x-indent":2}}])",
        R"([{"insert":{"divider":true}},{"insert":"\n"},{"insert":{"image":"https://h/p.png"}},{"insert":{"image":"https://h/p.png"}},{"insert":"\n"},{"insert":{"table":{"rows":[["a",""],["","b"]]}}},{"insert":"\n"}])",
        R"([{"insert":"emoji 😀 x"},{"insert":"\n","attributes":{"code-block":true}},{"insert":"last"},{"insert":"\n","attributes":{"header":2}}])",
    };
    for (const char* text : docs) {
        SCOPED_TRACE(text);
        QTextDocument doc;
        const Delta d = fromJson(text);
        ui::notes::loadDocument(doc, d);
        EXPECT_EQ(dump(ui::notes::readDocument(doc)), dump(d));
        EXPECT_EQ(doc.characterCount(), d.length());
    }
}

TEST(NoteTextDoc, ChangesApplyAsTheAlgebraSays) {
    struct Case {
        const char* doc;
        const char* change;
    } cases[] = {
        {R"([{"insert":"hello\n"}])", R"([{"retain":5},{"insert":" world"}])"},
        {R"([{"insert":"ab"},{"insert":"\n","attributes":{"header":1}},{"insert":"cd\n"}])", R"([{"retain":1},{"insert":"X\nY","attributes":{"italic":true}}])"},
        // joining two lines keeps the second line's looks
        {R"([{"insert":"ab"},{"insert":"\n","attributes":{"header":1}},{"insert":"cd"},{"insert":"\n","attributes":{"list":"bullet"}}])", R"([{"retain":2},{"delete":1}])"},
        {R"([{"insert":"bold me\n"}])", R"([{"retain":5},{"retain":2,"attributes":{"bold":true}},{"retain":1,"attributes":{"header":2}}])"},
        {R"([{"insert":"a"},{"insert":"b","attributes":{"bold":true}},{"insert":"\n"}])", R"([{"retain":1},{"retain":1,"attributes":{"bold":null}}])"},
        {R"([{"insert":"x\n"}])", R"([{"insert":{"divider":true}},{"insert":"\n"}])"},
        // the last line deleted: the break before it becomes the last, with its looks
        {R"([{"insert":"ab"},{"insert":"\n","attributes":{"header":1}},{"insert":"x\n"}])", R"([{"retain":3},{"delete":2}])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        QTextDocument doc;
        const Delta d = fromJson(c.doc);
        ui::notes::loadDocument(doc, d);
        ASSERT_TRUE(ui::notes::applyChange(doc, fromJson(c.change)));
        EXPECT_EQ(dump(ui::notes::readDocument(doc)), dump(notes::compose(d, fromJson(c.change))));
    }
    QTextDocument doc;
    ui::notes::loadDocument(doc, fromJson(R"([{"insert":"ab\n"}])"));
    EXPECT_FALSE(ui::notes::applyChange(doc, fromJson(R"([{"retain":9},{"insert":"x"}])")));
}

TEST(NoteTextDoc, DiffIsTheSmallestChange) {
    struct Case {
        const char* before;
        const char* after;
        const char* change;
    } cases[] = {
        {R"([{"insert":"hello\n"}])", R"([{"insert":"helXlo\n"}])", R"([{"retain":3},{"insert":"X"}])"},
        {R"([{"insert":"hello\n"}])", R"([{"insert":"hlo\n"}])", R"([{"retain":1},{"delete":2}])"},
        {R"([{"insert":"hello\n"}])", R"([{"insert":"he"},{"insert":"ll","attributes":{"bold":true}},{"insert":"o\n"}])",
         R"([{"retain":2},{"retain":2,"attributes":{"bold":true}}])"},
        {R"([{"insert":"ab\n"}])", R"([{"insert":"ab"},{"insert":"\n","attributes":{"header":1}}])",
         R"([{"retain":2},{"retain":1,"attributes":{"header":1}}])"},
        // a surrogate pair is never cut: both halves are replaced
        {R"([{"insert":"a😀\n"}])", R"([{"insert":"a😁\n"}])", R"([{"retain":1},{"delete":2},{"insert":"😁"}])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        EXPECT_EQ(dump(ui::notes::diffDocuments(fromJson(c.before), fromJson(c.after))), dump(fromJson(c.change)));
    }
}

TEST(NoteTextEdit, TypingIsReadBackAsChanges) {
    Rig rig;
    rig.edit.setContent(fromJson(R"([{"insert":"Title"},{"insert":"\n","attributes":{"header":1}},{"insert":"body\n"}])"));
    rig.edit.selectRange(5, 0);
    QTest::keyClicks(&rig.edit, "!");
    ASSERT_EQ(rig.changes.size(), 1u);
    EXPECT_EQ(dump(rig.changes[0]), R"([{"retain":5},{"insert":"!"}])");
    rig.expectInStep();
    // Enter at the end of the heading, Backspace at the start of the body.
    QTest::keyClick(&rig.edit, Qt::Key_Return);
    rig.expectInStep();
    rig.edit.selectRange(rig.edit.documentLength() - 5, 0);
    QTest::keyClick(&rig.edit, Qt::Key_Backspace);
    rig.expectInStep();
    // Each reported change leads from one state to the next.
    Delta replay = fromJson(R"([{"insert":"Title"},{"insert":"\n","attributes":{"header":1}},{"insert":"body\n"}])");
    for (const Delta& d : rig.changes) replay = notes::compose(replay, d);
    EXPECT_EQ(dump(replay), dump(rig.edit.content()));
    // Text typed after a bold run is bold too, and formatting a run is one attribute change.
    rig.edit.setContent(fromJson(R"([{"insert":"ab\n"}])"));
    rig.changes.clear();
    rig.edit.selectRange(0, 2);
    rig.edit.formatText(Json{{"bold", true}});
    ASSERT_EQ(rig.changes.size(), 1u);
    EXPECT_EQ(dump(rig.changes[0]), R"([{"retain":2,"attributes":{"bold":true}}])");
    rig.edit.selectRange(2, 0);
    QTest::keyClicks(&rig.edit, "c");
    EXPECT_EQ(dump(rig.edit.content()), R"([{"insert":"abc","attributes":{"bold":true}},{"insert":"\n"}])");
    rig.expectInStep();
}

TEST(NoteTextEdit, RemoteChangesKeepTheCaret) {
    struct Case {
        const char* change;
        qint64 anchor, position;  // before
        qint64 wantAnchor, wantPosition;
    } cases[] = {
        {R"([{"insert":"XY"}])", 3, 3, 5, 5},                       // before the caret: moves
        {R"([{"retain":3},{"insert":"XY"}])", 3, 3, 3, 3},          // at the caret: stays before it
        {R"([{"retain":5},{"insert":"XY"}])", 3, 3, 3, 3},          // after: stays
        {R"([{"retain":1},{"delete":3}])", 2, 6, 1, 3},             // a selection shrinks with a delete inside
        {R"([{"retain":2},{"insert":"Z"}])", 1, 4, 1, 5},           // an insert inside a selection grows it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        Rig rig;
        rig.edit.setContent(fromJson(R"([{"insert":"0123456789\n"}])"));
        QTextCursor cur(rig.edit.document());
        cur.setPosition(int(c.anchor));
        cur.setPosition(int(c.position), QTextCursor::KeepAnchor);
        rig.edit.setTextCursor(cur);
        ASSERT_TRUE(rig.edit.applyRemote(fromJson(c.change)));
        EXPECT_EQ(rig.edit.textCursor().anchor(), c.wantAnchor);
        EXPECT_EQ(rig.edit.textCursor().position(), c.wantPosition);
        EXPECT_TRUE(rig.changes.empty()) << "a remote change is not this user's";
        rig.expectInStep();
    }
    Rig rig;
    EXPECT_FALSE(rig.edit.applyRemote(fromJson(R"([{"retain":50},{"insert":"x"}])")));
}

TEST(NoteTextEdit, UndoNeverRemovesOtherPeoplesText) {
    Rig rig;
    rig.edit.setContent(fromJson(R"([{"insert":"base\n"}])"));
    rig.edit.selectRange(4, 0);
    QTest::keyClicks(&rig.edit, " mine");
    rig.now += 5000;
    ASSERT_TRUE(rig.edit.applyRemote(fromJson(R"([{"insert":"theirs "}])")));
    rig.edit.undo();
    EXPECT_EQ(dump(rig.edit.content()), R"([{"insert":"theirs base\n"}])");
    rig.expectInStep();
    rig.edit.redo();
    EXPECT_EQ(dump(rig.edit.content()), R"([{"insert":"theirs base mine\n"}])");
    // Undo is reported as a change of this user (it is sent like typing).
    EXPECT_EQ(dump(rig.changes.back()), R"([{"retain":11},{"insert":" mine"}])");
}

namespace {

// Every line of the editor is laid out as Qt lays out the same document on
// its own, working each line's direction out from its text: the same
// direction, and the caret at the same x at every position (mixed-direction
// lines included).
void expectLaidOutAsQtWould(NoteTextEdit& edit) {
    QTextDocument& doc = *edit.document();
    QTextDocument ref;
    ref.setDefaultFont(doc.defaultFont());
    ref.setDocumentMargin(doc.documentMargin());
    ref.setTextWidth(doc.textWidth());
    ui::notes::loadDocument(ref, edit.content());
    QTextBlock a = doc.begin(), b = ref.begin();
    for (; a.isValid() && b.isValid(); a = a.next(), b = b.next()) {
        SCOPED_TRACE(a.text().toStdString());
        doc.documentLayout()->blockBoundingRect(a);
        ref.documentLayout()->blockBoundingRect(b);
        EXPECT_EQ(a.textDirection(), b.textDirection());
        ASSERT_GT(a.layout()->lineCount(), 0);
        EXPECT_EQ(a.layout()->textOption().textDirection(), b.layout()->textOption().textDirection());
        for (int i = 0; i < a.length(); ++i) {
            const QTextLine la = a.layout()->lineForTextPosition(i), lb = b.layout()->lineForTextPosition(i);
            EXPECT_NEAR(la.cursorToX(i), lb.cursorToX(i), 0.01) << "at " << i;
        }
        // Qt never has to work a line's direction out from its text.
        EXPECT_TRUE(a.blockFormat().layoutDirection() != Qt::LayoutDirectionAuto ||
                    doc.defaultTextOption().textDirection() != Qt::LayoutDirectionAuto);
    }
    EXPECT_EQ(a.isValid(), b.isValid());
}

}  // namespace

TEST(NoteTextEdit, LinesKeepTheirDirectionThroughEdits) {
    Rig rig;
    NoteTextEdit& edit = rig.edit;
    edit.resize(420, 300);
    edit.show();
    const Delta start = fromJson(R"([{"insert":"abc\nשלום abc\n123 \nabc שלום\n"}])");
    edit.setContent(start);
    // The right-to-left line starts at the right edge; the others at the left.
    const QTextBlock rtl = edit.document()->findBlockByNumber(1);
    EXPECT_GT(edit.cursorRect(QTextCursor(rtl)).x(), edit.viewport()->width() / 2);
    EXPECT_LT(edit.cursorRect(QTextCursor(edit.document()->begin())).x(), edit.viewport()->width() / 2);
    expectLaidOutAsQtWould(edit);

    auto type = [&](qint64 at, const QString& text) {
        edit.selectRange(at, 0);
        // A key of a keyboard layout QTest has no name for.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
        QApplication::sendEvent(&edit, &press);
    };
    auto key = [&](qint64 at, Qt::Key k) {
        edit.selectRange(at, 0);
        QTest::keyClick(&edit, k);
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* change;  // what this user's change is reported as (null: none)
    };
    const Step steps[] = {
        {"a right-to-left letter typed first turns the line", [&] { type(0, QStringLiteral("ש")); },
         R"([{"insert":"ש"}])"},
        {"and back when it goes", [&] { key(1, Qt::Key_Backspace); }, R"([{"delete":1}])"},
        {"another client's letter before the digits",
         [&] { ASSERT_TRUE(edit.applyRemote(fromJson(R"([{"retain":13},{"insert":"עד "}])"))); }, nullptr},
        {"another client deletes a line's right-to-left start",
         [&] { ASSERT_TRUE(edit.applyRemote(fromJson(R"([{"retain":4},{"delete":5}])"))); }, nullptr},
        {"a right-to-left line split in two", [&] { key(9, Qt::Key_Return); }, R"([{"retain":9},{"insert":"\n"}])"},
        {"a right-to-left line joined onto a left-to-right one", [&] { key(8, Qt::Key_Backspace); },
         R"([{"retain":7},{"delete":1}])"},
        {"a heading made of a right-to-left line",
         [&] {
             edit.selectRange(10, 0);
             edit.formatLines(Json{{"header", 1}});
         },
         R"([{"retain":15},{"retain":1,"attributes":{"header":1}}])"},
        {"pasted lines",
         [&] {
             QGuiApplication::clipboard()->setText(QStringLiteral("x\nשלום "));
             edit.selectRange(16, 0);
             edit.paste();
         },
         R"([{"retain":16},{"insert":"x\nשלום "}])"},
        {"undone", [&] { edit.undo(); }, R"([{"retain":16},{"delete":7}])"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        rig.now += 5000;
        const size_t before = rig.changes.size();
        step.act();
        // The direction marks are the display's own: they are never reported or read back.
        if (step.change) {
            ASSERT_EQ(rig.changes.size(), before + 1);
            EXPECT_EQ(dump(rig.changes.back()), step.change);
        } else {
            EXPECT_EQ(rig.changes.size(), before);
        }
        rig.expectInStep();
        expectLaidOutAsQtWould(edit);
    }
    EXPECT_EQ(edit.document()->toPlainText(), QStringLiteral("abc\nabcע\nד 123 \nabc שלום"));
    EXPECT_EQ(edit.document()->findBlockByNumber(2).textDirection(), Qt::RightToLeft);
    EXPECT_EQ(edit.document()->findBlockByNumber(1).textDirection(), Qt::LeftToRight);
}

// A letter beyond the first 64k code points (two UTF-16 units) decides a
// line's direction as Qt reads it.
TEST(NoteTextEdit, ALetterOfTwoUnitsDecidesItsLinesDirection) {
    Delta doc;
    doc.insert(QString::fromUtf8("\xF0\x9E\xA4\x80\xF0\x9E\xA4\x81 abc\n"));  // Adlam, right to left
    doc.insert(QString::fromUtf8("\xF0\x9D\x90\x80 \xD7\xA9\n"));  // a mathematical A first, then Hebrew
    NoteTextEdit edit;
    edit.resize(420, 300);
    edit.show();
    edit.setContent(doc);
    EXPECT_EQ(edit.document()->findBlockByNumber(0).textDirection(), Qt::RightToLeft);
    EXPECT_EQ(edit.document()->findBlockByNumber(1).textDirection(), Qt::LeftToRight);
    expectLaidOutAsQtWould(edit);
}

TEST(NoteTextEdit, LinesInViewKeepTheirGlyphsAndStillDrawAsNew) {
    Delta doc;
    for (int i = 0; i < 200; ++i) {
        doc.insert(QStringLiteral("line %1 of a long note").arg(i));
        doc.insert(QStringLiteral("\n"), i % 9 == 0 ? Json{{"header", 2}} : Json());
    }
    NoteTextEdit edit;
    edit.resize(420, 300);
    edit.show();
    edit.setContent(doc);
    auto inView = [&](const QTextBlock& b) {
        const QRectF box = edit.document()->documentLayout()->blockBoundingRect(b).translated(
            0, -edit.verticalScrollBar()->value());
        return box.bottom() > 0 && box.top() < edit.viewport()->height();
    };
    auto expectOnlyLinesInViewKeepGlyphs = [&] {
        int kept = 0;
        for (QTextBlock b = edit.document()->begin(); b.isValid(); b = b.next()) {
            if (!b.layout()->cacheEnabled()) continue;
            ++kept;
            EXPECT_TRUE(inView(b)) << "line " << b.blockNumber() << " keeps its glyphs out of view";
        }
        EXPECT_GT(kept, 5);
    };
    edit.viewport()->grab();
    expectOnlyLinesInViewKeepGlyphs();
    // Lines that scroll out give theirs back, also after lines were added above them.
    edit.selectRange(0, 0);
    QTest::keyClick(&edit, Qt::Key_Return);
    edit.viewport()->grab();
    edit.verticalScrollBar()->setValue(edit.verticalScrollBar()->maximum() / 2);
    edit.viewport()->grab();
    expectOnlyLinesInViewKeepGlyphs();

    // Lines in view edited, restyled and changed by another client draw as a
    // fresh editor draws the same note.
    const int scroll = edit.verticalScrollBar()->value();
    const qint64 at = edit.document()->findBlock(int(edit.document()->documentLayout()->hitTest(
                                                      QPointF(10, scroll + 60), Qt::FuzzyHit)))
                          .position();
    edit.selectRange(at + 2, 0);
    QTest::keyClicks(&edit, "typed");
    edit.viewport()->grab();
    edit.selectRange(at, 4);
    edit.formatText(Json{{"bold", true}});
    edit.viewport()->grab();
    Delta remote;
    remote.retain(at + 30).insert(QStringLiteral("theirs\nnew line "));
    ASSERT_TRUE(edit.applyRemote(remote));
    edit.selectRange(0, 0);
    edit.clearFocus();
    const QImage drawn = edit.viewport()->grab().toImage();
    ASSERT_FALSE(drawn.isNull());

    NoteTextEdit fresh;
    fresh.resize(edit.size());
    fresh.show();
    fresh.setContent(edit.content());
    fresh.selectRange(0, 0);
    fresh.clearFocus();
    fresh.verticalScrollBar()->setValue(edit.verticalScrollBar()->value());
    EXPECT_TRUE(drawn == fresh.viewport()->grab().toImage());
}

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();

TEST(NoteTextEdit, ScrollingThroughANoteKeepsOnlyTheViewsGlyphs) {
    Delta doc;
    for (int i = 0; i < 1500; ++i)
        doc.insert(QStringLiteral("line %1 of a long note, with some more words in it to shape\n").arg(i));
    NoteTextEdit edit;
    edit.resize(420, 300);
    edit.show();
    edit.setContent(doc);
    edit.viewport()->grab();
    const size_t before = __sanitizer_get_current_allocated_bytes();
    QScrollBar& bar = *edit.verticalScrollBar();
    for (int v = 0; v <= bar.maximum(); v += bar.pageStep()) {
        bar.setValue(v);
        edit.viewport()->grab();
    }
    // Kept for every line passed, the glyphs would come to some 2.5 KB a line.
    const qint64 growth = qint64(__sanitizer_get_current_allocated_bytes()) - qint64(before);
    EXPECT_LT(growth, 1'000'000);
}
#endif

TEST(NoteHistory, EntriesMergeWithinASecondAndFollowRemoteOps) {
    notes::NoteHistory h;
    Delta doc = fromJson(R"([{"insert":"\n"}])");
    auto type = [&](const char* change, qint64 at) {
        const Delta c = fromJson(change);
        h.record(c, doc, at);
        doc = notes::compose(doc, c);
    };
    type(R"([{"insert":"a"}])", 0);
    type(R"([{"retain":1},{"insert":"b"}])", 500);    // merged with "a"
    type(R"([{"retain":2},{"insert":"c"}])", 2000);   // an entry of its own
    EXPECT_EQ(h.size(), 2u);
    const Delta remote = fromJson(R"([{"insert":"R"}])");
    doc = notes::compose(doc, remote);
    h.transform(remote);
    auto u = h.undo();
    ASSERT_TRUE(u);
    doc = notes::compose(doc, *u);
    EXPECT_EQ(dump(doc), R"([{"insert":"Rab\n"}])");
    u = h.undo();
    ASSERT_TRUE(u);
    doc = notes::compose(doc, *u);
    EXPECT_EQ(dump(doc), R"([{"insert":"R\n"}])");
    EXPECT_FALSE(h.undo());
    // A remote delete of all this user's text leaves nothing to undo.
    notes::NoteHistory g;
    g.record(fromJson(R"([{"insert":"xy"}])"), fromJson(R"([{"insert":"\n"}])"), 0);
    g.transform(fromJson(R"([{"delete":2}])"));
    EXPECT_FALSE(g.canUndo());
}

TEST(NoteTextEdit, ClickedLinksLeaveOnlyWhenTheyAreWebLinks) {
    struct Case {
        const char* link;
        bool opens;
    };
    const Case cases[] = {
        {"https://example.com/a", true},
        {"http://example.com", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"fenk://note/1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        QList<QUrl> opened;
        outside::setUrlOpener([&opened](const QUrl& u) {
            opened << u;
            return true;
        });
        NoteTextEdit edit;
        edit.resize(400, 200);
        edit.show();
        edit.setContent(Delta().insert("go ").insert("here", Json{{"link", c.link}}).insert("\n"));
        edit.setReadOnly(true);
        QTextCursor at(edit.document());
        at.setPosition(5);
        QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, edit.cursorRect(at).center());
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0);
        // While editing, a plain click only moves the caret.
        edit.setReadOnly(false);
        QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, edit.cursorRect(at).center());
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0);
        outside::setUrlOpener({});
    }
}
