/*
 * Turns a just-typed Markdown marker into a format. onChange() lets through only single typed
 * characters and defers the work to apply(), which checks the document again, matches the text up
 * to the caret and sends the rewrite as one Delta through the editor. busy_ is set during the
 * rewrite so that its own change signals are ignored.
 */
#include "ui/notes/editor/note_markdown.h"

#include "im/notes/markdown_shortcuts.h"
#include "ui/notes/editor/note_text_doc.h"
#include "ui/notes/editor/note_text_edit.h"
#include "util/json_safe.h"

#include <QTextBlock>
#include <QTimer>

namespace fenk::ui::notes {

namespace {

using fenk::notes::MdBlock;

// These attributes belong on the line's separator, as apply() places them. A divider has none,
// because it becomes an embed.
Json lineAttrsOf(MdBlock block) {
    switch (block) {
    case MdBlock::h1: return Json{{"header", 1}};
    case MdBlock::h2: return Json{{"header", 2}};
    case MdBlock::h3: return Json{{"header", 3}};
    case MdBlock::bullet: return Json{{"list", "bullet"}};
    case MdBlock::ordered: return Json{{"list", "ordered"}};
    case MdBlock::todo: return Json{{"list", "unchecked"}};
    case MdBlock::quote: return Json{{"blockquote", true}};
    case MdBlock::code: return Json{{"code-block", true}};
    case MdBlock::divider: break;
    }
    return {};
}

}  // namespace

NoteMarkdown::NoteMarkdown(NoteTextEdit* editor) : QObject(editor), editor_(editor) {
    connect(editor, &NoteTextEdit::localChange, this, &NoteMarkdown::onChange);
}

// Accepts two shapes: one inserted character at the start, or a plain retain followed by one.
// Retain 5 plus an inserted space gives p = 6, just after the character. Typing over a selection
// also deletes, so it is left alone.
void NoteMarkdown::onChange(const fenk::notes::Delta& change, bool typed) {
    if (busy_ || !typed) return;
    const auto& ops = change.ops();
    qint64 at = 0;
    size_t i = 0;
    if (ops.size() == 2 && ops[0].isRetain() && ops[0].attributes.is_null()) {
        at = ops[0].count;
        i = 1;
    } else if (ops.size() != 1) {
        return;
    }
    const auto& ins = ops[i];
    if (!ins.isInsert() || ins.isEmbed() || ins.text.size() != 1) return;
    const qint64 p = at + 1;
    const QChar c = ins.text.at(0);
    // Waits until the editor has finished handling this change. If this object is destroyed first,
    // the call is dropped.
    QTimer::singleShot(0, this, [this, p, c] { apply(p, c); });
}

void NoteMarkdown::apply(qint64 p, QChar c) {
    if (!editor_ || editor_->isReadOnly()) return;
    NoteTextEdit& edit = *editor_;
    if (p <= 0 || p >= edit.documentLength()) return;
    const QTextBlock block = edit.document()->findBlock(int(p - 1));
    if (!block.isValid()) return;
    const Json line = attrsOf(block.blockFormat());
    if (jsafe::flag(line, "code-block")) return;
    const qint64 s = block.position();
    const qint64 o = p - 1 - s;
    const QString text = block.text().left(int(o + 1));
    // The document may have changed since the keystroke; if the character is no longer there,
    // nothing is rewritten.
    if (!text.endsWith(c)) return;
    busy_ = true;
    if (const auto shortcut = fenk::notes::matchBlockShortcut(text, c)) {
        fenk::notes::Delta change;
        change.retain(s);
        change.remove(shortcut->length);
        if (shortcut->block == MdBlock::divider) {
            change.insertEmbed(Json{{"divider", true}});
            edit.applyLocal(change);
            edit.selectRange(s + 1, 0);
        } else {
            // Counts refer to the text before the change. For "# Title" at s = 10 the separator is
            // at 17, so after removing 2 the retain is 17 - 10 - 2 = 5, and the next position
            // takes the header.
            const qint64 sep = block.position() + block.length() - 1;
            change.retain(sep - s - shortcut->length);
            change.retain(1, lineAttrsOf(shortcut->block));
            edit.applyLocal(change);
            edit.selectRange(s, 0);
        }
    } else if (const auto in = fenk::notes::matchInlineShortcut(text, c)) {
        const int m = in->marker;
        // For "**bold**" from 0 to 8 with a marker of 2, this is 8 - 0 - 4 = 4, and the caret ends
        // at 4, right after the word.
        const qint64 inner = in->end - in->start - 2 * m;
        fenk::notes::Delta change;
        change.retain(s + in->start);
        change.remove(m);
        change.retain(inner, Json{{in->kind.toStdString(), true}});
        change.remove(m);
        edit.applyLocal(change);
        edit.selectRange(s + in->start + inner, 0);
        // What is typed next is plain again.
        edit.formatText(Json{{in->kind.toStdString(), nullptr}});
    }
    busy_ = false;
}

}  // namespace fenk::ui::notes

#include "moc_note_markdown.cpp"
