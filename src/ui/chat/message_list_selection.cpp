// Selecting text inside one bubble of the message list. The selection is two
// character positions in the row's selectable text (its message's text or
// caption), kept by key so it survives the row's layout being dropped while
// scrolled away; painting it touches that one row only.
#include "ui/chat/message_list.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBoundaryFinder>

namespace fenk::ui::chat {

// Row tops count from the start of the content, so adding the pad and taking off the scroll value
// gives viewport coordinates. With a pad of 0, a scroll value of 300 and a top of 340 the row
// starts at y 40; a row partly scrolled past the upper edge gets a negative y.
QRect MessageList::rowRect(int index) const {
    const int y = topPad() - verticalScrollBar()->value() + top(index);
    return QRect(0, y, width(), rows_[size_t(index)].height);
}

int MessageList::textCursorAt(const QPoint& pos, QString* key) const {
    const int row = rowAt(pos);
    if (row < 0 || isPicked_) return -1;
    const Row& r = rows_[size_t(row)];
    if (key) *key = r.key;
    // The key is already filled in here, so a row without a layout gives its key together with -1.
    // Callers must test the result, not the key.
    if (!r.layout) return -1;
    return r.layout->textCursorAt(pos - rowRect(row).topLeft(), false);
}

void MessageList::repaintSelectedRow() {
    const int row = rowOf(sel_.key);
    if (row < 0) return;
    const QRect r = rowRect(row);
    viewport()->update(QRect(0, r.top(), viewport()->width(), r.height()));
}

void MessageList::clearTextSelection() {
    selPressed_ = selDragged_ = false;
    if (sel_.key.isEmpty()) return;
    // Must run before sel_ is emptied, because the row to repaint is found through sel_.key.
    repaintSelectedRow();
    sel_ = {};
    if (!selText_.isEmpty()) {
        selText_.clear();
        emit textSelectionChanged(selText_);
    }
}

void MessageList::pressForSelection(const QPoint& pos) {
    // Any left press ends the old selection; one on text may start a new one.
    clearTextSelection();
    QString key;
    const int at = textCursorAt(pos, &key);
    if (at < 0) return;
    sel_ = {key, at, at};
    selPressed_ = true;
}

void MessageList::dragSelectionTo(const QPoint& pos) {
    const int row = rowOf(sel_.key);
    if (row < 0) return;
    const Row& r = rows_[size_t(row)];
    if (!r.layout) return;
    const int at = r.layout->textCursorAt(pos - rowRect(row).topLeft(), true);
    if (at < 0 || at == sel_.cursor) return;
    sel_.cursor = at;
    // Once set it stays set, even when the pointer returns to the start character, so such a drag
    // still does not count as a click on release.
    selDragged_ = selDragged_ || sel_.cursor != sel_.anchor;
    // A backward drag puts the cursor before the anchor: anchor 5 and cursor 2 give from 2 and to
    // 5, three characters.
    const int from = std::min(sel_.anchor, sel_.cursor), to = std::max(sel_.anchor, sel_.cursor);
    const QString text = r.layout->selectableText().mid(from, to - from);
    repaintSelectedRow();
    if (text != selText_) {
        selText_ = text;
        emit textSelectionChanged(selText_);
    }
}

bool MessageList::releaseSelection() {
    const bool selected = selPressed_ && selDragged_;
    selPressed_ = selDragged_ = false;
    // A press without a drag leaves an empty selection, dropped here. A word taken by double click
    // has text but no drag, so it outlives the release.
    if (!selected && !sel_.key.isEmpty() && selText_.isEmpty()) sel_ = {};
    return selected;
}

void MessageList::paintSelection(QPainter& p, int index, const QRect& rect) const {
    const Row& r = rows_[size_t(index)];
    if (!r.layout || sel_.anchor == sel_.cursor || r.key != sel_.key) return;
    r.layout->paintTextSelection(p, rect, std::min(sel_.anchor, sel_.cursor), std::max(sel_.anchor, sel_.cursor));
}

void MessageList::mouseMoveEvent(QMouseEvent* event) {
    if (selPressed_ && (event->buttons() & Qt::LeftButton)) dragSelectionTo(event->position().toPoint());
    QAbstractScrollArea::mouseMoveEvent(event);
}

void MessageList::mouseDoubleClickEvent(QMouseEvent* event) {
    QAbstractScrollArea::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton) return;
    // The word under the pointer, as text fields do.
    QString key;
    const int at = textCursorAt(event->position().toPoint(), &key);
    if (at < 0) return;
    const Row& r = rows_[size_t(rowOf(key))];
    const QString text = r.layout->selectableText();
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    words.setPosition(at);
    int from = at, to = at;
    // In "hello world" with at 8, the step back lands on 6 and the next boundary is 11, which
    // gives "world". At 6, already the start of a word, stepping back would land on 5 and select
    // the space instead.
    if (!(words.boundaryReasons() & QTextBoundaryFinder::StartOfItem) || !words.isAtBoundary())
        from = int(words.toPreviousBoundary());
    words.setPosition(std::max(from, 0));
    to = int(words.toNextBoundary());
    if (from < 0 || to <= from) return;
    clearTextSelection();
    sel_ = {key, from, to};
    selText_ = text.mid(from, to - from);
    repaintSelectedRow();
    emit textSelectionChanged(selText_);
}

void MessageList::keyPressEvent(QKeyEvent* event) {
    // Copy and Escape are consumed only while text is selected; otherwise they go on to the base
    // class.
    if (event->matches(QKeySequence::Copy) && !selText_.isEmpty()) {
        QGuiApplication::clipboard()->setText(selText_);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && !selText_.isEmpty()) {
        clearTextSelection();
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

}  // namespace fenk::ui::chat
