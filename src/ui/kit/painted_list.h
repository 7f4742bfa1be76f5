#pragma once
// A list painted by one widget: a subclass says how high each row is at a
// width and paints one row; this class keeps the rows' cumulative tops, finds
// the first visible row by binary search, paints only the visible ones, and
// handles hover, the current row, keyboard moves (Up/Down, Home/End, Enter),
// clicks, context menus and, when enabled, dragging a row to a new place.
// No widget per row.
#include <QAbstractScrollArea>

#include <vector>

namespace fenk::ui {

class PaintedList : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit PaintedList(QWidget* parent = nullptr);

    int count() const { return int(tops_.size()) - 1; }
    // The row under a point of the viewport; -1 for none.
    int rowAt(int viewportY) const;
    // The row's rectangle in viewport coordinates.
    QRect rowRect(int row) const;
    int hovered() const { return hovered_; }
    int current() const { return current_; }
    void setCurrent(int row);
    void scrollToRow(int row);
    // Rows may be dragged to another place (moved is emitted on the drop).
    void setDragReorder(bool on) { dragReorder_ = on; }
    // Whether a row can take the current-row mark (headers cannot).
    virtual bool selectable(int row) const;
    // Whether a row's height is measured rather than still guessed.
    bool rowMeasured(int row) const { return row >= 0 && row < count() && !guessed_[size_t(row)]; }

signals:
    void activated(int row);
    void menuRequested(int row, QPoint globalPos);
    // The row dropped at position to, counted in the list before the move.
    void moved(int from, int to);

protected:
    // Recomputes every top after the number of rows or their heights changed.
    void relayoutRows();
    // Measures one row again after its content changed (the others keep theirs).
    void rowResized(int row);
    // Rows [first, first + n) were inserted; the others keep the heights
    // measured so far, and rows in view stay in place.
    void rowsInserted(int first, int n);
    virtual int rowCount() const = 0;
    virtual int rowHeight(int row, int width) const = 0;
    // A cheap guess of a row's height for rows whose exact height needs text
    // laid out; -1 (the default) measures the row at once. Guessed rows are
    // measured when they come near the viewport, keeping the rows in view in
    // place, so a long list is handed over without laying out every row.
    virtual int estimatedRowHeight(int /*row*/, int /*width*/) const { return -1; }
    struct RowState {
        bool hovered = false, current = false, pressed = false;
    };
    virtual void paintRow(QPainter& p, int row, const QRect& rect, RowState state) = 0;
    virtual void paintEmpty(QPainter&, const QRect&) {}

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    int contentY(int viewportY) const;
    void updateRange();
    // Measures guessed rows from a screen above the viewport to a screen
    // below it; rows above the first visible one move the scroll position by
    // what they grew, so the rows in view stay where they are.
    void measureNearViewport();
    void measureRow(int row);
    void retop(int from);
    int dropIndex(int viewportY) const;
    void setHovered(int row);
    void moveCurrent(int step);

    std::vector<int> tops_{0};  // tops_[i]: top of row i; tops_.back(): total height
    std::vector<int> heights_;
    std::vector<char> guessed_;  // the row's height is still an estimate
    int guesses_ = 0;
    bool measuring_ = false;
    int lastWidth_ = -1;
    int hovered_ = -1, current_ = -1, pressed_ = -1;
    bool dragReorder_ = false, dragging_ = false;
    QPoint pressPos_;
    int dropAt_ = -1;
};

}  // namespace fenk::ui
