/*
 * Shows one filterable list of notes and runs the actions on them as coroutines against the back
 * end. A change of filter (folder_, trash_, query_, tag_) is stored first; load() then fetches
 * with it and keeps the rows in notes_, and refreshChrome() hands them to the tiles and sets what
 * is visible. Loads may overlap, so generation_ marks the newest and older answers are dropped.
 * Coroutines that touch the view after a wait check Alive first, as the widget may be gone by
 * then. Deleting or restoring a note removes its row locally, while a move or a closed editor
 * reloads.
 */
#include "ui/notebook/notes_list_view.h"

#include "im/moments/moments_store.h"
#include "im/session/im.h"
#include "notes/book/note_requests.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/notebook/notebook_env.h"
#include "ui/kit/menu.h"
#include "ui/kit/modal.h"
#include "ui/kit/navigator.h"
#include "ui/notebook/note_share_flow.h"
#include "ui/notebook/note_tiles.h"
#include "ui/notes/note_editor_page.h"
#include "ui/widgets/common.h"
#include "util/detach.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace fenk::ui::notebook {

using fenk::notes::NoteSummary;
using i18n::t;
namespace book = fenk::notes::book_requests;

namespace {

QPushButton* chip(const QString& text, const QString& name, bool selected) {
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    b->setCheckable(true);
    b->setChecked(selected);
    b->setCursor(Qt::PointingHandCursor);
    // The theme's chip (filled, accent when checked), not its filled accent button.
    b->setProperty("variant", "chip");
    // In a dialog, Enter presses an auto-default button; a filter chip must not react to that.
    b->setAutoDefault(false);
    return b;
}

// Empties a chip row before it is rebuilt. takeAt() hands over the item, so it is deleted here; a
// stretch has no widget. The widgets go through deleteLater() because a rebuild is often started
// by a click on one of these chips, whose signal handler and captured values are still in use.
void clearLayout(QHBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
}

// Builds a sideways scrolling strip and returns the outer area, while the inner layout comes back
// through the reference for the caller to fill. The area is resizable, so the inner widget follows
// its size hint as chips are added or removed.
QWidget* scrollRow(QHBoxLayout*& layout, int height) {
    auto* inner = new QWidget;
    layout = new QHBoxLayout(inner);
    layout->setContentsMargins(12, 4, 12, 4);
    layout->setSpacing(8);
    auto* area = new QScrollArea;
    area->setWidget(inner);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setFixedHeight(height);
    // The page's own surface shows through in either theme.
    area->viewport()->setAutoFillBackground(false);
    // This has to come after setWidget(), which turns the inner widget's background filling on.
    inner->setAutoFillBackground(false);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    return area;
}

QString meID() { return notebookMe(); }

}  // namespace

