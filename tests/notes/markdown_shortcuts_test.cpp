// Markdown-like shortcuts: which sequence a typed character completes, and
// the rewrite the editor makes of it (markers gone, format set, caret kept).
#include "im/notes/markdown_shortcuts.h"
#include "notes/delta/delta_json.h"
#include "ui/notes/editor/note_markdown.h"
#include "ui/notes/editor/note_text_edit.h"

#include <gtest/gtest.h>

#include <QTest>

using namespace fenk;
using fenk::notes::BlockShortcut;
using fenk::notes::InlineShortcut;
using fenk::notes::MdBlock;

// The line is given as it stands after the keystroke, so it already ends in the typed character.
// The number in the result is the marker's length: "123. " gives 5. Three digits or three hashes
// still match, four don't.
TEST(MarkdownShortcuts, BlockSequencesOnlyAtTheLineStart) {
    struct Case {
        const char* line;
        char typed;
        std::optional<BlockShortcut> want;
    } cases[] = {
        {"# ", ' ', BlockShortcut{MdBlock::h1, 2}},
        {"### ", ' ', BlockShortcut{MdBlock::h3, 4}},
        {"#### ", ' ', std::nullopt},
        {"- ", ' ', BlockShortcut{MdBlock::bullet, 2}},
        {"* ", ' ', BlockShortcut{MdBlock::bullet, 2}},
        {"123. ", ' ', BlockShortcut{MdBlock::ordered, 5}},
        {"1234. ", ' ', std::nullopt},
        {"[] ", ' ', BlockShortcut{MdBlock::todo, 3}},
        {"[ ] ", ' ', BlockShortcut{MdBlock::todo, 4}},
        {"> ", ' ', BlockShortcut{MdBlock::quote, 2}},
        {"text # ", ' ', std::nullopt},
        {"```", '`', BlockShortcut{MdBlock::code, 3}},
        {"---", '-', BlockShortcut{MdBlock::divider, 3}},
        {"a---", '-', std::nullopt},
        {"#", '#', std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(notes::matchBlockShortcut(QString::fromUtf8(c.line), QChar(c.typed)), c.want);
    }
}

// The numbers are the start, the end just past the closing marker, and the length of one marker.
// In "say **hi**" the sequence runs from 4 to 10 with markers of 2, which leaves "hi" at 6 to 8.
TEST(MarkdownShortcuts, InlineSequencesEndAtTheCaret) {
    struct Case {
        const char* line;
        char typed;
        std::optional<InlineShortcut> want;
    } cases[] = {
        {"say **hi**", '*', InlineShortcut{"bold", 4, 10, 2}},
        {"**two words**", '*', InlineShortcut{"bold", 0, 13, 2}},
        {"** hi**", '*', std::nullopt},
        {"**hi **", '*', std::nullopt},
        {"~~gone~~", '~', InlineShortcut{"strike", 0, 8, 2}},
        {"`code`", '`', InlineShortcut{"code", 0, 6, 1}},
        {"``code`", '`', std::nullopt},
        {"an *it*", '*', InlineShortcut{"italic", 3, 7, 1}},
        {"a*it*", '*', std::nullopt},
        {"**it*", '*', std::nullopt},
        {"**hi** x", 'x', std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(notes::matchInlineShortcut(QString::fromUtf8(c.line), QChar(c.typed)), c.want);
    }
}

// The caret is counted in the rewritten text, where a divider takes one position. In "a **b**c"
// the last letter comes after the rewrite and must not inherit the bold, and the caret ends at 4,
// behind "a bc".
TEST(MarkdownShortcuts, TypingRewritesTheLine) {
    struct Case {
        const char* doc;
        qint64 at;
        const char* typed;
        const char* want;
        qint64 caret;
    } cases[] = {
        {"\n", 0, "# ", R"([{"insert":"\n","attributes":{"header":1}}])", 0},
        {"x\n", 1, "\n- ", R"([{"insert":"x\n"},{"insert":"\n","attributes":{"list":"bullet"}}])", 2},
        {"\n", 0, "---", R"([{"insert":{"divider":true}},{"insert":"\n"}])", 1},
        {"\n", 0, "a **b**c", R"([{"insert":"a "},{"insert":"b","attributes":{"bold":true}},{"insert":"c\n"}])", 4},
        {"\n", 0, "```# ", R"([{"insert":"# "},{"insert":"\n","attributes":{"code-block":true}}])", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ui::notes::NoteTextEdit edit;
        new ui::notes::NoteMarkdown(&edit);
        edit.setContent(notes::Delta().insert(QString::fromUtf8(c.doc)));
        edit.selectRange(c.at, 0);
        // Characters go in one at a time with the events handled in between, because each rewrite
        // changes the line that the next character lands in. In the last case the code block must
        // exist before "# " arrives, or the line would turn into a heading.
        for (const QChar ch : QString::fromUtf8(c.typed)) {
            if (ch == QLatin1Char('\n')) QTest::keyClick(&edit, Qt::Key_Return);
            else QTest::keyClicks(&edit, QString(ch));
            QCoreApplication::processEvents();  // the rewrite runs right after the keystroke
        }
        EXPECT_EQ(notes::deltaToJson(edit.content()).dump(), c.want);
        EXPECT_EQ(edit.textCursor().position(), c.caret);
    }
}
