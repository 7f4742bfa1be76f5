/*
 * Lays out, scrolls and paints rows that are drawn rather than being widgets, and turns mouse and
 * keys into selection, activation and reordering. heights_ holds a height per row and tops_ their
 * running sum, which painting and hit tests both read. A height may start as a guess, flagged in
 * guessed_ and counted in guesses_, until measureNearViewport() replaces it as the row comes near
 * the screen. After the data changes, relayoutRows(), rowsInserted() or rowResized() must run, or
 * the rows and these arrays disagree.
 */
#include "ui/kit/painted_list.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

#include "ui/theme/theme_controller.h"

namespace fenk::ui {

PaintedList::PaintedList(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(38);
}

void PaintedList::relayoutRows() {
    const int n = rowCount();
    const int width = viewport()->width();
    heights_.assign(size_t(n), 0);
    guessed_.assign(size_t(n), 0);
    guesses_ = 0;
    for (int i = 0; i < n; ++i) {
        const int guess = estimatedRowHeight(i, width);
        // A negative estimate means there is no guess, so the row is measured at once.
        if (guess >= 0) {
            heights_[size_t(i)] = guess;
            guessed_[size_t(i)] = 1;
            ++guesses_;
        } else {
            heights_[size_t(i)] = rowHeight(i, width);
        }
    }
    // One entry more than there are rows; the last is the total height. Heights 30, 50, 20 give
    // tops 0, 30, 80, 100.
    tops_.assign(size_t(n) + 1, 0);
    retop(0);
    lastWidth_ = width;
    if (current_ >= n) current_ = -1;
    if (hovered_ >= n) hovered_ = -1;
    // The new range first pulls the scroll position back inside the content, and measuring then
    // starts from that position.
    updateRange();
    measureNearViewport();
    viewport()->update();
}

void PaintedList::rowResized(int row) {
    if (row < 0 || row >= count()) return;
    // The height is about to be exact, so the flag and the counter have to change together.
    if (guessed_[size_t(row)]) {
        guessed_[size_t(row)] = 0;
        --guesses_;
    }
    const int h = rowHeight(row, viewport()->width());
    if (h != heights_[size_t(row)]) {
        heights_[size_t(row)] = h;
        retop(row);
        updateRange();
    }
    viewport()->update();
}

void PaintedList::rowsInserted(int first, int n) {
    // The data must already contain the new rows while the arrays do not: count() + n has to equal
    // rowCount().
    if (n <= 0 || first < 0 || first > count() || count() + n != rowCount()) {
        relayoutRows();  // not a plain insert: lay out everything
        return;
    }
    const int width = viewport()->width();
    std::vector<int> heights(size_t(n), 0);
    std::vector<char> guessed(size_t(n), 0);
    int added = 0;
    for (int i = 0; i < n; ++i) {
        const int guess = estimatedRowHeight(first + i, width);
        if (guess >= 0) {
            heights[size_t(i)] = guess;
            guessed[size_t(i)] = 1;
            ++guesses_;
        } else {
            heights[size_t(i)] = rowHeight(first + i, width);
        }
        added += heights[size_t(i)];
    }
    auto* bar = verticalScrollBar();
    const int value = bar->value();
    // Taken before tops_ changes. An insert that starts above the visible edge would push the rows
    // on screen down, so the scroll position moves by the added height: at 100, with 40 added, it
    // becomes 140.
    const bool above = count() > 0 && first < count() && tops_[size_t(first)] < value;
    heights_.insert(heights_.begin() + first, heights.begin(), heights.end());
    guessed_.insert(guessed_.begin() + first, guessed.begin(), guessed.end());
    // The zeros are placeholders; retop(first) fills them and shifts what follows. The top of
    // first itself stays, as nothing above it changed.
    tops_.insert(tops_.begin() + first + 1, size_t(n), 0);
    retop(first);
    // Keeps these indexes on the same rows as before. A value of -1 is below any valid first and
    // stays put.
    for (int* row : {&current_, &hovered_, &pressed_})
        if (*row >= first) *row += n;
    // The range has to grow first, or setValue() would be held at the old maximum.
    updateRange();
    if (above) bar->setValue(value + added);
    measureNearViewport();
    viewport()->update();
}

void PaintedList::retop(int from) {
    // Relies on tops_[from] being right already; only the entries after it are rewritten.
    for (size_t i = size_t(std::max(0, from)); i < heights_.size(); ++i) tops_[i + 1] = tops_[i] + heights_[i];
}

void PaintedList::updateRange() {
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, tops_.back() - viewport()->height()));
}

void PaintedList::measureRow(int row) {
    if (row < 0 || row >= count() || !guessed_[size_t(row)]) return;
    guessed_[size_t(row)] = 0;
    --guesses_;
    const int h = rowHeight(row, viewport()->width());
    if (h == heights_[size_t(row)]) return;
    heights_[size_t(row)] = h;
    retop(row);
    updateRange();
}

