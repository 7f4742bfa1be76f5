#pragma once
// The chat's history in one painting widget: every loaded row has a height
// cached for the current width (after a width change, rows away from the
// viewport keep their old height until slices between frames measure them;
// a reload that brings many rows never measured gives those away from the
// viewport an estimated height, measured the same way),
// only rows near the viewport hold a layout,
// the first visible row is found by binary search over cumulative heights,
// and clicks reach rows through hit testing. The newest row sits at the
// bottom; offsets count from there (0 is the newest end), as the chat's
// paging and jump rules think of them.
#include "ui/chat/row_painter.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTimer;
class QVariantAnimation;

namespace fenk::ui::chat {

class MessageList : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Rows within this many viewport heights above and below keep their layouts.
    static constexpr double kLayoutMargin = 1.0;
    static constexpr int kSpinnerHeight = 36;
    // After a width change, rows away from the viewport are measured in
    // slices of at most this many rows (and about 4 ms) between frames.
    static constexpr int kSliceRows = 64;
    // A reload bringing more never-measured rows than this measures only
    // those near the viewport at once; the others start from an estimate.
    static constexpr int kMeasureAtOnce = kSliceRows;
    // The estimate while no row was measured yet.
    static constexpr int kEstimatedRowHeight = 56;

    explicit MessageList(const RowSource& source, QWidget* parent = nullptr);
    ~MessageList() override;

    void setPainter(std::unique_ptr<RowPainter> painter);
    // The source's rows changed (added, removed, reordered): what the user
    // sees stays where it is; at the newest end the view follows new rows.
    void reload();
    // The source gained count rows before its first (an older page): only
    // those are measured, so a page costs the same however long the list is.
    void prepended(int count);
    // The source gained count rows after its last (a newer page): the rows
    // shown stay where they are, even at the newest end.
    void appended(int count);
    // The source let its first (or last) count rows go: the rows shown stay
    // where they are, and the cost is that of the rows that went.
    void droppedOldest(int count);
    void droppedNewest(int count);
    // One row's look changed (its message or state): laid out again at the
    // next reload or refresh.
    void invalidate(const QString& key);
    // Lays out invalidated rows (keeping the view still) and repaints.
    void refresh();
    // A spinner row above the oldest row, while older history may follow.
    void setOlderSpinner(bool shown);
    bool olderSpinner() const { return spinner_; }

    int offset() const;
    int maxOffset() const;
    void setOffset(int offset);
    void animateToOffset(int offset, int ms = 250);
    bool atNewest() const { return offset() <= 0; }

    bool hasRow(const QString& key) const { return index_.contains(key); }
    // What the source's row of key shows now, asked of the source (none: no such row).
    std::optional<RowState> stateOf(const QString& key) const;
    // Scrolls so that the row is centred; false when there is no such row.
    bool centerOn(const QString& key, bool animated = true);
    // The row under a viewport point, -1 for none.
    int rowAt(const QPoint& pos) const;
    QString keyAt(const QPoint& pos) const;
    // The first and last rows the viewport covers at its scroll position
    // (whether or not the list is shown); -1 for both when there are none.
    std::pair<int, int> rowsInView() const;
    // Keys of the rows that overlap the viewport now, oldest first.
    QStringList visibleKeys() const;
    // The messages of those rows, read from the source (no search by key).
    std::vector<const imsdk::ImMessage*> visibleMessages() const;
    // What lies under a viewport point on a row drawn now (nothing while
    // picking messages); key gets the row's key.
    RowHit hitAt(const QPoint& pos, QString* key = nullptr) const;
    // Rows whose layouts are held now (bounded by the viewport window).
    int layoutsHeld() const;
    int rowCount() const { return int(rows_.size()); }
    int contentHeight() const;
    // Rows still to be measured at the current width (their heights are estimates).
    int roughRows() const { return roughLeft_; }

    // Selection mode: every row gets a leading pick mark, picked rows are
    // tinted, and a click anywhere on a row toggles it (pickToggled) instead
    // of reaching the row. An empty function ends the mode.
    static constexpr int kPickGutter = 40;
    void setPicking(std::function<bool(const QString& key)> isPicked);
    bool picking() const { return bool(isPicked_); }

