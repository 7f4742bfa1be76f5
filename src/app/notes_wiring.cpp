/*
 * Fills the hooks, link pages and menu flows through which other screens open notes and the
 * notebook. Nothing is shown while wiring runs: the stored builders and flows run later and look
 * up the signed-in account at that time. The editor menu's move, share and delete entries start
 * coroutines that hold the page in a QPointer. Each of them tests that pointer again after an
 * await, because the user may close the page while a request or dialog is open.
 */
#include "app/notes_wiring.h"

#include "util/app_paths.h"

#include "im/kinds/kind_hooks.h"
#include "im/moments/moments_store.h"
#include "im/notes/note_mention.h"
#include "im/session/im.h"
#include "ui/nav/links.h"
#include "ui/notes/note_editor_page.h"
#include "notes/book/note_card.h"
#include "notes/book/note_requests.h"
#include "services/i18n.h"
#include "ui/chat/chat_page.h"
#include "ui/chat/menu/chat_menu.h"
#include "ui/groups/group_hooks.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/navigator.h"
#include "ui/notebook/add_to_note.h"
#include "ui/notebook/group_notes_page.h"
#include "ui/notebook/note_access_page.h"
#include "ui/notebook/note_editor_menu.h"
#include "ui/notebook/note_share_flow.h"
#include "ui/notebook/note_share_page.h"
#include "ui/notebook/notebook_page.h"
#include "ui/notebook/notes_list_view.h"
#include "ui/settings/settings_pages.h"
#include "ui/widgets/common.h"
#include "util/app_paths.h"
#include "util/detach.h"

#include <QMenu>
#include <QPointer>

