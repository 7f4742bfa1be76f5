#pragma once
// Copying chat messages into a note: each message becomes a grey "from"
// line and its content (text, a picture embed, a link, a labelled line) with
// its caption; the user picks one of the notes they may edit, or a new note,
// in a searchable sheet, and a snack bar offers to open it. The content is appended by the
// back end as an edit, so open editors receive it live.
#include "notes/book/note_records.h"
#include "engine/clock.h"
#include "util/json.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QVBoxLayout;

namespace fenk::imsdk {
class ImMessage;
}

namespace fenk::api {
class BizApi;
}

namespace fenk::ui::notebook {

enum class ClipKind { text, image, video, file, voice, location, card, other };

struct NoteClip {
    QString sender{};
    qint64 time = 0;
    ClipKind kind = ClipKind::other;
    QString text{};  // text, a card's name, a place, or the summary of another kind
    QString url{};   // a picture's, video's or file's address
    QString name{};  // a file's name
    qint64 seconds = 0;  // a voice message's length
    QString caption{};
    QString summary{};  // the message's one-line summary (none for text)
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
// "{m}月{d}日 HH:mm" in local time.
QString clipTime(qint64 ms);
// The user's own notes and the shared ones they may edit matching query,
// newest first (a failed shared list counts as empty).
QCoro::Task<QList<fenk::notes::NoteSummary>> notesToAddTo(api::BizApi& biz, QString query);
// The note to add to, a summary with an empty id for a new one; nothing when dismissed.
QCoro::Task<std::optional<fenk::notes::NoteSummary>> pickNoteToAddTo(QWidget* context);
// True when the messages went into a note; a snack bar then offers to open it.
QCoro::Task<bool> addMessagesToNote(QWidget* context, std::vector<imsdk::ImMessage> messages);

// The bottom sheet listing the notes to add to, searchable.
class AddToNoteSheet : public QWidget {
    Q_OBJECT
public:
    explicit AddToNoteSheet(QWidget* parent = nullptr);
    ~AddToNoteSheet() override;
    bool loaded() const { return loaded_; }
    const QList<fenk::notes::NoteSummary>& notes() const { return notes_; }
    int loads() const { return generation_; }

private:
    QCoro::Task<> load();
    void showList();

    QString query_;
    TimerHandle debounce_;
    int generation_ = 0;
    bool loaded_ = false;
    QList<fenk::notes::NoteSummary> notes_;
    QVBoxLayout* list_ = nullptr;
};

}  // namespace fenk::ui::notebook
