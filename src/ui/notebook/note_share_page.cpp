/*
 * Shows a shared snapshot of a note and lets the user save a copy of it. The constructor builds
 * the widgets with the content hidden and starts load(), which fetches the share and swaps the
 * message label for the content. The title, stored text and thumbnail are kept as they came,
 * because saveMine() creates the new note from them and not from what is on screen. loaded_ and
 * busy_ keep a copy from being made too early or twice at once.
 */
#include "ui/notebook/note_share_page.h"

#include "im/session/im.h"
#include "notes/book/note_requests.h"
#include "notes/delta/note_document.h"
#include "notes/live/live_requests.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/notebook/notebook_env.h"
#include "ui/notes/editor/note_text_edit.h"
#include "ui/widgets/common.h"
#include "util/detach.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace fenk::ui::notebook {

using i18n::t;

NoteSharePage::NoteSharePage(QString shareID, QWidget* parent)
    : Page(t("notes.shared.title"), "bg", parent), shareID_(std::move(shareID)) {
    setObjectName(QStringLiteral("note-share-page"));
    save_ = new QPushButton(t("notes.shared.saveMine"));
    save_->setObjectName(QStringLiteral("note-share-save"));
    save_->setFlat(true);
    // Stays hidden until load() has something to save.
    save_->hide();
    addBarAction(save_);
    connect(save_, &QPushButton::clicked, this, [this] { fenk::detach(saveMine(), "note copy"); });
    auto* col = bodyLayout();
    col->setContentsMargins(16, 12, 16, 0);
    titleLabel_ = new QLabel;
    titleLabel_->setWordWrap(true);
    QFont f = titleLabel_->font();
    f.setPixelSize(22);
    f.setBold(true);
    titleLabel_->setFont(f);
    hint_ = new QLabel(t("notes.shared.snapshot"));
    hint_->setStyleSheet(QStringLiteral("color: palette(mid); font-size: 13px;"));
    error_ = new QLabel;
    error_->setObjectName(QStringLiteral("note-share-error"));
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    view_ = new notes::NoteTextEdit;
    view_->setReadOnly(true);
    col->addWidget(titleLabel_);
    col->addWidget(hint_);
    // The message and the text view both stretch, but only one is visible at a time, so whichever
    // it is gets the free room.
    col->addWidget(error_, 1);
    col->addWidget(view_, 1);
    titleLabel_->hide();
    hint_->hide();
    view_->hide();
    // The message label doubles as the sign of loading, so errorText() returns these dots until
    // the load ends.
    error_->setText(QStringLiteral("…"));
    fenk::detach(load(), "note share");
}

QString NoteSharePage::errorText() const { return loaded_ ? QString() : error_->text(); }

QCoro::Task<> NoteSharePage::load() {
    Alive alive(this);
    try {
        auto loading = fenk::notes::book_requests::noteShare(notebookBiz(), shareID_);
        const fenk::notes::NoteShare share = co_await std::move(loading);
        if (!alive) co_return;
        title_ = share.title;
        delta_ = share.delta;
        thumb_ = share.thumb;
        titleLabel_->setText(title_.isEmpty() ? t("notes.untitled") : title_);
        // A parsing error thrown here lands in the catch below like a failed request, with loaded_
        // still false and the content still hidden.
        view_->setContent(fenk::notes::documentFromStoredText(delta_));
        loaded_ = true;
        error_->hide();
        titleLabel_->show();
        hint_->show();
        view_->show();
        save_->show();
    } catch (const std::exception& e) {
        if (!alive) co_return;
        // The label is still visible at this point, so the error simply takes the place of the
        // dots.
        error_->setText(common::errText(e));
    }
    // Sent after success and failure alike; loaded() tells them apart.
    emit stateChanged();
}

QCoro::Task<> NoteSharePage::saveMine() {
    // Nothing is copied before the share is there, and a second call during a save does nothing.
    if (!loaded_ || busy_) co_return;
    Alive alive(this);
    busy_ = true;
    save_->setEnabled(false);
    try {
        // The plain text is derived from the same stored text that is sent along, so the two
        // match. The title goes as stored: an empty one stays empty, though the page shows a
        // substitute.
        const QString text = fenk::notes::documentPlainText(fenk::notes::documentFromStoredText(delta_));
        auto creating = fenk::notes::live_requests::createNote(notebookBiz(), title_, {}, delta_, text, thumb_, std::nullopt);
        co_await std::move(creating);
        if (alive) common::toast(this, t("notes.shared.savedMine"));
    } catch (const std::exception& e) {
        if (alive) common::toast(this, common::errText(e));
    }
    if (!alive) co_return;
    // Reached after an error too, so the user can try again.
    busy_ = false;
    save_->setEnabled(true);
    emit stateChanged();
}

}  // namespace fenk::ui::notebook

#include "moc_note_share_page.cpp"
