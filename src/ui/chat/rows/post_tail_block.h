#pragma once
// The tail under a channel post's bubble: the author's signature, the eye
// and view count, the comment entry, the add-reaction entry and the latest
// comments (each with its like chip and other reactions) with the line that
// opens them all. Laid out once per row.
#include "ui/chat/row_painter.h"

#include <QRect>
#include <QString>

#include <vector>

class QPainter;

namespace fenk::ui::chat::rows {

class PostTailBlock {
public:
    PostTailBlock() = default;
    PostTailBlock(const RowPostTail& tail, int maxWidth);
    bool empty() const { return size_.isEmpty(); }
    QSize size() const { return size_; }
    void paint(QPainter& p, QPoint topLeft) const;
    // "postComments", "postReact", "latestReact" (value "<comment id>\n<emoji>")
    // or, between the chips of a comment that can be reacted to, "latestChips"
    // (value the comment id) at a point of the block; no action elsewhere.
    RowHit hit(const QPoint& local) const;

private:
    struct Piece {
        QString text{};
        QRect rect{};
        bool accent = false, italic = false, bold = false;
        QString action{};
        QString value{};
        bool chip = false, mine = false;
        bool quote = false;  // a line of the quote chain: muted, with a bar at its left
    };
    std::vector<Piece> pieces_{};
    QRect box_{};  // the latest comments' box
    std::vector<std::pair<QString, QRect>> chipRows_{};  // each comment's reactions, by comment id
    QSize size_{};
};

}  // namespace fenk::ui::chat::rows
