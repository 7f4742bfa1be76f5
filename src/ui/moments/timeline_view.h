#pragma once
// The moments timeline painted by one widget: the cover header, the pill of
// new interactions, one tile per post and the list's footer. Tiles are laid
// out when they come near the viewport and kept per post until the post, the
// width, the people cache or the theme changes; a change event re-measures
// only its own row, and a further page adds only its own rows.
#include "ui/kit/painted_list.h"
#include "ui/moments/post_tile.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <functional>

namespace fenk::ui {
class AvatarPainter;
}

namespace fenk::ui::moments {

class MomentImages;
class MomentsHost;
class PostList;

struct TimelineActions {
    std::function<void()> onCover{}, onAvatar{}, onInbox{};
    std::function<void(const QString& userID)> openProfile{};
    std::function<void(const MomentPost& post, int index)> openMedia{};
};

class TimelineView : public PaintedList {
    Q_OBJECT
public:
    // header: the cover and the pill rows above the posts (the timeline and the album).
    // withHeader: the cover and the pill above the posts (the timeline); a
    // single post's page shows the posts alone.
    TimelineView(PostList& list, MomentsHost& host, TimelineActions actions, bool withHeader = true,
                 QWidget* parent = nullptr);

    int headerRows() const { return headerRows_; }
    // A widget shown as the row under the cover and the pill (the stories
    // row); it scrolls with the timeline. Only with the header.
    void setLead(QWidget* lead);
    QWidget* lead() const { return lead_; }
    int postRow(int index) const { return headerRows_ + index; }
    // The tile of a post as laid out now (tests, hit checks); none when not listed.
    std::optional<TileLayout> tileOf(const QString& postID);
    // Rows handed over since the last full layout (the bench's figure of laziness).
    int laidOutTiles() const { return int(tiles_.size()); }
    QString emptyText{};
    // The point inside the viewport of a spot of a post's tile.
    QPoint pointIn(const QString& postID, const QRect& inTile);

protected:
    int rowCount() const override;
    int rowHeight(int row, int width) const override;
    int estimatedRowHeight(int row, int width) const override;
    void paintRow(QPainter& p, int row, const QRect& rect, RowState state) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeLead();
    struct Tile {
        TileLayout layout{};
        int width = -1, peopleTick = -1;
        bool dark = false, menuOpen = false, expanded = false;
        bool fresh = false;  // laid out for the post now listed
    };
    const TileLayout& tile(int index, int width) const;
    TileInput inputFor(const MomentPost& post) const;
    int coverHeight(int width) const;
    int pillHeight() const;
    int footerHeight() const;
    void paintCover(QPainter& p, const QRect& rect);
    void paintPill(QPainter& p, const QRect& rect);
    void paintFooter(QPainter& p, const QRect& rect);
    void listChanged(int index);
    void clickPost(int index, QPoint local);
    void clickHeader(int row, QPoint local, const QRect& rect);
    void retile(const QString& postID);
    bool dark() const;

    PostList& list_;
    MomentsHost& host_;
    TimelineActions actions_;
    AvatarPainter* avatars_;
    MomentImages* images_;
    mutable QHash<QString, Tile> tiles_;
    QSet<QString> expanded_{};
    QRect retryRect_{};
    int pressRow_ = -1;
    int headerRows_ = 2;
    QPointer<QWidget> lead_;
};

}  // namespace fenk::ui::moments