// Builds all the parts once and later only shows, hides or refills them. Chip row and new button
// exist just for the user's own notes, so chipRow_, chips_ and newButton_ stay null in a shared
// list and must be tested before use. Nothing is fetched here; that waits for the first
// showEvent().
NotesListView::NotesListView(bool shared, QWidget* parent) : QWidget(parent), shared_(shared) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    if (!shared_) {
        chipRow_ = scrollRow(chips_, 48);
        col->addWidget(chipRow_);
    }
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("note-search"));
    search_->setPlaceholderText(t("notes.searchPh"));
    search_->setClearButtonEnabled(true);
    auto* searchBox = new QWidget;
    auto* sl = new QHBoxLayout(searchBox);
    sl->setContentsMargins(12, 4, 12, 4);
    sl->addWidget(search_);
    col->addWidget(searchBox);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        query_ = text;
        // Each edit restarts the delay, so a burst of typing ends in one load with the last text.
        // query_ is already set above, so a load started meanwhile for another reason uses the new
        // text too.
        searchTimer_.cancel();
        searchTimer_ = Clock::I().singleShot(300, this, [this] { fenk::detach(load(), "notes search"); });
    });
    tagRow_ = scrollRow(tagChips_, 40);
    col->addWidget(tagRow_);
    trashBar_ = new QWidget;
    auto* tl = new QHBoxLayout(trashBar_);
    tl->setContentsMargins(16, 4, 12, 4);
    auto* hint = new QLabel(t("notes.trashHint"));
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: palette(mid); font-size: 12px;"));
    emptyTrash_ = new QPushButton(t("notes.emptyTrash"));
    emptyTrash_->setObjectName(QStringLiteral("note-empty-trash"));
    emptyTrash_->setFlat(true);
    emptyTrash_->setStyleSheet(QStringLiteral("color: #e5484d;"));
    connect(emptyTrash_, &QPushButton::clicked, this, [this] { fenk::detach(emptyTrash(), "empty trash"); });
    tl->addWidget(hint, 1);
    tl->addWidget(emptyTrash_);
    col->addWidget(trashBar_);
    tiles_ = new NoteTiles(shared_);
    tiles_->me = meID();
    tiles_->nameOf = [](const QString& id) { return moments::Moments::I().nameOf(id); };
    // Rows can be painted before the names of their people are known; a tick repaints them, and
    // nameOf is asked again then.
    moments::Moments::I().peopleTick.watch(tiles_, [t = tiles_](int) { t->namesChanged(); });
    col->addWidget(tiles_, 1);
    connect(tiles_, &PaintedList::activated, this, [this](int row) { fenk::detach(openNote(row), "open note"); });
    connect(tiles_, &PaintedList::menuRequested, this,
            [this](int row, QPoint global) { fenk::detach(noteMenu(row, global), "note menu"); });
    if (!shared_) {
        // The button gets the view as its parent and no place in the layout, so it floats over the
        // tiles; resizeEvent() positions it.
        newButton_ = new QPushButton(t("notes.new"), this);
        newButton_->setObjectName(QStringLiteral("note-new"));
        newButton_->setCursor(Qt::PointingHandCursor);
        // The theme's own button: its accent in either theme (the palette's highlight is a fixed blue).
        newButton_->setProperty("variant", "fab");
        newButton_->adjustSize();
        connect(newButton_, &QPushButton::clicked, this, [this] { fenk::detach(newNote(), "new note"); });
    }
    // Comes last because it uses the tag row, trash bar and tiles built above. loading_ starts as
    // true, so the list first shows the "…" text instead of claiming to be empty.
    refreshChrome();
}

void NotesListView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Data is fetched on the first show only, so a list in a tab not yet opened costs no requests,
    // and switching back keeps its rows and filters.
    if (started_) return;
    started_ = true;
    if (!shared_) {
        fenk::detach(loadFolders(), "note folders");
        fenk::detach(loadTags(), "note tags");
    }
    fenk::detach(load(), "notes");
}

void NotesListView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (newButton_) {
        newButton_->adjustSize();
        // Keeps the button 20 pixels from the right and bottom edges: in a view of 400 by 600, a
        // button of 56 by 40 goes to x 324, y 540.
        newButton_->move(width() - newButton_->width() - 20, height() - newButton_->height() - 20);
        newButton_->raise();
    }
}

// Brings everything that depends on the state in line with it and passes the rows to the tiles.
// Call it after any change to notes_, tags_, trash_ or loading_, since the tiles are given their
// list here and nowhere else.
void NotesListView::refreshChrome() {
    tagRow_->setVisible(!trash_ && !tags_.isEmpty());
    trashBar_->setVisible(trash_);
    emptyTrash_->setEnabled(!notes_.isEmpty());
    if (newButton_) newButton_->setVisible(!trash_);
    QString empty, hint;
    // A query of blanks alone does not count as a filter. The chosen folder does not count either,
    // so an empty folder shows the plain empty text with its hint, not the "not found" one.
    const bool filtered = !query_.trimmed().isEmpty() || !tag_.isEmpty();
    if (trash_) empty = t("notes.trashEmpty");
    else if (filtered) empty = t("notes.notFound");
    else if (shared_) empty = t("noteShare.sharedEmpty");
    else empty = t("notes.empty");
    if (!shared_ && !trash_ && !filtered) hint = t("notes.emptyHint");
    // While loading, "…" appears only if there are no rows; a reload over existing rows keeps them
    // on screen.
    tiles_->setNotes(notes_, trash_, loading_ && notes_.isEmpty() ? QStringLiteral("…") : empty,
                     loading_ && notes_.isEmpty() ? QString() : hint);
}

