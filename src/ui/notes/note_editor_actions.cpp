// The editor page's actions beyond loading and syncing: opening pictures and
// tables, the tags row, and where the comments open (beside the editor on a
// wide window, in a bottom sheet on a narrow one).
#include "ui/notes/note_editor_page.h"

#include "media/media_rules.h"
#include "notes/book/note_records.h"
#include "notes/comments/note_comments_model.h"
#include "notes/delta/delta_algebra.h"
#include "notes/delta/note_document.h"
#include "notes/live/note_live.h"
#include "services/i18n.h"
#include "ui/kit/modal.h"
#include "ui/kit/overlay.h"
#include "ui/media/media_viewers.h"
#include "ui/notes/comments/note_comments_panel.h"
#include "ui/notes/editor/note_table_dialog.h"
#include "ui/notes/editor/note_text_edit.h"
#include "ui/notes/tags/note_tags.h"
#include "ui/widgets/common.h"
#include "util/detach.h"
#include "util/json_safe.h"

#include <QLayout>
#include <QTextCursor>

namespace fenk::ui::notes {

namespace {

constexpr int kWideWidth = 900;

}  // namespace

// An open sheet wins over the side panel, which may still exist, hidden, from when the window was
// wide.
NoteCommentsPanel* NoteEditorPage::commentsPanel() const { return sheet_ ? sheet_.data() : panel_; }
NoteCommentsPanel* NoteEditorPage::commentsSheet() const { return sheet_.data(); }

bool NoteEditorPage::wide() const {
    const QWidget* w = window();
    return (w ? w->width() : width()) >= kWideWidth;
}

void NoteEditorPage::openEmbed(qint64 position, const Json& embed) {
    if (embed.contains("image")) {
        // Only our own host's pictures are shown at all; others stay a mark.
        const auto url = fenk::media::safeMediaUrl(QString::fromStdString(jsafe::text(embed, "image")));
        if (url) media_pages::openImage(this, std::nullopt, *url);
        return;
    }
    if (embed.contains("table") && editable()) fenk::detach(editTable(position, embed), "note table");
}

// Lets the user edit a table in a dialog and swaps the embed as one local change. The note can
// change while the dialog is open, so page, rights, content generation and the embed at the
// followed position are checked again before the answer is used; if one of them fails, the answer
// is dropped.
QCoro::Task<> NoteEditorPage::editTable(qint64 position, Json embed) {
    QPointer<NoteEditorPage> self(this);
    const TableRows rows = fenk::notes::tableRows(jsafe::member(embed, "table"));
    if (!tableEditable(rows)) {
        common::toast(this, i18n::t("notes.table.tooBig"));
        co_return;
    }
    // Follows the table while others edit around it during the dialog.
    QTextCursor follow(editor_->document());
    follow.setPosition(int(position));
    const int generation = editor_->contentGeneration();
    auto asking = editNoteTable(this, rows);
    const std::optional<TableRows> answer = co_await std::move(asking);
    if (!self || !answer || !editable()) co_return;
    const qint64 at = follow.position();
    if (editor_->contentGeneration() != generation || !editor_->embedAt(at).contains("table")) co_return;
    Json attributes;
    // The old embed's attributes are carried over, as the change deletes it and inserts a new one.
    // An empty answer deletes the table without a replacement.
    const Delta old = fenk::notes::slice(editor_->content(), at, at + 1);
    if (!old.empty()) attributes = old.ops().front().attributes;
    Delta change;
    change.retain(at).remove(1);
    if (!answer->isEmpty()) change.insertEmbed(tableEmbed(*answer), attributes);
    editor_->applyLocal(change);
    if (answer->isEmpty()) editor_->selectRange(at, 0);
}

bool NoteEditorPage::tagsChangeable() const { return canEdit() && !gone(); }

// The right to change tags is tested before and after the dialog, since the role or the live
// session may change while it is open.
QCoro::Task<> NoteEditorPage::addTag() {
    if (!tagsChangeable()) co_return;
    if (tags_.size() >= kMaxNoteTags) {
        common::toast(this, i18n::t("noteShare.tagTooMany", {{"n", QString::number(kMaxNoteTags)}}));
        co_return;
    }
    QPointer<NoteEditorPage> self(this);
    auto asking = askNoteTag(this, env_.biz, tags_);
    const std::optional<QString> tag = co_await std::move(asking);
    if (!self || !tag || !tagsChangeable()) co_return;
    const QStringList next = fenk::notes::cleanNoteTags(tags_ + QStringList{*tag});
    // An unchanged count means the new tag did not survive cleaning, so nothing is saved.
    if (next.size() != tags_.size()) setTags(next);
}

void NoteEditorPage::removeTag(const QString& tag) {
    if (!tagsChangeable()) return;
    QStringList next = tags_;
    next.removeAll(tag);
    setTags(next);
}

// A note without an id gets its tags through create(), which does nothing if a create is already
// running and compares the tags once that one returns. A note with an id gets a delayed save. The
// journal is written first in both cases, so the tags are kept there if sending fails.
void NoteEditorPage::setTags(QStringList tags) {
    tags_ = std::move(tags);
    tagsDirty_ = true;
    refresh();
    if (noteId_.isEmpty()) {
        journalNewNote();
        fenk::detach(create(), "note create");
    } else {
        journalMeta();
        metaSoon();
    }
}

CommentsPanelArgs NoteEditorPage::panelArgs(bool inSheet) {
    CommentsPanelArgs args;
    args.model = comments_;
    args.me = env_.me;
    args.isOwner = role_ == QLatin1String("owner");
    args.nameOf = env_.nameOf;
    args.people = [this] { return people(); };
    args.jump = [this, inSheet](const fenk::notes::NoteComment& c) {
        // In a sheet the text is covered: the sheet goes first.
        if (inSheet && sheet_) ui::closeModal(sheet_, {});
        editor_->selectRange(c.index, c.length);
        editor_->setFocus();
    };
    args.close = [this, inSheet] {
        if (inSheet) {
            if (sheet_) ui::closeModal(sheet_, {});
            return;
        }
        // The side panel is hidden but kept. Without clearing this flag, the next resize of a wide
        // window would show it again.
        commentsOpen_ = false;
        panel_->hide();
    };
    return args;
}

// Opens the comments, with a draft for the selected text if asked. An empty selection raises a
// toast but the comments still open, without a draft. A narrow window without an overlay falls
// through to the side panel, because a sheet needs the overlay.
void NoteEditorPage::openComments(bool onSelection) {
    if (!comments_) return;
    std::optional<CommentDraft> draft;
    if (onSelection) {
        const auto sel = editor_->selectionRange();
        if (!sel || sel->length <= 0) {
            common::toast(this, i18n::t("noteCollab.selectFirst"));
        } else {
            QString quote = editor_->textCursor().selectedText().simplified();
            // The quote is cut by code points, not UTF-16 units, so the limit of 50 can't split a
            // surrogate pair such as an emoji.
            const auto points = quote.toUcs4();
            if (points.size() > 50) quote = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), 50);
            draft = CommentDraft{sel->index, sel->length, quote};
        }
    }
    if (!wide() && ui::Overlay::of(this)) {
        if (sheet_) {
            if (draft) sheet_->setDraft(draft);
            return;
        }
        fenk::detach(showSheet(draft), "note comments sheet");
        return;
    }
    if (!panel_) {
        panel_ = new NoteCommentsPanel(panelArgs(false), column_->parentWidget());
        panel_->setObjectName("comments-side");
        panel_->setFixedWidth(340);
        column_->parentWidget()->layout()->addWidget(panel_);
    }
    commentsOpen_ = true;
    panel_->show();
    if (draft) panel_->setDraft(draft);
}

QCoro::Task<> NoteEditorPage::showSheet(std::optional<CommentDraft> draft) {
    QPointer<NoteEditorPage> self(this);
    auto* panel = new NoteCommentsPanel(panelArgs(true));
    panel->setObjectName("comments-sheet");
    // Taller than a plain sheet: three quarters of the window.
    const QWidget* overlay = ui::Overlay::of(this);
    // An overlay 800 high gives 600 - 38 = 562; one of 370 or less ends up at the floor of 240.
    panel->setFixedHeight(std::max(240, overlay->height() * 3 / 4 - 38));
    if (draft) panel->setDraft(draft);
    // Set before the first suspension, so commentsPanel() finds the sheet as soon as
    // openComments() returns, and the jump and close callbacks can close it.
    sheet_ = panel;
    auto showing = ui::showSheet<bool>(this, panel, {.maxWidth = 0});
    co_await std::move(showing);
    if (!self) co_return;
    focusComment_.clear();
}

void NoteEditorPage::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    // The side panel belongs to a wide window only.
    if (panel_) panel_->setVisible(commentsOpen_ && wide());
}

}  // namespace fenk::ui::notes
