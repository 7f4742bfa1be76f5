#pragma once
// A pop-up menu on the overlay at a point, awaited for the chosen item's id.
#include <qcoro/qcorotask.h>
#include <QIcon>
#include <QString>

#include <optional>
#include <vector>

class QWidget;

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

}  // namespace fenk::ui
