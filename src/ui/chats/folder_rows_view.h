#pragma once
// The rows of the folder list: drag handle, name, chat count and chevron,
// painted by one widget; a row dragged to another place reports the move.
#include "im/kinds/chat_folder.h"
#include "ui/kit/painted_list.h"

namespace fenk::ui::chats {

class FolderRowsView : public PaintedList {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 62;
    explicit FolderRowsView(QWidget* parent = nullptr);
    // counts: the number of chats in each folder, in the same order.
    void setFolders(QList<ChatFolder> folders, QList<int> counts);
    const QList<ChatFolder>& folders() const { return folders_; }
    QSize sizeHint() const override;

protected:
    int rowCount() const override { return int(folders_.size()); }
    int rowHeight(int, int) const override { return kRowHeight; }
    void paintRow(QPainter& p, int row, const QRect& rect, RowState state) override;

private:
    QList<ChatFolder> folders_;
    QList<int> counts_;
};

}  // namespace fenk::ui::chats
