#pragma once
// Sending a note into a chat: pick a conversation, let the owner choose how
// far the note's access widens for it, make the card (with a snapshot when
// the owner sends) and send it; opening a card; the read-only snapshot page.
#include "notes/book/note_records.h"

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace fenk::api {
class BizApi;
}

namespace fenk::ui::notebook {

// The note's new rules when the flow saved changed ones; none otherwise.
QCoro::Task<std::optional<fenk::notes::NoteAccess>> shareNoteToChat(QWidget* context, QString noteID,
                                                              std::optional<fenk::notes::Note> note = std::nullopt,
                                                              QString preview = {});
// The sheet of choices; none when dismissed.
QCoro::Task<std::optional<fenk::notes::ChatShareChoice>> askChatShareChoice(QWidget* context, bool group,
                                                                      fenk::notes::ChatShareChoice initial);
// The page a card opens: the editor on its note (with the share as the
// fallback), or the snapshot when the card names no note.
QWidget* noteCardPage(const QString& noteID, const QString& shareID);
// The send-to-chat toast text when sharing is off.
QString shareOffTip(bool owner);

}  // namespace fenk::ui::notebook
