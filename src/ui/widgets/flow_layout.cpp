/*
 * Places items in wrapped rows and reports the height a given width needs. heightForWidth and
 * setGeometry share place(), so the measured height and the real positions come from the same
 * steps.
 */
#include "ui/widgets/flow_layout.h"

#include <QWidget>

namespace fenk::ui {

FlowLayout::FlowLayout(QWidget* parent, int hSpacing, int vSpacing)
    : QLayout(parent), hSpacing_(hSpacing), vSpacing_(vSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

// Deletes the layout items only; the widgets belong to their parent widget.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    return items_.takeAt(index);
}

void FlowLayout::clear() {
    while (QLayoutItem* item = takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater waits for the event loop, so the widget is hidden at once. The delay
            // lets a widget's own signal handler call clear().
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    invalidate();
}

// Wide enough for the largest single item, so the layout can shrink to one item per run.
QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    place(rect, true);
}

int FlowLayout::place(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x(), y = area.y(), runHeight = 0;
    for (QLayoutItem* item : items_) {
        // A widget just added is not shown yet but will be: only one hidden on purpose is left out.
        const QWidget* w = item->widget();
        if (w ? (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide)) : item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        // right() is x + width - 1, hence the + 1. In a width of 100 with spacings 6 and 4, 40x20
        // items start at x = 0 and 46; the third would end at 132, so it moves to y = 24. The
        // first test keeps an item wider than the area from wrapping forward off an empty run.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            x = area.x();
            y += runHeight + vSpacing_;
            runHeight = 0;
        }
        if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + hSpacing_;
        runHeight = std::max(runHeight, hint.height());
    }
    // Gives a height including both margins, as y began below the top one.
    return y + runHeight - rect.y() + contentsMargins().bottom();
}

}  // namespace fenk::ui
