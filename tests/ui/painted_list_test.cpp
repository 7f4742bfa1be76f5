// The painted list's guessed rows: a long list is handed over without
// measuring every row, rows near the viewport are measured, and the rows in
// view keep their place when rows above them turn out taller than guessed.
#include <gtest/gtest.h>

#include <QScrollBar>

#include "support/ui_helpers.h"
#include "ui/kit/painted_list.h"

namespace fenk::ui {
namespace {

// Rows guessed at 40 pixels; measured, every third one is 80.
class GuessedRows : public PaintedList {
public:
    int rows = 0;
    mutable int measured = 0;
    void setRows(int n) {
        rows = n;
        relayoutRows();
    }
    static int exact(int row) { return row % 3 == 0 ? 80 : 40; }

protected:
    int rowCount() const override { return rows; }
    int rowHeight(int row, int) const override {
        ++measured;
        return exact(row);
    }
    int estimatedRowHeight(int, int) const override { return 40; }
    void paintRow(QPainter&, int, const QRect&, RowState) override {}
};

TEST(PaintedListGuesses, LongListsMeasureOnlyNearTheViewportAndKeepTheRowsInView) {
    GuessedRows list;
    list.resize(400, 300);
    list.show();
    test::processEvents();
    list.measured = 0;
    list.setRows(10'000);
    EXPECT_LT(list.measured, 60) << "only the rows near the viewport are laid out";
    for (int row = 0; row < 5; ++row) EXPECT_EQ(list.rowRect(row).height(), GuessedRows::exact(row)) << row;

    // Scrolled to the middle, then up: the rows in view stay where they were
    // although the rows above them grew when measured.
    auto* bar = list.verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    const int row = list.rowAt(100);
    ASSERT_GE(row, 0);
    EXPECT_EQ(list.rowRect(row).height(), GuessedRows::exact(row)) << "rows in view are measured";
    const int top = list.rowRect(row).top();
    bar->setValue(bar->value() - 60);
    EXPECT_EQ(list.rowRect(row).top(), top + 60);

    // A row scrolled to from afar is measured and shown whole.
    list.scrollToRow(9'999);
    const QRect last = list.rowRect(9'999);
    EXPECT_EQ(last.height(), GuessedRows::exact(9'999));
    EXPECT_LE(last.bottom(), list.viewport()->height());
    EXPECT_GE(last.top(), 0);
}

}  // namespace
}  // namespace fenk::ui