namespace fenk::app {

namespace {

// Built anew for each editor, so the client pointer and user id belong to the account active when
// the page opens. With nobody signed in the id is empty and no journal is made, since its path
// would then name the shared folder instead of one account's.
ui::notes::NoteEditorEnv signedInEnv() {
    ui::notes::NoteEditorEnv env;
    env.biz = &Im::I().biz();
    env.me = Im::I().userID().value_or(QString());
    // Names come from what the moments store knows now. The editor asks for absent people through
    // ensurePeople, and the peopleTick watch set up with each page tells it to read the names
    // again.
    env.nameOf = [](const QString& id) { return moments::Moments::I().nameOf(id); };
    env.ensurePeople = [](const QStringList& ids) { moments::Moments::I().ensurePeople(ids); };
    // Unsent edits are kept per account in the profile.
    if (!env.me.isEmpty())
        env.journal = std::make_shared<notes::NoteJournal>(paths::appDataDir() + QStringLiteral("/note-journal/") + env.me);
    env.upload.untilReady = [] { return Im::I().untilReady(); };
    env.upload.uploadFile = [](std::string id, std::string path, std::string name, std::string type) {
        return Im::I().client().uploadFile(id, path, name, type);
    };
    return env;
}

using ui::notes::NoteEditorPage;
namespace book = notes::book_requests;

QCoro::Task<> moveFromEditor(QPointer<NoteEditorPage> page) {
    try {
        // The note is fetched again rather than taken from the editor, because the move below
        // needs its current folder and version.
        auto fetching = book::note(Im::I().biz(), page->noteId());
        const notes::Note note = co_await std::move(fetching);
        if (!page) co_return;
        auto picking = ui::notebook::pickNoteFolder(page, note.folder);
        const auto folder = co_await std::move(picking);
        // A dismissed picker gives no folder, and picking the folder the note is already in
        // changes nothing; both end here without a request or a toast.
        if (!page || !folder || *folder == note.folder) co_return;
        // Sends the version that came with the fetch above, so the two requests have to stay in
        // this order.
        auto moving = book::updateNote(Im::I().biz(), note.id, note.version, *folder);
        co_await std::move(moving);
        if (page) common::toast(page, i18n::t("notes.moved"));
    } catch (const std::exception& e) {
        if (page) common::toast(page, common::errText(e));
    }
}

// Works in three steps: fetch the note, stop if sharing is off, then run the share flow and copy a
// widened access back to the page. An error in any step ends in a toast, provided the page still
// exists.
QCoro::Task<> shareFromEditor(QPointer<NoteEditorPage> page) {
    try {
        auto fetching = book::note(Im::I().biz(), page->noteId());
        const notes::Note note = co_await std::move(fetching);
        if (!page) co_return;
        // The owner may have switched re-sharing off since the page opened.
        page->setShareOff(note.shareOff);
        if (note.shareOff) {
            common::toast(page, ui::notebook::shareOffTip(note.isOwner()));
            co_return;
        }
        // The result is empty when the access was left as it was, and the page's own setting then
        // stays untouched.
        auto sharing = ui::notebook::shareNoteToChat(page, note.id, note);
        const auto widened = co_await std::move(sharing);
        // The owner may have opened the note wider while sharing it.
        if (page && widened) page->setAccess(*widened);
    } catch (const std::exception& e) {
        if (page) common::toast(page, common::errText(e));
    }
}

QCoro::Task<> deleteFromEditor(QPointer<NoteEditorPage> page) {
    auto asking = common::confirm(page, i18n::t("notes.deleteConfirm"), {{}, i18n::t("common.delete"), true});
    // The order of the two tests matters: the await runs first, so the page is checked after the
    // dialog has closed and not before.
    if (!co_await std::move(asking) || !page) co_return;
    try {
        auto deleting = Im::I().biz().deleteNote(page->noteId());
        co_await std::move(deleting);
        if (!page) co_return;
        common::toast(page, i18n::t("notes.deleted"));
        // Reached only when the delete did not throw. After an error the editor stays open and
        // shows the error's text.
        page->finish();
    } catch (const std::exception& e) {
        if (page) common::toast(page, common::errText(e));
    }
}

// A message that is not a note card gives nullopt, which callers can tell apart from a card whose
// title is empty.
std::optional<QString> noteCardTitle(const kinds::Msg& m) {
    const auto card = notes::parseNoteCard(m);
    if (!card) return std::nullopt;
    return card->title;
}

}  // namespace

void wireNotebook() {
    ui::settings::SettingsPages::I().notebook = []() -> QWidget* { return new ui::notebook::NotebookPage; };
    // A reference to the shared hook: the assignments below change what every editor page uses.
    auto& hook = NoteEditorPage::notebookHook();
    hook.accessPage = ui::notebook::editorAccessPage;
    hook.fillMenu = [](NoteEditorPage* page, QMenu* menu) {
        ui::notebook::EditorMenuFlows flows;
        // The raw pointer turns into a QPointer as the coroutine is called, so the detached flow
        // can outlast the page and notice that it is gone.
        flows.move = [](NoteEditorPage* p) { fenk::detach(moveFromEditor(p), "note move"); };
        flows.share = [](NoteEditorPage* p) { fenk::detach(shareFromEditor(p), "note share"); };
        flows.remove = [](NoteEditorPage* p) { fenk::detach(deleteFromEditor(p), "note delete"); };
        ui::notebook::fillEditorMenu(page, menu, flows);
    };
    hook.snapshotPage = [](const QString& shareID) -> QWidget* { return new ui::notebook::NoteSharePage(shareID); };
    // "<note id>\n<share id>" from a note card.
    links::setPage("notecard", [](const QString& value) -> QWidget* {
        // "n1\ns7" gives note "n1" and share "s7". A value without a line break gives an empty
        // share id, because section() returns an empty string past the last part.
        QWidget* page = ui::notebook::noteCardPage(value.section(QLatin1Char('\n'), 0, 0), value.section(QLatin1Char('\n'), 1, 1));
        // The builder may return a page that is no editor. The cast is null for those, and they
        // get no watch for changed names.
        if (auto* editor = qobject_cast<NoteEditorPage*>(page))
            moments::Moments::I().peopleTick.watch(editor, [editor](int) { editor->peopleChanged(); });
        return page;
    });
    kinds::KindHooks::I().noteCardTitle = noteCardTitle;
    ui::groups::groupHooks().groupNotesPage = [](const QString& groupID) -> QWidget* {
        return new ui::notebook::GroupNotesPage(groupID);
    };
    auto& extras = ui::chat::menu::chatMenuExtras();
    // Whether a message can go does not depend on who asks.
    extras.clippable = [](const imsdk::ImMessage& m) { return ui::notebook::clipOf(m, {}).has_value(); };
    extras.addToNote = [](ui::chat::ChatPage& page, std::vector<imsdk::ImMessage> messages) {
        return ui::notebook::addMessagesToNote(&page, std::move(messages));
    };
}

void wireNoteScreens() {
    wireNotebook();
    auto& kinds = kinds::KindHooks::I();
    kinds.isNoteTip = [](const kinds::Msg& m) { return notes::isNoteTip(m); };
    kinds.noteMentionText = [](const kinds::Msg& m, const kinds::Me& me, const kinds::OptText& peer) {
        return notes::noteMentionText(m, me, peer);
    };
    kinds.noteMentionSummary = [](const kinds::Msg& m, const kinds::Me& me, const kinds::OptText& peer) {
        return notes::noteMentionSummary(m, me, peer);
    };
    // Stores the function and not its result. The link page below calls it through the hook at
    // each opening, which is how a later account gets its own env.
    ui::notes::NoteEditorPage::envHook() = signedInEnv;
    // "<note id>" from a link, "<note id>\n<comment id>" from a mention tip.
    links::setPage("note", [](const QString& value) -> QWidget* {
        const QString id = value.section(QLatin1Char('\n'), 0, 0);
        // "n1\nc9" opens note "n1" with comment "c9"; a plain "n1" leaves the comment empty.
        const QString comment = value.section(QLatin1Char('\n'), 1, 1);
        auto* page = new ui::notes::NoteEditorPage(ui::notes::NoteEditorPage::envHook()(), id, {}, {}, comment);
        // The callback holds a plain pointer, so the watch must stay tied to the page passed as
        // its context.
        moments::Moments::I().peopleTick.watch(page, [page](int) { page->peopleChanged(); });
        return page;
    });
}

}  // namespace fenk::app