    // Text selection inside one bubble (message_list_selection.cpp): a left
    // press on its text and a drag select characters, a left click anywhere
    // clears them, a double click takes a word, the copy key copies them.
    // Only that row repaints.
    QString selectedText() const { return selText_; }
    void clearTextSelection();
    // The character under a viewport point in its row's selectable text
    // (-1 off any); key gets the row's key.
    int textCursorAt(const QPoint& pos, QString* key = nullptr) const;

signals:
    void scrolled();
    void rowClicked(const QString& key, const fenk::ui::chat::RowHit& hit);
    void pickToggled(const QString& key);
    void textSelectionChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Row {
        QString key;
        int height = 0;
        bool stale = true;
        // It held a layout when it went stale (on screen or near it): the
        // layout measuring makes is kept for painting rather than made twice.
        bool keep = false;
        // Measured at an older width, or never: its height is an estimate
        // until a slice, or scrolling near it, measures it.
        bool rough = false;
        std::unique_ptr<RowLayout> layout;
    };
    struct Anchor {
        bool newest = true;
        QString key;
        int delta = 0;  // the row's top minus the scroll value
    };

    int width() const;
    Anchor anchor() const;
    // The first visible row's place even at the newest end: rows added or
    // taken below it do not move the view.
    Anchor keyedAnchor() const;
    // Takes a row out of the index and the rough count (it leaves the list).
    void forget(const Row& row);
    void restore(const Anchor& a);
    void measure(int index);
    // Marks the row stale, dropping its layout (kept by the next measure when it had one).
    void dropLayout(Row& row);
    void measureStale();
    // Many rows never measured (a reload after a jump or with cleared text
    // measures): they go rough with the mean measured height.
    void estimateUnmeasured();
    // The rows' width changed: those near the viewport are measured now, the
    // others go rough and are measured in slices.
    void widthChanged();
    // Measures the rough rows within reach of the anchor (a viewport and its
    // margins); true when any was measured (tops are then to be rebuilt).
    bool measureNear(const Anchor& a);
    // Measures rough rows near the viewport, holding the anchor where it is.
    void settle(const Anchor& a);
    // One slice of the rough rows, outward from the viewport.
    void measureSlice();
    // The source's row at index is still the listed one (it may have changed
    // and not been reloaded yet).
    bool sourceHas(int index) const;
    void rebuildTops();
    int top(int index) const { return tops_[size_t(index)] + topBase_; }
    // The row holding key, -1 for none.
    int rowOf(const QString& key) const;
    void updateRange();
    int topPad() const;
    int firstVisible() const;
    std::vector<int> visibleRows() const;
    void trimLayouts(int first, int last);
    // The row's area in viewport coordinates.
    QRect rowRect(int index) const;
    // Starts a selection when a left press lands on text.
    void pressForSelection(const QPoint& pos);
    void dragSelectionTo(const QPoint& pos);
    // Ends the press; true when it selected text (then it is no click).
    bool releaseSelection();
    void repaintSelectedRow();
    void paintSelection(QPainter& p, int index, const QRect& rect) const;

    const RowSource& source_;
    std::unique_ptr<RowPainter> painter_;
    // Deques with bases, so that rows put before the first (older pages) move
    // nothing already there: the top of row i is tops_[i] + topBase_ (the
    // last entry is the total height), its index in index_ is i - indexBase_.
    std::deque<Row> rows_;
    std::deque<int> tops_;
    int topBase_ = 0;
    // Rows that may hold a layout (only painting makes them), so trimming
    // looks at these and not at every loaded row on each frame.
    std::vector<int> held_;
    QHash<QString, int> index_;
    int indexBase_ = 0;
    bool spinner_ = false;
    bool staleRows_ = false;
    int roughLeft_ = 0;
    bool settling_ = false;
    QTimer* slices_ = nullptr;
    int measuredWidth_ = 0;
    QPoint pressAt_;
    int pressRow_ = -1;
    QPointer<QVariantAnimation> animation_;
    std::function<bool(const QString&)> isPicked_;
    struct TextSelection {
        QString key;
        int anchor = -1, cursor = -1;
    };
    TextSelection sel_;
    bool selPressed_ = false;  // a left press on text, until its release
    bool selDragged_ = false;  // that press selected characters
    QString selText_;
};

}  // namespace fenk::ui::chat
