#pragma once
// The comments under a feed note, painted by one widget: avatar, who wrote
// it (and to whom), the text and its time. A tap answers a comment; a long
// press or a secondary click asks to delete one the user may delete.
#include "im/moments/moment_records.h"

#include <QTimer>
#include <QWidget>

#include <functional>

namespace fenk::ui {
class AvatarPainter;
}

namespace fenk::ui::feed {

class NoteComments : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;

    explicit NoteComments(QWidget* parent = nullptr);
    void setComments(QList<fenk::moments::MomentComment> comments);
    const QList<fenk::moments::MomentComment>& comments() const { return comments_; }
    // Whether the signed-in user may delete a comment (its writer or the note's).
    std::function<bool(const fenk::moments::MomentComment&)> mayDelete;
    // The comment under a point, -1 for none.
    int commentAt(QPoint pos) const;
    QRect commentRect(int index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void replyTo(const fenk::moments::MomentComment& comment);
    void deleteAsked(const fenk::moments::MomentComment& comment);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int rowHeight(int index, int width) const;
    void askDelete(int index);

    QList<fenk::moments::MomentComment> comments_;
    AvatarPainter* avatars_;
    QTimer hold_;
    int pressed_ = -1;
    bool held_ = false;
};

}  // namespace fenk::ui::feed