// Rebuilds the folder chips from folders_ and the current choice. A click toggles a checkable
// button by itself, so rebuilding is also what restores the right checked state, for example when
// the chosen chip is clicked again.
void NotesListView::rebuildChips() {
    if (!chips_) return;
    clearLayout(chips_);
    // The folder has three states: no value for all notes, an empty string for unfiled ones, and
    // an id for one folder. Trash passes no value, so leaving it through the first chip shows all
    // notes.
    auto add = [this](QPushButton* b, std::optional<QString> folder, bool trash) {
        connect(b, &QPushButton::clicked, this, [this, folder, trash] { go(folder, trash); });
        chips_->addWidget(b);
    };
    add(chip(t("favorites.kindAll"), QStringLiteral("note-group-all"), !trash_ && !folder_), std::nullopt, false);
    for (const auto& f : folders_) {
        // Comparing an optional without a value to an id gives false, so no folder chip is checked
        // while all notes are shown.
        auto* b = chip(f.name, QStringLiteral("note-group-") + f.id, !trash_ && folder_ == f.id);
        b->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(b, &QWidget::customContextMenuRequested, this,
                [this, f](QPoint) { fenk::detach(manageFolder(f.id, f.name), "folder menu"); });
        add(b, f.id, false);
    }
    add(chip(t("notes.unfiled"), QStringLiteral("note-group-unfiled"), !trash_ && folder_ && folder_->isEmpty()),
        QString(), false);
    add(chip(t("notes.trash"), QStringLiteral("note-group-trash"), trash_), std::nullopt, true);
    auto* plus = new QPushButton(QStringLiteral("+"));
    plus->setObjectName(QStringLiteral("note-group-add"));
    plus->setToolTip(t("noteShare.newGroup"));
    plus->setProperty("variant", "chip");
    plus->setCursor(Qt::PointingHandCursor);
    connect(plus, &QPushButton::clicked, this, [this] { fenk::detach(newFolder(), "new folder"); });
    chips_->addWidget(plus);
    chips_->addStretch(1);
}

void NotesListView::rebuildTags() {
    clearLayout(tagChips_);
    for (const QString& tag : tags_) {
        auto* b = chip(QLatin1Char('#') + tag, QStringLiteral("note-tagfilter-") + tag, tag == tag_);
        connect(b, &QPushButton::clicked, this, [this, tag] { pickTag(tag); });
        tagChips_->addWidget(b);
    }
    tagChips_->addStretch(1);
    // The tag row is hidden when there are no tags, so its visibility must be worked out again
    // after each rebuild.
    refreshChrome();
}

// Switches folder or trash and reloads. tag_ and query_ are kept: load() leaves the tag out in the
// trash, and it applies again on return.
void NotesListView::go(std::optional<QString> folder, bool trash) {
    folder_ = std::move(folder);
    trash_ = trash;
    rebuildChips();
    fenk::detach(load(), "notes");
}

void NotesListView::pickTag(const QString& tag) {
    // A second click on the chosen tag clears it: with "work" set, picking "work" gives an empty
    // tag_, picking "home" gives "home".
    tag_ = tag == tag_ ? QString() : tag;
    rebuildTags();
    fenk::detach(load(), "notes");
}

// Fetches the list for the current filters and shows it. The part before the first wait runs at
// once in the caller, so the loading state is set when the call returns. Errors end here as a
// toast and are not thrown on, so callers can await or detach it freely.
QCoro::Task<> NotesListView::load() {
    Alive alive(this);
    // Numbers this load. If load 5 starts while load 4 waits, the answer of 4 no longer matches
    // generation_ and is dropped, so a slow old search cannot overwrite a newer one.
    const int generation = ++generation_;
    loading_ = true;
    refreshChrome();
    try {
        QList<NoteSummary> list;
        if (shared_) {
            auto loading = book::sharedNotes(notebookBiz(), query_, tag_);
            list = co_await std::move(loading);
        } else {
            // The trash is listed as a whole: folder and tag are left out there, while the search
            // text still applies.
            auto loading = book::notes(notebookBiz(), query_, trash_ ? std::nullopt : folder_, 200,
                                       trash_ ? QString() : tag_, trash_);
            list = co_await std::move(loading);
        }
        if (!alive || generation != generation_) co_return;
        // Collects owners and last editors without blanks, duplicates or the user, so that their
        // names can be requested in one call.
        QStringList people;
        const QString me = meID();
        for (const auto& s : list)
            for (const QString& id : {s.owner, s.editedBy})
                if (!id.isEmpty() && id != me && !people.contains(id)) people << id;
        if (!people.isEmpty()) moments::Moments::I().ensurePeople(people);
        notes_ = list;
        // A shared list takes its tag chips from its own notes. This is done only for an
        // unfiltered result; from a filtered one, the chips of all tags outside the matches would
        // vanish and could not be picked.
        if (shared_ && tag_.isEmpty() && query_.trimmed().isEmpty()) {
            QStringList all;
            for (const auto& s : list) all << s.tags;
            std::sort(all.begin(), all.end());
            tags_ = fenk::notes::cleanNoteTags(all);
            rebuildTags();
        }
    } catch (const std::exception& e) {
        // After a failure notes_ is untouched, so the earlier rows stay on screen under the toast.
        if (alive) common::toast(this, common::errText(e));
    }
    // A superseded load must not clear loading_, because the newer one is still running. The
    // newest load gets past this point after success and failure alike, so loaded() means
    // finished, not succeeded.
    if (!alive || generation != generation_) co_return;
    loading_ = false;
    refreshChrome();
    emit loaded();
}