void PaintedList::measureNearViewport() {
    // Setting the scroll bar further down leads through scrollContentsBy() back to this method;
    // measuring_ stops that recursion.
    if (guesses_ == 0 || measuring_ || count() == 0) return;
    measuring_ = true;
    auto* bar = verticalScrollBar();
    const int value = bar->value(), page = viewport()->height(), width = viewport()->width();
    const auto firstAt = [&](int y) {
        auto it = std::upper_bound(tops_.begin(), tops_.end(), std::max(0, y));
        return std::clamp(int(it - tops_.begin()) - 1, 0, count() - 1);
    };
    // The first visible row. Corrections above it are added to the scroll position so that it
    // stays where it is on screen.
    const int anchor = firstAt(value);
    int row = firstAt(value - page);
    int grownAbove = 0, firstChanged = -1;
    int top = tops_[size_t(row)];
    // Covers one page above the viewport to one page below it: at position 1000 with a page of
    // 400, from about 600 to 1800. grownAbove moves the limit along, and top is summed here
    // because tops_ is out of date until retop().
    while (row < count() && top < value + grownAbove + 2 * page) {
        if (guessed_[size_t(row)]) {
            guessed_[size_t(row)] = 0;
            --guesses_;
            const int h = rowHeight(row, width);
            if (h != heights_[size_t(row)]) {
                if (row < anchor) grownAbove += h - heights_[size_t(row)];
                heights_[size_t(row)] = h;
                if (firstChanged < 0) firstChanged = row;
            }
        }
        top += heights_[size_t(row)];
        ++row;
    }
    if (firstChanged >= 0) {
        retop(firstChanged);
        updateRange();
        if (grownAbove != 0) bar->setValue(value + grownAbove);
        viewport()->update();
    }
    measuring_ = false;
}

void PaintedList::scrollContentsBy(int dx, int dy) {
    QAbstractScrollArea::scrollContentsBy(dx, dy);
    measureNearViewport();
}

int PaintedList::contentY(int viewportY) const {
    return viewportY + verticalScrollBar()->value();
}

int PaintedList::rowAt(int viewportY) const {
    const int y = contentY(viewportY);
    if (y < 0 || y >= tops_.back()) return -1;
    // The last top that is not below y.
    auto it = std::upper_bound(tops_.begin(), tops_.end(), y);
    // With tops 0, 30, 80, 100, y = 30 finds the entry 80 and gives row 1. A row of height zero
    // shares its top with the next one and is never hit.
    return int(it - tops_.begin()) - 1;
}

QRect PaintedList::rowRect(int row) const {
    if (row < 0 || row >= count()) return {};
    const int top = tops_[size_t(row)] - verticalScrollBar()->value();
    return QRect(0, top, viewport()->width(), tops_[size_t(row) + 1] - tops_[size_t(row)]);
}

bool PaintedList::selectable(int) const {
    return true;
}

void PaintedList::setCurrent(int row) {
    if (row >= count()) row = -1;
    if (row == current_) return;
    current_ = row;
    if (row >= 0) scrollToRow(row);
    viewport()->update();
}

void PaintedList::scrollToRow(int row) {
    // Replace a guess for the target itself first, so that its bottom edge is right.
    measureRow(row);
    auto* bar = verticalScrollBar();
    // Scrolling measures the rows that come into view, which can move the
    // target again: repeat until it stays (a few passes settle it).
    for (int pass = 0; pass < 4; ++pass) {
        const QRect r = rowRect(row);
        // An index out of range has a null rectangle.
        if (r.isNull()) return;
        if (r.top() < 0)
            bar->setValue(bar->value() + r.top());
        else if (r.bottom() > viewport()->height())
            bar->setValue(bar->value() + r.bottom() - viewport()->height() + 1);
        else
            return;
    }
}

void PaintedList::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    const QRect area = event->rect();
    if (count() == 0) {
        paintEmpty(p, viewport()->rect());
        return;
    }
    // rowAt() gives -1 when the area starts outside the rows; painting then begins at row 0.
    int row = std::max(0, rowAt(area.top()));
    const int scroll = verticalScrollBar()->value();
    for (; row < count(); ++row) {
        const QRect r = rowRect(row);
        if (r.top() > area.bottom()) break;
        RowState state{row == hovered_ && !dragging_, row == current_, row == pressed_};
        // Keeps a pen, clip or transform set by one row from leaking into the next.
        p.save();
        paintRow(p, row, r, state);
        p.restore();
    }
    if (dragging_ && dropAt_ >= 0) {
        // dropAt_ may equal count(); the extra entry in tops_ then puts the line below the last
        // row.
        const int y = tops_[size_t(dropAt_)] - scroll;
        p.fillRect(QRect(0, y - 1, viewport()->width(), 2), TgX::tg(this).accent);
    }
}

