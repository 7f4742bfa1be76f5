/*
 * Takes a note from the user's pick of a conversation to a card message sent into it, and decides
 * which page such a card opens. For the owner it asks through a sheet how far access should go,
 * saves the rules if they changed, and requests a share before the card is made. Anyone else sends
 * a card built from the note's own fields. The steps run in one coroutine, whose result tells the
 * caller about saved access rules and not whether the message went out.
 */
#include "ui/notebook/note_share_flow.h"

#include "im/pipeline/send_setup.h"
#include "im/session/im.h"
#include "imsdk/im_types.h"
#include "notes/book/note_requests.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/notebook/notebook_env.h"
#include "ui/kit/modal.h"
#include "ui/notebook/note_share_page.h"
#include "ui/notes/note_editor_page.h"
#include "ui/pickers/pickers.h"
#include "ui/widgets/common.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace fenk::ui::notebook {

using fenk::notes::ChatShareChoice;
using fenk::notes::NoteCard;
using i18n::t;
namespace book = fenk::notes::book_requests;
namespace rules = fenk::notes::note_access;

namespace {

// Gives the ending of a radio button's object name. view leaves the switch, so the last line also
// answers for a value outside the enum.
const char* choiceName(ChatShareChoice c) {
    switch (c) {
    case ChatShareChoice::edit: return "edit";
    case ChatShareChoice::adminEdit: return "adminEdit";
    case ChatShareChoice::snapshot: return "snapshot";
    case ChatShareChoice::view: break;
    }
    return "view";
}

// Builds the sheet but does not show it. It closes itself with the chosen ChatShareChoice.
QWidget* choiceSheet(bool group, ChatShareChoice initial) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("share-choice"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(20, 16, 20, 16);
    auto* title = new QLabel(t(group ? "noteShare.sendGroupAsk" : "noteShare.sendAsk"));
    QFont f = title->font();
    f.setPixelSize(17);
    f.setBold(true);
    title->setFont(f);
    col->addWidget(title);
    auto* buttons = new QButtonGroup(box);
    auto* hint = new QLabel;
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("font-size: 13px; color: palette(mid);"));
    // A null personKey marks a choice that makes sense for groups only; such a row is skipped when
    // the chat is with one person.
    struct Row {
        ChatShareChoice c;
        const char* groupKey;
        const char* personKey;
    };
    const Row rows[] = {{ChatShareChoice::view, "noteShare.sendGroupView", "noteShare.sendView"},
                        {ChatShareChoice::edit, "noteShare.sendGroupEdit", "noteShare.sendEdit"},
                        {ChatShareChoice::adminEdit, "noteShare.sendGroupAdminEdit", nullptr},
                        {ChatShareChoice::snapshot, "noteShare.sendSnapshot", "noteShare.sendSnapshot"}};
    for (const Row& r : rows) {
        if (!group && !r.personKey) continue;
        auto* radio = new QRadioButton(t(group ? r.groupKey : r.personKey));
        radio->setObjectName(QStringLiteral("share-choice-") + QLatin1String(choiceName(r.c)));
        radio->setChecked(r.c == initial);
        // The enum value serves as the button's id, so the checked id can be cast straight back to
        // a choice.
        buttons->addButton(radio, int(r.c));
        col->addWidget(radio);
    }
    auto showHint = [buttons, hint] {
        hint->setText(t(buttons->checkedId() == int(ChatShareChoice::snapshot) ? "noteShare.sendSnapshotHint"
                                                                               : "noteShare.highestWins"));
    };
    // idToggled comes for the button switched off as well as the one switched on, so showHint
    // ignores its arguments and reads the checked id.
    QObject::connect(buttons, &QButtonGroup::idToggled, hint, showHint);
    // The first button was checked before the connection was made, so the hint needs one call by
    // hand.
    showHint();
    col->addWidget(hint);
    auto* send = new QPushButton(t("common.send"));
    send->setObjectName(QStringLiteral("share-choice-send"));
    send->setDefault(true);
    QObject::connect(send, &QPushButton::clicked, box, [box, buttons] {
        // checkedId() is -1 with nothing checked, which max turns into 0, so the cast never gets a
        // negative number.
        closeModal(box, ChatShareChoice(std::max(0, buttons->checkedId())));
    });
    col->addWidget(send);
    return box;
}

}  // namespace

QString shareOffTip(bool owner) { return t(owner ? "noteShare.shareOffOwner" : "noteShare.shareOffOther"); }