// Refreshes the folder chips. A failure is silent and keeps the former folders_; the chips are
// rebuilt even so, since the fixed ones (all, unfiled, trash, add) are first created through this
// call.
QCoro::Task<> NotesListView::loadFolders() {
    Alive alive(this);
    try {
        auto loading = book::noteFolders(notebookBiz());
        auto folders = co_await std::move(loading);
        if (!alive) co_return;
        folders_ = folders;
    } catch (...) {
    }
    if (alive) rebuildChips();
}

// Fetches the tags of the user's own notes; if that fails, the present tag chips simply stay.
QCoro::Task<> NotesListView::loadTags() {
    Alive alive(this);
    try {
        auto loading = book::noteTags(notebookBiz());
        auto tags = co_await std::move(loading);
        if (!alive) co_return;
        tags_ = tags;
        rebuildTags();
    } catch (...) {
    }
}

QCoro::Task<> NotesListView::newFolder() {
    Alive alive(this);
    auto asking = common::prompt(this, t("noteShare.newGroup"), 40, {t("noteShare.groupName"), {}});
    const auto name = co_await std::move(asking);
    if (!alive || !name || name->isEmpty()) co_return;
    try {
        auto adding = book::addNoteFolder(notebookBiz(), *name);
        const auto folder = co_await std::move(adding);
        if (!alive) co_return;
        // The folders are reloaded before go(), which draws its chips from folders_; otherwise the
        // new folder would be chosen without a chip to show it.
        auto reloading = loadFolders();
        co_await std::move(reloading);
        if (alive) go(folder.id, false);
    } catch (const std::exception& e) {
        if (alive) common::toast(this, common::errText(e));
    }
}

// Renames or deletes a folder from its chip's menu. Both arguments are taken by value because the
// chip that supplied them may be rebuilt and destroyed while a menu or dialog is open.
QCoro::Task<> NotesListView::manageFolder(QString folderID, QString name) {
    Alive alive(this);
    auto choosing = showMenu(this, mapFromGlobal(QCursor::pos()),
                             {MenuItem{QStringLiteral("rename"), t("notes.renameFolder")},
                              MenuItem{QStringLiteral("delete"), t("noteShare.deleteGroup"), {}, true}});
    const auto chosen = co_await std::move(choosing);
    if (!alive || !chosen) co_return;
    try {
        if (*chosen == QLatin1String("rename")) {
            auto asking = common::prompt(this, t("notes.renameFolder"), 40, {t("noteShare.groupName"), name});
            const auto answer = co_await std::move(asking);
            // Cancelling, an empty name or the unchanged name ends here without a request.
            if (!alive || !answer || answer->isEmpty() || *answer == name) co_return;
            auto renaming = book::renameNoteFolder(notebookBiz(), folderID, *answer);
            co_await std::move(renaming);
        } else {
            auto asking = common::confirm(this, t("noteShare.deleteGroupConfirm", {{"name", name}}),
                                          {{}, t("common.delete"), true});
            if (!co_await std::move(asking) || !alive) co_return;
            auto deleting = book::deleteNoteFolder(notebookBiz(), folderID);
            co_await std::move(deleting);
            // If the deleted folder was the chosen one, the view falls back to all notes. This
            // must precede the reloads below, which check the chips and query by folder_.
            if (alive && folder_ == folderID) folder_.reset();
        }
        if (!alive) co_return;
        auto folders = loadFolders();
        co_await std::move(folders);
        if (!alive) co_return;
        auto notes = load();
        co_await std::move(notes);
    } catch (const std::exception& e) {
        if (alive) common::toast(this, common::errText(e));
    }
}

