#pragma once
// A user's moments album: the cover, then the posts grouped into day rows
// with year headings, painted by one widget. The own album can change its
// cover and starts a post from the camera tile of today's row.
#include "ui/kit/page.h"
#include "ui/kit/painted_list.h"
#include "ui/moments/album_rows.h"

#include <QFont>

namespace fenk::ui {
class AvatarPainter;
}

namespace fenk::ui::moments {

class MomentImages;
class PostList;

// The bold first part of a day label ("13", "Today", "Yesterday"): 26 px
// beside a month, 22 px alone, smaller when the word would not fit the label
// column (a long word for yesterday in some languages).
QFont albumLabelFont(const QString& large, bool withSmall, int columnWidth);

class AlbumView : public PaintedList {
    Q_OBJECT
public:
    AlbumView(QString userID, PostList& list, bool fromMeTab = false, QWidget* parent = nullptr);
    bool own() const;
    // The row leading to the followed authors: on the own album opened from the Me tab.
    bool showsFollowing() const { return fromMeTab_ && own(); }
    // The rows before the day rows: the cover, and the following row when shown.
    int lead() const { return showsFollowing() ? 2 : 1; }
    const QList<AlbumRow>& rows() const { return rows_; }
    QString cover{};  // another user's cover, from the first page
    // The entry box of post index within its day row (viewport coordinates).
    QRect entryRect(int postIndex);
    void regroup();
    // A view shown under the cover (the user's note collections); it takes
    // room only while it is visible.
    void setUnderCover(QWidget* view);

protected:
    int rowCount() const override;
    int rowHeight(int row, int width) const override;
    void paintRow(QPainter& p, int row, const QRect& rect, RowState state) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int underCoverHeight() const;
    void placeUnderCover();
    int entryHeight(int postIndex, int width) const;
    bool strangerNote() const;
    QList<QRect> entries(const AlbumRow& row, const QRect& rect) const;

    QString userID_;
    PostList& list_;
    bool fromMeTab_ = false;
    QList<AlbumRow> rows_;
    AvatarPainter* avatars_;
    MomentImages* images_;
    QWidget* underCover_ = nullptr;
};

class AlbumPage : public Page {
    Q_OBJECT
public:
    // fromMeTab: opened by the Me tab (the own album then leads to the followed authors).
    AlbumPage(QString userID, bool fromMeTab = false, QWidget* parent = nullptr);
    AlbumView* view() const { return view_; }
    PostList& list() const { return *list_; }

private:
    QString userID_;
    PostList* list_;
    AlbumView* view_;
};

}  // namespace fenk::ui::moments
