/*
 * Converts note cards to and from the JSON text carried by a chat message. parseNoteCard() checks
 * the message's content type and hands its data to noteCardFromData(), which accepts what toData()
 * writes.
 */
#include "notes/book/note_card.h"

#include "util/json_read.h"
#include "notes/book/note_records.h"

namespace fenk::notes {

QString NoteCard::toData() const {
    Json j = {{"type", "notecard"}, {"share", share.toStdString()}};
    if (!note.isEmpty()) j["note"] = note.toStdString();
    j["title"] = title.toStdString();
    j["preview"] = preview.toStdString();
    j["thumb"] = thumb.toStdString();
    return QString::fromStdString(j.dump());
}

NoteCard NoteCard::withNote(const QString& noteID) const {
    NoteCard c = *this;
    c.note = noteID;
    return c;
}

std::optional<NoteCard> noteCardFromData(const std::optional<QString>& data) {
    // Parsing with exceptions off turns missing or broken text into a discarded value, which fails
    // the is_object() test below.
    const Json j = Json::parse(data.value_or(QString()).toStdString(), nullptr, false);
    if (!j.is_object() || noteText(j, "type") != QLatin1String("notecard")) return std::nullopt;
    NoteCard c{noteText(j, "share"), noteText(j, "note"), noteText(j, "title"), noteText(j, "preview"), noteText(j, "thumb")};
    // Title and preview alone do not make a card: without a share or a note id there is nothing to
    // open.
    if (c.share.isEmpty() && c.note.isEmpty()) return std::nullopt;
    return c;
}

std::optional<NoteCard> parseNoteCard(const Json& message) {
    if (kinds::contentType(message) != 110) return std::nullopt;
    return noteCardFromData(QString::fromStdString(kinds::customData(message)));
}

}  // namespace fenk::notes
