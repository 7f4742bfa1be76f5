/*
 * Lets the user edit a note's table as a grid of text fields and hands the result back to a
 * waiting coroutine. editNoteTable() opens the dialog and waits; the buttons close it with a
 * result. cells_ mirrors the grid layout and is what gets read at the end, so each change must
 * update both and then call syncButtons(). Rows and columns are added and removed only at the end,
 * which keeps existing positions valid.
 */
#include "ui/notes/editor/note_table_dialog.h"

#include "services/i18n.h"
#include "ui/kit/modal.h"
#include "ui/kit/overlay.h"
#include "ui/widgets/flow_layout.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace fenk::ui::notes {

namespace {

constexpr int kCellWidth = 120;

QPushButton* tableButton(const QString& name, const QString& text, const char* variant) {
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    b->setProperty("variant", variant);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoDefault(false);
    return b;
}

}  // namespace

// True when the row count and each row's length are within the editing limits; an empty table
// passes. The dialog's constructor makes a field for every cell it is given and applies no limit,
// so this check belongs before opening it.
bool tableEditable(const TableRows& rows) {
    if (rows.size() > kTableEditRows) return false;
    for (const QStringList& row : rows)
        if (row.size() > kTableEditCols) return false;
    return true;
}

// One row of "a" and "b" becomes {"table":{"rows":[["a","b"]]}}. Starting from explicit arrays
// makes an empty table write "rows":[] and not null.
Json tableEmbed(const TableRows& rows) {
    Json list = Json::array();
    for (const QStringList& row : rows) {
        Json cells = Json::array();
        for (const QString& cell : row) cells.push_back(cell.toStdString());
        list.push_back(std::move(cells));
    }
    return Json{{"table", Json{{"rows", std::move(list)}}}};
}

TableEditorDialog::TableEditorDialog(const TableRows& rows, QWidget* parent) : QWidget(parent) {
    setObjectName("table-editor");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* title = new QLabel(i18n::t("notes.table.title"));
    title->setObjectName("dialogTitle");
    title->setProperty("role", "headline");
    col->addWidget(title);
    col->addSpacing(12);
    auto* tools = new QWidget;
    auto* flow = new FlowLayout(tools, 4, 4);
    addRow_ = tableButton("table-add-row", QStringLiteral("＋ ") + i18n::t("notes.table.addRow"), "plain");
    addCol_ = tableButton("table-add-col", QStringLiteral("＋ ") + i18n::t("notes.table.addCol"), "plain");
    delRow_ = tableButton("table-del-row", QStringLiteral("－ ") + i18n::t("notes.table.delRow"), "plain");
    delCol_ = tableButton("table-del-col", QStringLiteral("－ ") + i18n::t("notes.table.delCol"), "plain");
    for (QPushButton* b : {addRow_, addCol_, delRow_, delCol_}) flow->addWidget(b);
    connect(addRow_, &QPushButton::clicked, this, &TableEditorDialog::addRow);
    connect(addCol_, &QPushButton::clicked, this, &TableEditorDialog::addColumn);
    connect(delRow_, &QPushButton::clicked, this, &TableEditorDialog::removeRow);
    connect(delCol_, &QPushButton::clicked, this, &TableEditorDialog::removeColumn);
    col->addWidget(tools);
    col->addSpacing(8);
    auto* scroll = new QScrollArea;
    scroll->setObjectName("table-cells");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumHeight(220);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* gridHost = new QWidget;
    grid_ = new QGridLayout(gridHost);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(2);
    grid_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll->setWidget(gridHost);
    col->addWidget(scroll, 1);
    // Rows keep the lengths they came with; nothing is padded here, which is why cell() checks the
    // length of the row it is asked for.
    for (int r = 0; r < rows.size(); ++r) {
        QList<QLineEdit*> line;
        for (int c = 0; c < rows[r].size(); ++c) line.append(makeCell(r, c, rows[r][c]));
        cells_.append(line);
    }
    col->addSpacing(16);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(6);
    auto* remove = tableButton("table-remove", i18n::t("notes.table.remove"), "danger");
    auto* cancel = tableButton("table-cancel", i18n::t("common.cancel"), "plain");
    auto* done = tableButton("table-done", i18n::t("common.done"), "text");
    actions->addWidget(remove);
    actions->addStretch(1);
    actions->addWidget(cancel);
    actions->addWidget(done);
    col->addLayout(actions);
    // The dialog ends in three ways: remove gives an empty table, cancel gives no result, and done
    // gives the texts. The type is spelled out here because a bare {} is what cancel passes. As
    // removeRow() keeps the last row, done on a table with rows does not look like remove.
    connect(remove, &QPushButton::clicked, this, [this] { ui::closeModal(this, TableRows{}); });
    connect(cancel, &QPushButton::clicked, this, [this] { ui::closeModal(this, {}); });
    connect(done, &QPushButton::clicked, this, [this] { ui::closeModal(this, texts()); });
    // Room for three cells: 48 + 360 = 408, below the cap of 560.
    setMinimumWidth(std::min(560, 48 + kCellWidth * 3));
    // Needs cells_ filled, since the buttons depend on the counts.
    syncButtons();
}

