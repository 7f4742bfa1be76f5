#pragma once
// Edits the back end has not acknowledged yet, kept in a small file per note
// in the profile so that they outlive the app (a crash, a kill, a power cut of
// the app only): the live session writes its in-flight and waiting changes
// with the revision they are based on after every change of them, and the
// editor page its unsaved title and tags. The next open of the note replays
// them. Files are replaced whole (written beside, then renamed) and are not
// synced to disk per keystroke: the system keeps them when the app dies.
#include "notes/delta/delta.h"

#include <QStringList>

#include <optional>

namespace fenk::notes {

struct JournalEdits {
    QString cid{};  // the client id the edits were sent with: the back end knows a resend by it
    qint64 rev = 0;
    std::optional<Delta> outstanding{};
    std::optional<Delta> buffer{};
};

struct JournalMeta {
    std::optional<QString> title{};
    std::optional<QStringList> tags{};
};

// A note that was being made when the app stopped, before the back end
// answered its create.
struct JournalNewNote {
    QString key{};
    QString title{}, folder{};
    QStringList tags{};
    Delta doc{};
};

class NoteJournal {
public:
    // Bigger files are not read back (a pending edit is never that big).
    static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

    explicit NoteJournal(QString folder);
    const QString& folder() const { return folder_; }

    std::optional<JournalEdits> edits(const QString& noteID) const;
    // Without anything pending, the file goes.
    void setEdits(const QString& noteID, const JournalEdits& edits);
    std::optional<JournalMeta> meta(const QString& noteID) const;
    void setMeta(const QString& noteID, const JournalMeta& meta);

    std::vector<JournalNewNote> newNotes() const;
    void setNewNote(const JournalNewNote& note);
    void dropNewNote(const QString& key);

private:
    QString file(const QString& name) const;
    void put(const QString& name, const Json& value);
    void drop(const QString& name);
    Json get(const QString& name) const;

    QString folder_;
};

}  // namespace fenk::notes
