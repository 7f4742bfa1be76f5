#pragma once
// Markdown-like shortcuts in the note editor: when a typed character
// completes a sequence ("# ", "- ", "1. ", "[] ", "> ", "```", "---",
// **bold**, ~~strike~~, `code`, *italic*), the markers are removed and the
// format is set, as one ordinary local edit, right after the keystroke.
// Pastes, remote changes and the page's own changes never trigger it.
#include "notes/delta/delta.h"

#include <QObject>
#include <QPointer>

namespace fenk::ui::notes {

class NoteTextEdit;

class NoteMarkdown : public QObject {
    Q_OBJECT
public:
    explicit NoteMarkdown(NoteTextEdit* editor);
    // The rewrite for the character c typed before position p (also run by tests).
    void apply(qint64 p, QChar c);

private:
    void onChange(const fenk::notes::Delta& change, bool typed);

    QPointer<NoteTextEdit> editor_;
    bool busy_ = false;
};

}  // namespace fenk::ui::notes
