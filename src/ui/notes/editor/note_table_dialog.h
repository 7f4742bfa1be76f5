#pragma once
// The table editor: a grid of cell fields with buttons that add or drop the
// last row or column (at least one of each stays). Done gives the cells'
// texts as they are (untrimmed, empty cells kept); "remove table" gives an
// empty list; cancelling gives nothing.
#include <qcoro/qcorotask.h>

#include "util/json.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <optional>

class QGridLayout;
class QLineEdit;
class QPushButton;

namespace fenk::ui::notes {

using TableRows = QList<QStringList>;

// A grid edited here stays within these bounds; a bigger table (written
// elsewhere) is shown but not opened for editing, so nothing is cut off.
constexpr int kTableEditRows = 100;
constexpr int kTableEditCols = 20;
bool tableEditable(const TableRows& rows);
// The embed of a table holding these rows: {"table": {"rows": [[cell, ...], ...]}}.
Json tableEmbed(const TableRows& rows);

class TableEditorDialog : public QWidget {
    Q_OBJECT
public:
    explicit TableEditorDialog(const TableRows& rows, QWidget* parent = nullptr);
    int rowCount() const { return int(cells_.size()); }
    int columnCount() const { return cells_.isEmpty() ? 0 : int(cells_.first().size()); }
    QLineEdit* cell(int row, int column) const;
    TableRows texts() const;

    void addRow();
    void addColumn();
    void removeRow();
    void removeColumn();

private:
    QLineEdit* makeCell(int row, int column, const QString& text);
    void syncButtons();

    QList<QList<QLineEdit*>> cells_;
    QGridLayout* grid_ = nullptr;
    QPushButton* addRow_ = nullptr;
    QPushButton* addCol_ = nullptr;
    QPushButton* delRow_ = nullptr;
    QPushButton* delCol_ = nullptr;
};

// Opens the editor over context; see TableEditorDialog for the result.
QCoro::Task<std::optional<TableRows>> editNoteTable(const QWidget* context, TableRows rows);

}  // namespace fenk::ui::notes
