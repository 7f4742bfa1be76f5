#pragma once
// The comments page's one painted list: the post (its text, time and
// reactions) first, then one tile per comment (avatar, name and time, the
// quote chain folded when long, the text, the like chip and the other
// reactions, more choices while the pointer is over the tile, "Reply", the
// "more" mark), then a last row for the list's state (loading, retry, empty,
// load more). A click reports what it hit.
#include "ui/kit/painted_list.h"

#include <QSet>
#include <QString>

#include <functional>
#include <vector>

namespace fenk::ui {
class AvatarPainter;
}

namespace fenk::ui::channel_ui {

class CommentsPage;

// What a click on the list hit: an action and its value (emoji or comment id).
struct CommentHit {
    QString action{};  // postReact, postAdd, react, reply, more, expand, retry, loadMore
    QString comment{};
    QString value{};
};

// Laid-out parts of one row, in the row's coordinates.
struct CommentPiece {
    QRect rect{};
    QString text{};
    int kind = 0;  // see comment_list.cpp
    bool mine = false;
    CommentHit hit{};
};

class CommentList : public PaintedList {
    Q_OBJECT
public:
    explicit CommentList(CommentsPage& page, QWidget* parent = nullptr);
    void reload();
    // The parts of a row laid out at a width (also what tests inspect).
    std::vector<CommentPiece> pieces(int row, int width, int* height = nullptr) const;
    // The hit at a point of the viewport.
    CommentHit hitAt(const QPoint& viewportPos) const;
    bool expanded(const QString& commentID) const { return expanded_.contains(commentID); }

signals:
    void hitClicked(const fenk::ui::channel_ui::CommentHit& hit, QPoint globalPos);

protected:
    int rowCount() const override;
    int rowHeight(int row, int width) const override;
    void paintRow(QPainter& p, int row, const QRect& rect, RowState state) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    CommentsPage& page_;
    QSet<QString> expanded_;
    AvatarPainter* avatars_ = nullptr;
    int hoverRow_ = -1;
};

}  // namespace fenk::ui::channel_ui
