#pragma once
// Copying chat messages into a note: each message becomes a grey "from"
// line and its content (text, a picture embed, a link); the user picks one
// of the notes they may edit, or a new note. The content is appended by the
// back end as an edit, so open editors receive it live.
#include "notes/book/note_records.h"
#include "util/json.h"

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QWidget;

namespace fenk::imsdk {
class ImMessage;
}

namespace fenk::ui::notebook {

struct NoteClip {
    QString sender{};
    qint64 time = 0;
    bool image = false;
    QString text{};  // the text, or the message's summary for other kinds
    QString url{};   // a picture's address
};

struct NoteAppendContent {
    Json ops = Json::array();
    QString text{}, thumb{}, title{};
    QString delta() const;
};

std::optional<NoteClip> clipOf(const imsdk::ImMessage& m, const QString& me);
// thumbHost: the back end's own origin; a picture served by its file store
// there becomes the note's thumbnail.
NoteAppendContent buildNoteContent(std::vector<NoteClip> clips, const QString& thumbHost);
// True when the messages went into a note.
QCoro::Task<bool> addMessagesToNote(QWidget* context, std::vector<imsdk::ImMessage> messages);

}  // namespace fenk::ui::notebook
