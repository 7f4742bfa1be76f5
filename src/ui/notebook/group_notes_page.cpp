/*
 * Lists the notes tied to one chat group and adds new ones, which are stored, opened to the group
 * for editing and announced there by a card. load() fetches the list and fills the tiles, open()
 * pushes the editor and reloads once it is left, and create() runs the back-end steps in order and
 * then goes through open(). The coroutines run detached, so each holds an Alive guard and tests it
 * before touching the page after a wait. busy_ spans the whole of create(), including the time the
 * new note stays open.
 */
#include "ui/notebook/group_notes_page.h"

#include "im/moments/moments_store.h"
#include "im/pipeline/send_setup.h"
#include "im/session/im.h"
#include "imsdk/im_types.h"
#include "notes/book/note_requests.h"
#include "notes/live/live_requests.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/notebook/notebook_env.h"
#include "ui/kit/navigator.h"
#include "ui/notebook/note_tiles.h"
#include "ui/notes/note_editor_page.h"
#include "ui/widgets/common.h"
#include "util/detach.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace fenk::ui::notebook {

using i18n::t;
namespace book = fenk::notes::book_requests;

GroupNotesPage::GroupNotesPage(QString groupID, QWidget* parent)
    : Page(t("noteCollab.groupDocs"), "bg", parent), groupID_(std::move(groupID)), tiles_(new NoteTiles(true)),
      newButton_(new QPushButton(t("noteCollab.newGroupDoc"), this)) {
    // The new-note button is a child of the page but in no layout; resizeEvent() places it.
    setObjectName(QStringLiteral("group-notes-page"));
    tiles_->me = notebookMe();
    tiles_->nameOf = [](const QString& id) { return moments::Moments::I().nameOf(id); };
    // Inside this lambda t is the tiles, not the translation function. Names are looked up through
    // nameOf, so a tick only has to announce that they changed.
    moments::Moments::I().peopleTick.watch(tiles_, [t = tiles_](int) { t->namesChanged(); });
    // The ellipsis stands until load() puts the list or an error text in its place.
    tiles_->setNotes({}, false, QStringLiteral("…"), {});
    bodyLayout()->addWidget(tiles_);
    connect(tiles_, &PaintedList::activated, this, [this](int row) {
        // at() may give null for a row without a note. open() takes the id by value, so it keeps
        // its own copy when a reload replaces the list.
        if (const auto* s = tiles_->at(row)) fenk::detach(open(s->id), "group note");
    });
    newButton_->setObjectName(QStringLiteral("group-doc-new"));
    newButton_->setStyleSheet(QStringLiteral("QPushButton{background:palette(highlight);color:palette(highlighted-text);"
                                             "border-radius:20px;padding:10px 18px;font-weight:600;}"));
    connect(newButton_, &QPushButton::clicked, this, [this] { fenk::detach(create(), "group note"); });
    fenk::detach(load(), "group notes");
}

// Keeps the button 20 px from the right and bottom edges, above the tiles. On a 400 x 700 page a
// 140 x 40 button lands at (240, 640). adjustSize() comes first because the position depends on
// the button's size.
void GroupNotesPage::resizeEvent(QResizeEvent* e) {
    Page::resizeEvent(e);
    newButton_->adjustSize();
    newButton_->move(width() - newButton_->width() - 20, height() - newButton_->height() - 20);
    newButton_->raise();
}

QCoro::Task<> GroupNotesPage::load() {
    Alive alive(this);
    try {
        auto loading = book::groupNotes(notebookBiz(), groupID_);
        const auto list = co_await std::move(loading);
        if (!alive) co_return;
        // Collects owners and last editors whose names are needed, without blanks and the user. If
        // the user is u1, a note owned by u1 and last edited by u2 leaves just u2.
        QStringList people;
        for (const auto& s : list) people << s.owner << s.editedBy;
        people.removeAll(QString());
        people.removeAll(tiles_->me);
        if (!people.isEmpty()) moments::Moments::I().ensurePeople(people);
        tiles_->setNotes(list, false, t("noteCollab.groupDocsEmpty") + QLatin1Char('\n') + t("noteCollab.groupDocsHint"), {});
    } catch (const std::exception& e) {
        if (alive) tiles_->setNotes({}, false, common::errText(e), {});
    }
    // Also emitted after a failure: it tells that loading ended, not that it succeeded.
    if (alive) emit loaded();
}

// Does nothing without a navigator or an editor environment. The wait lasts until the editor is
// left; its result is ignored and the list is fetched again, as the note may have changed.
QCoro::Task<> GroupNotesPage::open(QString noteID) {
    Alive alive(this);
    Navigator* nav = Navigator::of(this);
    if (!nav || !notes::NoteEditorPage::envHook()) co_return;
    auto route = nav->pushFor<bool>(new notes::NoteEditorPage(notes::NoteEditorPage::envHook()(), noteID, {}, {}, {}));
    co_await std::move(route);
    if (alive) fenk::detach(load(), "group notes");
}

QCoro::Task<> GroupNotesPage::create() {
    if (busy_) co_return;
    Alive alive(this);
    busy_ = true;
    newButton_->setEnabled(false);
    // The note is made and shared even when the page closes on the way: what
    // the steps need of it is copied here, not read from the page later.
    const QString groupID = groupID_;
    QString noteID;
    try {
        api::BizApi& biz = notebookBiz();
        Im& im = notebookIm();  // the session that sends the card, as for every note card
        auto creating = fenk::notes::live_requests::createNote(biz, t("noteCollab.untitledDoc"), {},
                                                              QStringLiteral(R"({"ops":[{"insert":"\n"}]})"), {}, {},
                                                              std::nullopt);
        const auto note = fenk::notes::Note::fromJson(co_await std::move(creating));
        noteID = note.id;
        // Adds the group's rule to the access the note was created with. This comes before the
        // card is sent, so members who follow the card can already edit.
        auto granting = book::setNoteAccess(
            biz, note.id, fenk::notes::note_access::withGroupRule(note.access, groupID, fenk::notes::GroupAccessOption::edit));
        co_await std::move(granting);
        auto sharing = book::shareNote(biz, note.id);
        const fenk::notes::NoteCard card = (co_await std::move(sharing)).withNote(note.id);
        auto ready = im.untilReady();
        co_await std::move(ready);
        auto conv = im.conversationFor({}, groupID);
        const imsdk::ImConversation conversation = co_await std::move(conv);
        auto making = im.client().messageManager().createCustomMessage(
            card.toData().toStdString(), std::string(), t("notes.summary", {{"title", card.title}}).toStdString());
        imsdk::ImMessage message = co_await std::move(making);
        auto sending = send::sendToConversation(conversation, std::move(message));
        const bool ok = co_await std::move(sending);
        if (!alive) co_return;
        // A card that could not be sent does not undo the note: noteID stays set and the note
        // still opens below.
        if (!ok) common::toast(this, t("favorites.sendFailed"));
    } catch (const std::exception& e) {
        if (alive) common::toast(this, common::errText(e));
        // The id is set as soon as the note exists, so a later step that throws has to clear it;
        // otherwise the block below would open the note after an error.
        noteID.clear();
    }
    if (!alive) co_return;
    if (!noteID.isEmpty()) {
        fenk::detach(load(), "group notes");
        auto opening = open(noteID);
        co_await std::move(opening);
    }
    if (!alive) co_return;
    // Reached only after the editor is left, so a second note can't be started underneath it.
    busy_ = false;
    newButton_->setEnabled(true);
}

}  // namespace fenk::ui::notebook

#include "moc_group_notes_page.cpp"
