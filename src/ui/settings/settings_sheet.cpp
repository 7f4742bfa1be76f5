/*
 * Builds a column of choice rows and shows it as a sheet that the caller awaits. A tap closes the
 * modal with the row's id, and that value resumes pickFromSheet.
 */
#include "ui/settings/settings_sheet.h"

#include <QVBoxLayout>

#include "ui/kit/modal.h"
#include "ui/settings/settings_rows.h"
#include "ui/theme/theme.h"

namespace fenk::ui::settings {

QWidget* choiceSheetContent(const QString& title, const std::vector<SheetChoice>& choices) {
    auto* box = new QWidget;
    box->setObjectName("choiceSheet");
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 8, 0, 12);
    col->setSpacing(0);
    if (!title.isEmpty()) {
        auto* head = new QLabel(title);
        head->setObjectName("sheetTitle");
        head->setFont(uiFont(16, 700));
        head->setContentsMargins(16, 8, 16, 8);
        col->addWidget(head);
    }
    for (const SheetChoice& c : choices) {
        auto* row = new MeRow("sheet-" + c.id, c.icon, c.title, {.sub = c.sub, .danger = c.danger});
        // A copy, because c refers to the caller's list, which may be gone by the time of the tap.
        // The std::any must hold a QString to match showSheet<QString> below.
        const QString id = c.id;
        row->setOnTap([row, id] { closeModal(row, std::any(id)); });
        col->addWidget(row);
    }
    return box;
}

// Title and choices are taken by value so that the coroutine owns them.
QCoro::Task<std::optional<QString>> pickFromSheet(const QWidget* context, QString title,
                                                  std::vector<SheetChoice> choices) {
    QWidget* content = choiceSheetContent(title, choices);
    QCoro::Task<std::optional<QString>> shown = showSheet<QString>(context, content);
    std::optional<QString> picked = co_await std::move(shown);
    co_return picked;
}

}  // namespace fenk::ui::settings
