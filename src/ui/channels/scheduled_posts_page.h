#pragma once
// A channel's scheduled posts: the list the back end keeps (each with its
// time, a failure's reason, delete unless it is being sent) and the editor of
// a new one (a text, or one picture, video or file, and its time). The
// back end publishes each at its time in its author's name.
#include "api/records/channel_records.h"
#include "ui/kit/page.h"
#include "ui/kit/painted_list.h"

#include <qcoro/qcorotask.h>
#include <QDateTime>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedLayout;

namespace fenk {
class Im;
}

namespace fenk::ui::channel_ui {

class ScheduledPostList : public PaintedList {
    Q_OBJECT
public:
    explicit ScheduledPostList(const QList<channels::ScheduledPost>& posts, QWidget* parent = nullptr);
    void reload();
    // The title a post is listed with.
    static QString titleOf(const channels::ScheduledPost& post);

signals:
    void deleteClicked(int row);

protected:
    int rowCount() const override { return int(posts_.size()); }
    int rowHeight(int row, int width) const override;
    void paintRow(QPainter& p, int row, const QRect& rect, RowState state) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const QList<channels::ScheduledPost>& posts_;
};

class ScheduledPostsPage : public Page {
    Q_OBJECT
public:
    ScheduledPostsPage(Im& im, QString groupID, QString draft, std::function<void()> onDraftUsed,
                       QWidget* parent = nullptr);

    QCoro::Task<> _load();
    QCoro::Task<> _new();
    QCoro::Task<> _delete(QString postID);
    const QList<channels::ScheduledPost>& posts() const { return posts_; }
    bool loaded() const { return loaded_; }
    bool failed() const { return failed_; }
    const QString& draft() const { return draft_; }
    ScheduledPostList* list() const { return list_; }

signals:
    void changed();

private:
    void rebuild();

    Im& im_;
    QString groupID_, draft_;
    std::function<void()> onDraftUsed_;
    QList<channels::ScheduledPost> posts_;
    bool loaded_ = false, failed_ = false;
    QStackedLayout* stack_ = nullptr;
    QLabel* spinner_ = nullptr;
    QLabel* empty_ = nullptr;
    QPushButton* retry_ = nullptr;
    ScheduledPostList* list_ = nullptr;
};

class ScheduleEditorPage : public Page {
    Q_OBJECT
public:
    ScheduleEditorPage(Im& im, QString groupID, QString draft, QWidget* parent = nullptr);

    ~ScheduleEditorPage() override;
    QCoro::Task<> _pickMedia();
    QCoro::Task<> _pickFile();
    void _clear();
    QCoro::Task<> _when();
    QCoro::Task<> _submit();
    // Takes a picked path as the post's attachment (the kind from its extension).
    void setAttachment(const QString& path, bool asFile);

    int kind() const { return kind_; }
    const QDateTime& when() const { return when_; }
    void setWhen(QDateTime when);
    bool busy() const { return busy_; }
    QPlainTextEdit* text() const { return text_; }

signals:
    // Once: true when a post was scheduled, false when the page closed without one.
    void finished(bool scheduled);

private:
    void rebuild();

    Im& im_;
    QString groupID_;
    int kind_ = 101;
    QString path_, name_;
    QDateTime when_;
    bool busy_ = false, done_ = false, scheduled_ = false;
    QWidget* textBox_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QWidget* attachmentBox_ = nullptr;
    QLabel* attachmentLabel_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* whenButton_ = nullptr;
    QPushButton* submit_ = nullptr;
};

}  // namespace fenk::ui::channel_ui
