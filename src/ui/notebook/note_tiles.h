#pragma once
// The painted rows of a notebook list: title and time, the shared line,
// preview and tags, and the note's thumbnail at the right (back-end media
// links only; one that fails leaves its room empty); an empty text when there are none.
#include "notes/book/note_records.h"
#include "ui/kit/painted_list.h"

#include <QHash>
#include <QImage>
#include <QSet>

#include <functional>

namespace fenk::ui::notebook {

class NoteTiles : public PaintedList {
    Q_OBJECT
public:
    explicit NoteTiles(bool shared, QWidget* parent = nullptr);
    void setNotes(const QList<fenk::notes::NoteSummary>& notes, bool trash, QString emptyText, QString emptyHint);
    const fenk::notes::NoteSummary* at(int row) const;
    std::function<QString(const QString& userID)> nameOf;
    QString me;
    // Repaints (names came in).
    void namesChanged() { viewport()->update(); }

protected:
    int rowCount() const override { return int(notes_.size()); }
    int rowHeight(int row, int width) const override;
    void paintRow(QPainter& p, int row, const QRect& rect, RowState state) override;
    void paintEmpty(QPainter& p, const QRect& rect) override;

private:
    QString sharedLine(const fenk::notes::NoteSummary& s) const;
    // The room a tile's thumbnail takes at the right (0 without one).
    static int thumbRoom(const fenk::notes::NoteSummary& s);
    void paintThumb(QPainter& p, const fenk::notes::NoteSummary& s, const QRect& rect);
    void loadThumb(const QString& safeUrl, int widthPx);
    bool shared_;
    bool trash_ = false;
    QList<fenk::notes::NoteSummary> notes_;
    QString emptyText_, emptyHint_;
    // Thumbnails by link, fetched once through the download cache.
    QHash<QString, QImage> thumbs_;
    QSet<QString> thumbsLoading_, thumbsFailed_;
};

}  // namespace fenk::ui::notebook
