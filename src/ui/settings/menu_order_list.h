#pragma once
// The message-menu settings' reorderable list, painted as one widget: the
// "#main" header, the main ids, the "#more" header, the more ids. Each id row
// has a drag handle, its icon and label, and up, down and move buttons.
#include "ui/chat/menu/menu_layout.h"
#include "ui/kit/painted_list.h"

namespace fenk::ui::settings {

class MenuOrderList : public PaintedList {
    Q_OBJECT
public:
    enum class RowButton { up, down, move };

    explicit MenuOrderList(QWidget* parent = nullptr);
    void showLayout(const chat::menu::MenuLayout& layout);
    const QStringList& rows() const { return rows_; }
    // A button's rectangle on a row, in viewport coordinates.
    QRect buttonRect(int row, RowButton button) const;
    bool buttonEnabled(int row, RowButton button) const;
    QSize sizeHint() const override;

signals:
    void buttonPressed(QString id, RowButton button);

protected:
    int rowCount() const override { return int(rows_.size()); }
    int rowHeight(int row, int width) const override;
    void paintRow(QPainter& p, int row, const QRect& rect, RowState state) override;
    bool selectable(int row) const override;
    void mousePressEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    chat::menu::MenuLayout layout_;
    QStringList rows_;
};

}  // namespace fenk::ui::settings
