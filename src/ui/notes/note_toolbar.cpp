#include "ui/notes/note_toolbar.h"

#include "services/i18n.h"
#include "ui/notes/editor/note_text_edit.h"
#include "util/json_safe.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace fenk::ui::notes {

NoteToolbar::NoteToolbar(NoteTextEdit* editor, QWidget* parent) : QWidget(parent), editor_(editor) {
    setFixedHeight(46);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(2);
    add("undo", QStringLiteral("↶"), "notes.tb.undo", {}, {}, false);
    add("redo", QStringLiteral("↷"), "notes.tb.redo", {}, {}, false);
    for (int level = 1; level <= 3; ++level)
        add(QStringLiteral("h%1").arg(level), QStringLiteral("H%1").arg(level), "notes.tb.h", "header", level, true);
    add("bold", QStringLiteral("B"), "notes.tb.bold", "bold", true, false);
    add("italic", QStringLiteral("I"), "notes.tb.italic", "italic", true, false);
    add("underline", QStringLiteral("U"), "notes.tb.underline", "underline", true, false);
    add("strike", QStringLiteral("S"), "notes.tb.strike", "strike", true, false);
    add("ol", QStringLiteral("1."), "notes.tb.ol", "list", "ordered", true);
    add("ul", QStringLiteral("•"), "notes.tb.ul", "list", "bullet", true);
    add("todo", QStringLiteral("☑"), "notes.tb.todo", "list", "unchecked", true);
    add("quote", QStringLiteral("❝"), "notes.tb.quote", "blockquote", true, true);
    add("codeBlock", QStringLiteral("{ }"), "notes.tb.codeBlock", "code-block", true, true);
    add("code", QStringLiteral("</>"), "notes.tb.code", "code", true, false);
    add("divider", QStringLiteral("―"), "notes.tb.divider", {}, {}, false);
    add("picture", QStringLiteral("🖼"), "notes.tb.picture", {}, {}, false);
    row->addStretch(1);
    connect(editor_, &NoteTextEdit::cursorPositionChanged, this, &NoteToolbar::refresh);
    connect(editor_, &NoteTextEdit::historyChanged, this, &NoteToolbar::refresh);
    refresh();
}

void NoteToolbar::add(const QString& id, const QString& text, const QString& tipKey, std::string key, Json value,
                      bool line) {
    auto* b = new QToolButton(this);
    b->setObjectName("tb-" + id);
    b->setText(text);
    b->setToolTip(i18n::t(tipKey) + (id.startsWith('h') && id.size() == 2 ? id.mid(1) : QString()));
    b->setAutoRaise(true);
    b->setCheckable(!key.empty());
    b->setMinimumSize(34, 34);
    QFont f = b->font();
    f.setBold(id == "bold" || id.startsWith('h'));
    f.setItalic(id == "italic");
    f.setUnderline(id == "underline");
    f.setStrikeOut(id == "strike");
    b->setFont(f);
    layout()->addWidget(b);
    connect(b, &QToolButton::clicked, this, [this, id] { press(id); });
    buttons_.push_back({id, b, std::move(key), std::move(value), line});
}

void NoteToolbar::press(const QString& id) {
    if (id == "undo") editor_->undo();
    else if (id == "redo") editor_->redo();
    else if (id == "divider") editor_->insertEmbed(Json{{"divider", true}});
    else if (id == "picture" && onPicture) onPicture();
    for (const Button& b : buttons_) {
        if (b.id != id || b.key.empty()) continue;
        const Json style = editor_->selectionStyle();
        const Json& current = jsafe::member(style, b.key);
        bool on = current == b.value;
        if (id == "todo") on = current == "unchecked" || current == "checked";
        const Json attrs{{b.key, on ? Json() : b.value}};
        if (b.line) editor_->formatLines(attrs);
        else editor_->formatText(attrs);
    }
    editor_->setFocus();
    refresh();
}

void NoteToolbar::refresh() {
    const Json style = editor_->selectionStyle();
    for (const Button& b : buttons_) {
        if (b.id == "undo") b.button->setEnabled(editor_->canUndo());
        else if (b.id == "redo") b.button->setEnabled(editor_->canRedo());
        if (b.key.empty()) continue;
        const Json& current = jsafe::member(style, b.key);
        b.button->setChecked(b.id == "todo" ? (current == "unchecked" || current == "checked") : current == b.value);
    }
}

}  // namespace fenk::ui::notes
