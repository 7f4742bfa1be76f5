#pragma once
// A bottom sheet of choice rows (an optional bold title first); a tap closes
// it with the row's id, dismissing it gives nothing.
#include <qcoro/qcorotask.h>
#include <QString>

#include <optional>
#include <vector>

#include "ui/settings/settings_icons.h"

class QWidget;

namespace fenk::ui::settings {

struct SheetChoice {
    QString id{};
    SettingsIcon icon = SettingsIcon::info;
    QString title{};
    QString sub{};
    bool danger = false;  // icon and title in the danger colour
};

// The sheet's content, as shown (tests and the sheet itself).
QWidget* choiceSheetContent(const QString& title, const std::vector<SheetChoice>& choices);

QCoro::Task<std::optional<QString>> pickFromSheet(const QWidget* context, QString title,
                                                  std::vector<SheetChoice> choices);

}  // namespace fenk::ui::settings