// initial should be among the rows shown: with group false, adminEdit has no row and no button
// starts out checked.
QCoro::Task<std::optional<ChatShareChoice>> askChatShareChoice(QWidget* context, bool group, ChatShareChoice initial) {
    auto shown = showSheet<ChatShareChoice>(context, choiceSheet(group, initial));
    co_return co_await std::move(shown);
}

// Leaving the picker or the choice sheet without an answer ends the flow with nothing saved or
// sent. Once the card is being made, the flow goes on even if context is destroyed, and only the
// toasts are dropped.
QCoro::Task<std::optional<fenk::notes::NoteAccess>> shareNoteToChat(QWidget* context, QString noteID,
                                                                    std::optional<fenk::notes::Note> given,
                                                                    QString preview) {
    Alive alive(context);
    Im& im = notebookIm();
    pickers::ConversationPick pick;
    pick.title = t("notes.share");
    auto picking = pickers::pickConversation(context, im, pick);
    const std::optional<imsdk::ImConversation> conv = co_await std::move(picking);
    if (!conv || !alive) co_return std::nullopt;
    // Declared outside the try so that it outlives a failure. If the rules are saved and the share
    // request then throws, the user sees the error and the caller still gets the new rules.
    std::optional<fenk::notes::NoteAccess> saved;
    try {
        fenk::notes::Note note;
        if (given) {
            note = *given;
        } else {
            auto fetching = book::note(notebookBiz(), noteID);
            note = co_await std::move(fetching);
        }
        if (!alive) co_return std::nullopt;
        const QString groupID = QString::fromStdString(conv->groupID());
        const QString userID = QString::fromStdString(conv->userID());
        // Exactly one of g and u is set. A group ID wins, so a conversation that has one counts as
        // a group whatever its user ID says.
        const std::optional<QString> g = groupID.isEmpty() ? std::nullopt : std::optional(groupID);
        const std::optional<QString> u = groupID.isEmpty() ? std::optional(userID) : std::nullopt;
        NoteCard card;
        // Only the owner is asked and only the owner's path changes access; for others the rules
        // stay as they are.
        if (note.isOwner()) {
            auto asking = askChatShareChoice(context, g.has_value(), rules::defaultChatChoice(note.access, g, u));
            const auto choice = co_await std::move(asking);
            if (!choice || !alive) co_return std::nullopt;
            const fenk::notes::NoteAccess widened = rules::withChatChoice(note.access, *choice, g, u);
            // Rules that come out equal need no request, and saved then stays empty.
            if (!(widened == note.access)) {
                auto saving = book::setNoteAccess(notebookBiz(), noteID, widened);
                co_await std::move(saving);
                // Set only after the await, so a failed save is not reported as a change.
                saved = widened;
            }
            // Comes after the save, so the card is not sent before the rules it relies on are in
            // place.
            auto sharing = book::shareNote(notebookBiz(), noteID);
            card = (co_await std::move(sharing)).withNote(noteID);
        } else {
            // The first field stays empty because no share is requested on this path.
            card = NoteCard{{}, noteID, note.title, preview, note.thumb};
        }
        // Waits for the session before its client is used to create the message.
        auto ready = im.untilReady();
        co_await std::move(ready);
        auto creating = im.client().messageManager().createCustomMessage(
            card.toData().toStdString(), std::string(), t("notes.summary", {{"title", card.title}}).toStdString());
        imsdk::ImMessage message = co_await std::move(creating);
        auto sending = send::sendToConversation(*conv, std::move(message));
        const bool ok = co_await std::move(sending);
        // A failed send comes back as false, while the steps before it report theirs by throwing,
        // so there are two places that show an error.
        if (alive)
            common::toast(context, ok ? t("notes.shareSent", {{"name", QString::fromStdString(conv->showName())}})
                                      : t("favorites.sendFailed"));
    } catch (const std::exception& e) {
        if (alive) common::toast(context, common::errText(e));
    }
    co_return saved;
}

// A note ID wins: the editor opens on it and gets the share ID as well. With a share ID alone the
// snapshot page opens. The result is null if both are empty, or if a note is named but no envHook
// is set, so callers must check it. The page has no parent yet, and the caller has to give it an
// owner.
QWidget* noteCardPage(const QString& noteID, const QString& shareID) {
    if (noteID.isEmpty()) return shareID.isEmpty() ? nullptr : new NoteSharePage(shareID);
    if (!notes::NoteEditorPage::envHook()) return nullptr;
    return new notes::NoteEditorPage(notes::NoteEditorPage::envHook()(), noteID, {}, shareID, {});
}

}  // namespace fenk::ui::notebook
