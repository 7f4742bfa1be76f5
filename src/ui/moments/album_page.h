#pragma once
// A user's moments album: the cover, then the posts grouped into day rows
// with year headings, painted by one widget. The own album can change its
// cover and starts a post from the camera tile of today's row.
#include "ui/kit/page.h"
#include "ui/kit/painted_list.h"
#include "ui/moments/album_rows.h"

namespace fenk::ui {
class AvatarPainter;
}

namespace fenk::ui::moments {

class MomentImages;
class PostList;

class AlbumView : public PaintedList {
    Q_OBJECT
public:
    AlbumView(QString userID, PostList& list, QWidget* parent = nullptr);
    bool own() const;
    const QList<AlbumRow>& rows() const { return rows_; }
    QString cover{};  // another user's cover, from the first page
    // The entry box of post index within its day row (viewport coordinates).
    QRect entryRect(int postIndex);
    void regroup();

protected:
    int rowCount() const override;
    int rowHeight(int row, int width) const override;
    void paintRow(QPainter& p, int row, const QRect& rect, RowState state) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    int entryHeight(int postIndex, int width) const;
    bool strangerNote() const;
    QList<QRect> entries(const AlbumRow& row, const QRect& rect) const;

    QString userID_;
    PostList& list_;
    QList<AlbumRow> rows_;
    AvatarPainter* avatars_;
    MomentImages* images_;
};

class AlbumPage : public Page {
    Q_OBJECT
public:
    AlbumPage(QString userID, QWidget* parent = nullptr);
    AlbumView* view() const { return view_; }
    PostList& list() const { return *list_; }

private:
    QString userID_;
    PostList* list_;
    AlbumView* view_;
};

}  // namespace fenk::ui::moments
