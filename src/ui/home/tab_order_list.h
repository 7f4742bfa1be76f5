#pragma once
// The tab settings' reorderable list, painted as one widget: a drag handle,
// the tab's label, and a switch (or the "always shown" note for chats and
// Me). Dragging a row by its handle moves it; tapping a switch toggles it.
#include <QWidget>

#include <vector>

namespace fenk::ui {

class TabOrderList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 56;

    explicit TabOrderList(QWidget* parent = nullptr);

    struct Row {
        int tab;
        bool locked;  // chats and Me: no switch
        bool on;
    };
    void setRows(std::vector<Row> rows);
    const std::vector<Row>& rows() const { return rows_; }
    QRect switchRect(int row) const;
    QRect handleRect(int row) const;

    // The order after moving row from to gap to (0 .. row count).
    static std::vector<int> moved(std::vector<int> order, int from, int to);

    QSize sizeHint() const override;

Q_SIGNALS:
    void toggled(int tab, bool on);
    void reordered(std::vector<int> order);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int gapAt(int y) const;

    std::vector<Row> rows_;
    int dragging_ = -1;
    int dragY_ = 0;
    int grabOffset_ = 0;
};

}  // namespace fenk::ui
