#pragma once
// A note sent into a chat: a custom message (content type 110) whose data
// names the note, a snapshot of it ("share"), or both.
#include "util/json.h"

#include <QString>

#include <optional>

namespace fenk::notes {

struct NoteCard {
    QString share{}, note{}, title{}, preview{}, thumb{};

    // The custom data: "type", "share", "note" (only when set), "title", "preview", "thumb".
    QString toData() const;
    NoteCard withNote(const QString& noteID) const;
    bool operator==(const NoteCard&) const = default;
};

std::optional<NoteCard> noteCardFromData(const std::optional<QString>& data);
// The card of a message (its JSON as the IM core gives it); none for any other message.
std::optional<NoteCard> parseNoteCard(const Json& message);

}  // namespace fenk::notes