// Pushes an editor page and waits for its route to end, then reloads whatever the result was. For
// own notes the tags are fetched again too, as an edit may have changed them; a shared list
// derives its tags in load().
QCoro::Task<> NotesListView::afterEditor(QWidget* page) {
    Alive alive(this);
    Navigator* nav = Navigator::of(this);
    if (!nav || !page) co_return;
    auto route = nav->pushFor<bool>(page);
    co_await std::move(route);
    if (!alive) co_return;
    fenk::detach(load(), "notes");
    if (!shared_) fenk::detach(loadTags(), "note tags");
}

QCoro::Task<> NotesListView::openNote(int row) {
    // The pointer leads into the tiles' list, which a reload replaces, so it is used only before
    // the first wait; trashMenu() takes its own copy of the note.
    const NoteSummary* s = tiles_->at(row);
    if (!s) co_return;
    if (trash_) {
        auto menu = trashMenu(*s, QCursor::pos());
        co_await std::move(menu);
        co_return;
    }
    if (!notes::NoteEditorPage::envHook()) co_return;
    auto opening = afterEditor(new notes::NoteEditorPage(notes::NoteEditorPage::envHook()(), s->id, {}, {}, {}));
    co_await std::move(opening);
}

QCoro::Task<> NotesListView::newNote() {
    if (!notes::NoteEditorPage::envHook()) co_return;
    // A new note starts in the chosen folder. With all notes or the unfiled ones shown, the folder
    // passed is an empty string.
    auto opening = afterEditor(
        new notes::NoteEditorPage(notes::NoteEditorPage::envHook()(), {}, folder_.value_or(QString()), {}, {}));
    co_await std::move(opening);
}

void NotesListView::removeNote(const QString& id) {
    // Matches by id, not by row, because the list may have been reloaded while a menu or request
    // was pending. An id no longer present changes nothing.
    notes_.removeIf([&](const NoteSummary& s) { return s.id == id; });
    refreshChrome();
}

QCoro::Task<> NotesListView::noteMenu(int row, QPoint global) {
    const NoteSummary* found = tiles_->at(row);
    if (!found) co_return;
    // Copied because the menus and requests below wait, and a reload in between would leave the
    // pointer dangling.
    const NoteSummary s = *found;
    if (trash_) {
        auto menu = trashMenu(s, global);
        co_await std::move(menu);
        co_return;
    }
    Alive alive(this);
    const QString shareLabel = s.shareOff ? t("notes.share") + QStringLiteral("\n") + t("noteShare.shareOff") : t("notes.share");
    std::vector<MenuItem> items;
    if (shared_) {
        // Sharing on is the one action for a shared note, and it needs the "edit" role; with
        // another role no menu opens.
        if (s.role != QLatin1String("edit")) co_return;
        items.push_back(MenuItem{QStringLiteral("share"), shareLabel, {}, false, !s.shareOff});
    } else {
        items.push_back(MenuItem{QStringLiteral("move"), t("noteShare.moveToGroup")});
        items.push_back(MenuItem{QStringLiteral("share"), shareLabel, {}, false, !s.shareOff});
        items.push_back(MenuItem{QStringLiteral("delete"), t("common.delete"), {}, true});
    }
    auto choosing = showMenu(this, mapFromGlobal(global), items);
    const auto chosen = co_await std::move(choosing);
    if (!alive || !chosen) co_return;
    try {
        if (*chosen == QLatin1String("share")) {
            // Only a shared note passes its preview along. Afterwards just the user's own list is
            // reloaded.
            auto sharing = shareNoteToChat(this, s.id, std::nullopt, shared_ ? s.preview : QString());
            co_await std::move(sharing);
            if (alive && !shared_) {
                auto reloading = load();
                co_await std::move(reloading);
            }
        } else if (*chosen == QLatin1String("move")) {
            auto picking = pickNoteFolder(this, s.folder);
            const auto folder = co_await std::move(picking);
            if (!alive || !folder || *folder == s.folder) co_return;
            // The update needs the note's version, so the note is fetched right before it. Both
            // calls use local copies only, so a move already chosen is carried through even if the
            // view closes in between.
            auto fetching = book::note(notebookBiz(), s.id);
            const auto note = co_await std::move(fetching);
            auto moving = book::updateNote(notebookBiz(), s.id, note.version, *folder);
            co_await std::move(moving);
            if (!alive) co_return;
            common::toast(this, t("notes.moved"));
            auto reloading = load();
            co_await std::move(reloading);
        } else if (*chosen == QLatin1String("delete")) {
            auto asking = common::confirm(this, t("notes.deleteConfirm"), {{}, t("common.delete"), true});
            if (!co_await std::move(asking) || !alive) co_return;
            auto deleting = notebookBiz().deleteNote(s.id);
            co_await std::move(deleting);
            if (!alive) co_return;
            common::toast(this, t("notes.deleted"));
            // The row goes only after the back end has accepted the delete; if that throws, the
            // note stays listed.
            removeNote(s.id);
        }
    } catch (const std::exception& e) {
        if (alive) common::toast(this, common::errText(e));
    }
}

