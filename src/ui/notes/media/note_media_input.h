#pragma once
// Pictures and videos that reach a note from outside: files or a picture on
// the clipboard, a web page's HTML with pictures, files dropped onto the text
// and files picked with the toolbar. Each becomes an upload job at its place
// in the document: the caret (after any words pasted with a picture), the
// position under the drop point, or where a picture stood in the pasted text.
// Files are read and pictures encoded on worker threads.
#include "notes/delta/delta.h"
#include "notes/media/note_clip.h"

#include <qcoro/qcorotask.h>

#include <QObject>

#include <functional>
#include <map>
#include <optional>

class QMimeData;

namespace fenk::ui::notes {

class NoteTextEdit;

// A pasted HTML fragment as note content: its text and its pictures as image
// embeds, blocks separated by line breaks.
fenk::notes::Delta htmlToDelta(const QString& html);

class NoteMediaInput : public QObject {
    Q_OBJECT
public:
    struct Env {
        NoteTextEdit* editor = nullptr;
        fenk::notes::media::NoteImageJobs* jobs = nullptr;
        std::function<bool()> editable{};
        // Whether a picture URL is on the back end's own host.
        std::function<bool(const QString& url)> own{};
        std::function<void(const QString& text)> toast{};
    };
    NoteMediaInput(Env env, QObject* parent);

    // The editor's paste and drop hook.
    bool take(const QMimeData* source, std::optional<qint64> dropAt);
    // Files picked or dropped, queued at position once read.
    void addFiles(const QStringList& paths, qint64 position, bool dropped);
    // Keeps the positions of reads in flight with the document.
    void shift(const fenk::notes::Delta& change);
    // Videos within the video limit; a toast for each one over it.
    std::vector<fenk::notes::media::NoteVideo> takeVideos(const std::vector<fenk::notes::media::NoteVideo>& videos);
    int reading() const { return int(waiting_.size()); }

signals:
    void queued();

private:
    QCoro::Task<> readFiles(QStringList paths, int ticket, bool dropped);
    QCoro::Task<> encodeImage(QImage image, int ticket);
    // Replaces the selection by text; the position after it.
    qint64 replaceSelection(const QString& words);
    bool richPaste(const QString& html);
    int park(qint64 position);
    std::optional<qint64> unpark(int ticket);

    Env env_;
    std::map<int, qint64> waiting_;  // reads in flight: ticket -> position
    int tickets_ = 0;
};

}  // namespace fenk::ui::notes