void PaintedList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Row heights depend on the width, so only a new width needs a full layout; a new height
    // changes just the range and which rows are near.
    if (viewport()->width() != lastWidth_) {
        relayoutRows();
    } else {
        updateRange();
        measureNearViewport();
    }
}

void PaintedList::setHovered(int row) {
    if (row == hovered_) return;
    const QRect old = rowRect(hovered_);
    hovered_ = row;
    viewport()->update(old);
    viewport()->update(rowRect(row));
}

int PaintedList::dropIndex(int viewportY) const {
    const int y = std::clamp(contentY(viewportY), 0, tops_.back());
    auto it = std::upper_bound(tops_.begin(), tops_.end(), y);
    int row = std::max(0, int(it - tops_.begin()) - 1);
    if (row >= count()) return count();
    // Below the middle of a row drops after it.
    const int mid = (tops_[size_t(row)] + tops_[size_t(row) + 1]) / 2;
    // Returns a gap from 0 to count(), not a row. With tops 0, 30, 80, 100 the middle of row 1 is
    // 55, so y = 50 gives gap 1 and y = 60 gives gap 2.
    return y > mid ? row + 1 : row;
}

void PaintedList::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (pressed_ >= 0 && dragReorder_ && (event->buttons() & Qt::LeftButton)) {
        // Small movements during a click must not start a drag. Once dragging, the early return
        // below also keeps the hover from following the pointer.
        if (!dragging_ &&
            (pos - pressPos_).manhattanLength() >= QApplication::startDragDistance())
            dragging_ = true;
        if (dragging_) {
            dropAt_ = dropIndex(pos.y());
            viewport()->update();
            return;
        }
    }
    setHovered(rowAt(pos.y()));
}

void PaintedList::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton) return;
    pressPos_ = event->position().toPoint();
    pressed_ = rowAt(pressPos_.y());
    viewport()->update(rowRect(pressed_));
}

void PaintedList::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int row = rowAt(event->position().toPoint().y());
    // The press and drag state is cleared before any signal goes out, so a receiver that calls
    // back finds the list at rest.
    const int pressed = std::exchange(pressed_, -1);
    if (dragging_) {
        dragging_ = false;
        const int to = std::exchange(dropAt_, -1);
        viewport()->update();
        // The gaps on either side of the dragged row leave it where it is: row 2 dropped at 2 or 3
        // is no move. The target is counted with the row still in its old place.
        if (pressed >= 0 && to >= 0 && to != pressed && to != pressed + 1) emit moved(pressed, to);
        return;
    }
    viewport()->update(rowRect(pressed));
    // Releasing on another row cancels the click. The selection changes before activated is sent,
    // and a row that is not selectable still activates.
    if (row >= 0 && row == pressed) {
        if (selectable(row)) setCurrent(row);
        emit activated(row);
    }
}

void PaintedList::leaveEvent(QEvent* event) {
    QAbstractScrollArea::leaveEvent(event);
    setHovered(-1);
}

bool PaintedList::viewportEvent(QEvent* event) {
    // The viewport gets its own Leave, for instance when the pointer moves onto the scroll bar
    // without leaving the list.
    if (event->type() == QEvent::Leave) setHovered(-1);
    return QAbstractScrollArea::viewportEvent(event);
}

void PaintedList::moveCurrent(int step) {
    int row = current_;
    for (int tries = 0; tries < count(); ++tries) {
        // With no current row, down starts at the first row and up at the last. Rows that are not
        // selectable are stepped over; running off an end leaves the selection as it was.
        row = row < 0 ? (step > 0 ? 0 : count() - 1) : row + step;
        if (row < 0 || row >= count()) return;
        if (selectable(row)) {
            setCurrent(row);
            return;
        }
    }
}

void PaintedList::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Up:
        moveCurrent(-1);
        break;
    case Qt::Key_Down:
        moveCurrent(1);
        break;
    case Qt::Key_Home:
        // Forgetting the current row makes moveCurrent() start from the end of the list, and
        // setCurrent() then scrolls even if that row was already current.
        current_ = -1;
        moveCurrent(1);
        break;
    case Qt::Key_End:
        current_ = -1;
        moveCurrent(-1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (current_ >= 0) emit activated(current_);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        // Returns before accept(), leaving the base class to decide on keys not handled here.
        return;
    }
    event->accept();
}

void PaintedList::contextMenuEvent(QContextMenuEvent* event) {
    const int row = event->reason() == QContextMenuEvent::Keyboard
                        ? current_
                        : rowAt(viewport()->mapFrom(this, event->pos()).y());
    if (row < 0) return;
    QPoint global = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard)
        global = viewport()->mapToGlobal(rowRect(row).center());
    emit menuRequested(row, global);
}

}  // namespace fenk::ui

#include "moc_painted_list.cpp"
