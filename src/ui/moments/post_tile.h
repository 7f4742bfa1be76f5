#pragma once
// One post as painted by a feed: the layout is computed once per (post,
// width, fold, popup) and kept by the feed; painting and hit testing read it.
// Author avatar at the left; name, text folded at six lines, media grid,
// mention line, the action row (time, visibility mark, delete, popup, "··")
// and the likes and comments panel at the right.
#include "im/moments/moment_records.h"

#include <QColor>
#include <QRect>
#include <QTextLayout>

#include <functional>
#include <memory>

class QPainter;

namespace fenk::ui {
class AvatarPainter;
struct Tg;
}  // namespace fenk::ui

namespace fenk::ui::moments {

class MomentImages;
using fenk::moments::MomentPost;

// What a point of a tile does.
struct TileHit {
    enum Kind { none, avatar, name, text, expand, media, visibility, remove, more, like, comment, liker, commentRow };
    Kind kind = none;
    int index = -1;  // media cell, liker or comment
};

struct TileInput {
    QString me{};
    bool expanded = false, menuOpen = false, dark = false;
    std::function<QString(const QString&)> nameOf{};
    QString visibilityTip{};
};

struct TileLayout {
    int width = 0, height = 0;
    QRect avatar{}, name{}, expand{}, mention{}, time{}, visibility{}, remove{}, more{}, popup{}, like{},
        comment{}, panel{};
    std::shared_ptr<QTextLayout> text{}, likes{};
    int textLines = 0;
    bool folds = false;     // the text exceeds six lines
    bool popupLiked = false;
    int foldedLine = -1;    // the line shown cut with an ellipsis
    QList<QRect> cells{};
    QList<QPair<int, int>> likeRanges{};  // text range of each liker's name
    QPointF likesAt{};
    struct CommentLine {
        std::shared_ptr<QTextLayout> layout{};
        QRect rect{};
    };
    QList<CommentLine> comments{};
    QString nameText{}, timeText{}, mentionText{};
};

QColor momentNameColor(bool dark);
TileLayout layoutTile(const MomentPost& post, int width, const TileInput& in);
TileHit hitTile(const TileLayout& layout, const MomentPost& post, QPoint at);

struct TilePaint {
    const Tg* tg = nullptr;
    bool dark = false;
    AvatarPainter* avatars = nullptr;
    MomentImages* images = nullptr;
    std::function<QString(const QString&)> faceOf{};
    TileHit hovered{};
};
void paintTile(QPainter& p, const TileLayout& layout, const MomentPost& post, QPoint origin,
               const TilePaint& env);

// The cover header of the timeline and the album: the cover (or a dark
// gradient with a hint when it can be changed), the owner's name and avatar
// hanging over its lower edge. Its height at a width, and the avatar's box.
int coverHeaderHeight(int width);
QRect coverAvatarRect(const QRect& header);
void paintCoverHeader(QPainter& p, const QRect& header, const QString& userID, const QString& cover, bool canChange,
                      const TilePaint& env);

// The grid of a post's media inside width a: cells relative to (0, 0).
QList<QRect> mediaCells(const QList<fenk::moments::MomentMedia>& media, int available);

}  // namespace fenk::ui::moments
