#pragma once
// The comments of a square story in a bottom sheet: a title with the count
// and a close button, one painted list of the comments (avatar, name, an
// "author" badge for the story's owner, the text, its age, a more button),
// and the input bar. A comment's actions are copy, delete (its author and
// the story's owner) and report (anyone but its author). The sheet answers
// the number of loaded comments when closed, nothing while still loading.
#include "feed/story_records.h"
#include "util/json.h"

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace fenk::ui {
class AvatarPainter;
class CommentInputBar;
}  // namespace fenk::ui

namespace fenk::ui::stories {

using fenk::stories::Story;
using fenk::stories::StoryComment;

struct CommentsEnv {
    QString me{};
    std::function<QCoro::Task<QList<StoryComment>>(QString storyID)> load{};
    std::function<QCoro::Task<StoryComment>(QString storyID, QString text)> add{};
    std::function<QCoro::Task<>(QString storyID, QString commentID)> remove{};
    // The report sheet for a target.
    std::function<QCoro::Task<>(const QWidget* context, Json target)> report{};
    // Asks for names and faces (not awaited).
    std::function<void(const QStringList& users)> ensurePeople{};
    std::function<QString(const QString& user)> nameOf{};
    std::function<QString(const QString& user)> faceOf{};
    // Picks one of the actions; tests answer without a sheet.
    std::function<QCoro::Task<std::optional<QString>>(const QWidget* context, QStringList choices)> choose{};
    // Asks before deleting; tests answer without a dialog.
    std::function<QCoro::Task<bool>(const QWidget* context)> confirmDelete{};
};

// What may be done with a comment: "copy" always, "delete" for its author
// and the story's owner, "report" unless it is one's own.
QStringList commentChoices(const QString& me, const Story& story, const StoryComment& comment);
// The report target of a comment; nothing for one's own.
std::optional<Json> commentReportTarget(const Story& story, const StoryComment& comment, const QString& me);

// The painted rows; each row's more button, a long press and a right click
// open its actions.
class StoryCommentList : public QWidget {
    Q_OBJECT
public:
    explicit StoryCommentList(QWidget* parent = nullptr);
    ~StoryCommentList() override;
    void set(const QList<StoryComment>* comments, QString owner, const CommentsEnv* env);
    // The row at y (widget coordinates), -1 for none; the more button's box of a row.
    int rowAt(int y) const;
    QRect moreBox(int row) const;
    void scrollToEnd();
    std::function<void(int row)> onActions;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void measure();
    const QList<StoryComment>* comments_ = nullptr;
    const CommentsEnv* env_ = nullptr;
    QString owner_{};
    QList<int> tops_{};  // each row's top in content coordinates, then the end
    int scroll_ = 0;
    QPoint pressAt_{};
    qint64 pressMs_ = 0;
    std::unique_ptr<ui::AvatarPainter> avatars_;
};

class StoryCommentsSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxChars = 200;
    StoryCommentsSheet(CommentsEnv env, Story story, QWidget* parent = nullptr);
    ~StoryCommentsSheet() override;

    bool loaded() const { return loaded_; }
    const QList<StoryComment>& comments() const { return comments_; }
    QString error() const { return error_; }
    bool sending() const { return sending_; }
    ui::CommentInputBar* input() const { return input_; }
    // The answer of the sheet: the loaded count, nothing before the load ended well.
    std::optional<int> count() const;

    QCoro::Task<> load();
    QCoro::Task<> send();
    // One action on a comment; true when it was deleted.
    QCoro::Task<bool> act(StoryComment comment, QString action);
    QCoro::Task<> actions(StoryComment comment);
    // Closes the sheet with the count (the close button, Escape).
    void finish();

signals:
    void changed();

protected:
    void keyPressEvent(QKeyEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();
    CommentsEnv env_;
    Story story_;
    QList<StoryComment> comments_;
    bool loaded_ = false, failed_ = false, sending_ = false;
    QString error_{};
    QLabel* title_ = nullptr;
    QLabel* state_ = nullptr;
    StoryCommentList* list_ = nullptr;
    ui::CommentInputBar* input_ = nullptr;
};

// Opens the sheet over context's window; resolves with the comment count,
// or nothing when it closed before the comments were loaded.
QCoro::Task<std::optional<int>> showStoryComments(QWidget* context, CommentsEnv env, Story story);

}  // namespace fenk::ui::stories
