#pragma once
// A pop-up menu on the overlay at a point, awaited for the chosen item's id.
#include <qcoro/qcorotask.h>
#include <QIcon>
#include <QString>

#include <optional>
#include <vector>

class QWidget;
class QSize;

namespace fenk::ui {

struct MenuItem {
    QString id{};
    QString text{};
    QIcon icon{};
    bool danger = false;
    bool enabled = true;
};

// at: in context's own coordinates. An item without id and text is a divider. Nothing when dismissed.
QCoro::Task<std::optional<QString>> showMenu(const QWidget* context, QPoint at,
                                             std::vector<MenuItem> items);

// Where a drop-down of size opens under button (global coordinates): its left
// edge at the button's, or its right edge at the button's when it would
// cross the window's right edge; above the button when there is no room
// below; within the window either way. For a QMenu: fill it, then
// menu.exec(dropDownAt(button, menu.sizeHint())).
QPoint dropDownAt(const QWidget* button, QSize size);

}  // namespace fenk::ui
