#pragma once
// The comment threads of the open note beside the editor: open threads in
// document order, then the resolved ones (folded until opened); each with its
// quote, comments (mentions in the accent colour) and actions (reply, resolve
// or reopen, delete for the author or the note's owner, jump to the text).
// One composer writes a new comment on the selection or a reply; typing "@"
// offers the people who can see the note, and picked names are sent as
// mentions.
#include "notes/comments/note_comment.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTextBrowser;
class QListWidget;

namespace fenk::notes {
class NoteCommentsModel;
}

namespace fenk::ui::notes {

struct CommentDraft {
    qint64 index = 0;
    qint64 length = 0;
    QString quote{};
};

struct CommentsPanelArgs {
    fenk::notes::NoteCommentsModel* model = nullptr;
    QString me{};
    bool isOwner = false;
    std::function<QString(const QString&)> nameOf{};
    // (user id, display name) pairs offered for mentions.
    std::function<QList<std::pair<QString, QString>>()> people{};
    std::function<void(const fenk::notes::NoteComment&)> jump{};
    std::function<void()> close{};
};

class NoteCommentsPanel : public QWidget {
    Q_OBJECT
public:
    explicit NoteCommentsPanel(CommentsPanelArgs args, QWidget* parent = nullptr);
    void setDraft(std::optional<CommentDraft> draft);
    void setFocusComment(const QString& id);
    // Sends what the composer holds (the send button; tests).
    void send();
    QLineEdit* input() const { return input_; }
    QListWidget* suggestions() const { return suggestions_; }
    QTextBrowser* threads() const { return threads_; }
    bool resolvedOpen() const { return resolvedOpen_; }
    // The jump of a thread's card (a tap on it).
    void jumpTo(const QString& commentId);
    // Picks a suggested person for the "@" being typed.
    void pick(const QString& userID, const QString& name);

private:
    void rebuild();
    void typed();
    void act(const QUrl& link);
    QCoro::Task<> sendNow(QString text, QStringList mentions);

    CommentsPanelArgs args_;
    std::optional<CommentDraft> draft_;
    QString replyTo_;
    QString focus_;
    bool sending_ = false;
    bool resolvedOpen_ = false;
    QList<std::pair<QString, QString>> picked_;
    QLabel* quote_ = nullptr;
    QLineEdit* input_ = nullptr;
    QPushButton* sendButton_ = nullptr;
    QListWidget* suggestions_ = nullptr;
    QTextBrowser* threads_ = nullptr;
};

// "HH:mm" today, "MM-dd HH:mm" this year, else "yyyy-MM-dd HH:mm"; "" below 1.
QString commentTime(qint64 ms, qint64 nowMs);

}  // namespace fenk::ui::notes