// Creates the field and puts it in the grid but not in cells_; the caller has to append it there.
// The object name holds the position, and it stays right because nothing is inserted before an
// existing cell.
QLineEdit* TableEditorDialog::makeCell(int row, int column, const QString& text) {
    auto* cell = new QLineEdit(text);
    cell->setObjectName(QStringLiteral("table-cell-%1-%2").arg(row).arg(column));
    cell->setFixedWidth(kCellWidth);
    // A thin outline round every cell, so empty ones still read as a grid.
    cell->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid palette(mid); border-radius: 4px;"
                                       " padding: 4px 6px; }"));
    grid_->addWidget(cell, row, column);
    return cell;
}

// Returns null for a position outside the table, as with the first cell of an empty one.
QLineEdit* TableEditorDialog::cell(int row, int column) const {
    if (row < 0 || row >= cells_.size() || column < 0 || column >= cells_[row].size()) return nullptr;
    return cells_[row][column];
}

TableRows TableEditorDialog::texts() const {
    TableRows out;
    for (const auto& line : cells_) {
        QStringList row;
        for (const QLineEdit* cell : line) row.append(cell->text());
        out.append(row);
    }
    return out;
}

void TableEditorDialog::addRow() {
    if (rowCount() >= kTableEditRows) return;
    // The new row's index is the count before it is appended. A table without columns gets one, so
    // an empty table becomes 1 by 1.
    const int r = rowCount(), cols = std::max(1, columnCount());
    QList<QLineEdit*> line;
    for (int c = 0; c < cols; ++c) line.append(makeCell(r, c, {}));
    cells_.append(line);
    syncButtons();
}

void TableEditorDialog::addColumn() {
    if (columnCount() >= kTableEditCols) return;
    // Read once before the loop, so all new fields land in the same grid column while the rows
    // grow.
    const int c = columnCount();
    for (int r = 0; r < cells_.size(); ++r) cells_[r].append(makeCell(r, c, {}));
    syncButtons();
}

// Takes the last row out of cells_ and deletes its fields; a deleted widget leaves its layout by
// itself. One row always stays, and removeColumn() treats columns the same way.
void TableEditorDialog::removeRow() {
    if (rowCount() <= 1) return;
    for (QLineEdit* cell : cells_.takeLast()) delete cell;
    syncButtons();
}

void TableEditorDialog::removeColumn() {
    if (columnCount() <= 1) return;
    for (auto& line : cells_) delete line.takeLast();
    syncButtons();
}

// Repeats the limits that the four edit methods check, so a button is disabled exactly when its
// method would do nothing.
void TableEditorDialog::syncButtons() {
    addRow_->setEnabled(rowCount() < kTableEditRows);
    addCol_->setEnabled(columnCount() < kTableEditCols);
    delRow_->setEnabled(rowCount() > 1);
    delCol_->setEnabled(columnCount() > 1);
}

QCoro::Task<std::optional<TableRows>> editNoteTable(const QWidget* context, TableRows rows) {
    // Checked before the dialog is created, so there is no parentless widget left over when it
    // cannot be shown. The caller sees the same empty result as for cancel.
    if (!ui::Overlay::of(context)) co_return std::nullopt;
    auto* dialog = new TableEditorDialog(rows);
    auto asking = ui::showDialog<TableRows>(context, dialog, {.maxWidth = 560 + 48});
    // Set between opening and waiting, because the code after the wait runs only once the dialog
    // has answered. An empty table has no first cell to focus.
    if (QLineEdit* first = dialog->cell(0, 0)) first->setFocus(Qt::PopupFocusReason);
    co_return co_await std::move(asking);
}

}  // namespace fenk::ui::notes

#include "moc_note_table_dialog.cpp"