// Restores a trashed note or deletes it for good after a confirmation. Either way the note leaves
// the trash, so both paths end in removeNote().
QCoro::Task<> NotesListView::trashMenu(NoteSummary s, QPoint global) {
    Alive alive(this);
    auto choosing = showMenu(this, mapFromGlobal(global),
                             {MenuItem{QStringLiteral("restore"), t("notes.restore")},
                              MenuItem{QStringLiteral("forever"), t("notes.deleteForever"), {}, true}});
    const auto chosen = co_await std::move(choosing);
    if (!alive || !chosen) co_return;
    try {
        if (*chosen == QLatin1String("restore")) {
            auto restoring = book::restoreNote(notebookBiz(), s.id);
            co_await std::move(restoring);
            if (alive) common::toast(this, t("notes.restored"));
        } else {
            auto asking = common::confirm(this, t("notes.deleteForeverConfirm"), {{}, t("notes.deleteForever"), true});
            if (!co_await std::move(asking) || !alive) co_return;
            auto deleting = notebookBiz().deleteNote(s.id, true);
            co_await std::move(deleting);
        }
        if (alive) removeNote(s.id);
    } catch (const std::exception& e) {
        if (alive) common::toast(this, common::errText(e));
    }
}

QCoro::Task<> NotesListView::emptyTrash() {
    Alive alive(this);
    auto asking = common::confirm(this, t("notes.emptyTrashConfirm"), {{}, t("notes.emptyTrash"), true});
    if (!co_await std::move(asking) || !alive) co_return;
    try {
        auto emptying = book::emptyNoteTrash(notebookBiz());
        co_await std::move(emptying);
        if (!alive) co_return;
        // The rows are cleared locally instead of reloaded; refreshChrome() then also disables the
        // empty-trash button, as nothing is left.
        notes_.clear();
        refreshChrome();
    } catch (const std::exception& e) {
        if (alive) common::toast(this, common::errText(e));
    }
}

// Asks for a folder and marks the current one with a tick. No value means that the menu was
// dismissed, loading failed or the context is gone, so callers must tell it from an empty string,
// which is the valid choice "unfiled".
QCoro::Task<std::optional<QString>> pickNoteFolder(QWidget* context, QString current) {
    Alive alive(context);
    QList<fenk::notes::NoteFolder> folders;
    try {
        auto loading = book::noteFolders(notebookBiz());
        folders = co_await std::move(loading);
    } catch (const std::exception& e) {
        if (alive) common::toast(context, common::errText(e));
        co_return std::nullopt;
    }
    if (!alive) co_return std::nullopt;
    // The "f:" prefix gives the unfiled entry a non-empty menu id. mid(2) strips it at the end:
    // "f:" becomes an empty string and "f:a1" becomes "a1".
    std::vector<MenuItem> items{MenuItem{QStringLiteral("f:"), (current.isEmpty() ? QStringLiteral("✓ ") : QString()) + t("notes.unfiled")}};
    for (const auto& f : folders)
        items.push_back(MenuItem{QStringLiteral("f:") + f.id, (current == f.id ? QStringLiteral("✓ ") : QString()) + f.name});
    auto choosing = showMenu(context, context->mapFromGlobal(QCursor::pos()), items);
    const auto chosen = co_await std::move(choosing);
    if (!chosen) co_return std::nullopt;
    co_return chosen->mid(2);
}

}  // namespace fenk::ui::notebook

#include "moc_notes_list_view.cpp"
