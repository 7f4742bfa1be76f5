#pragma once
// The rows of a picker: avatar and name, painted by one widget.
#include "ui/kit/painted_list.h"
#include "ui/pickers/picker_sheet.h"

namespace fenk::ui {
class AvatarPainter;
}

namespace fenk::ui::pickers {

class PickerList : public PaintedList {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 56;
    static constexpr int kAvatar = 40;

    explicit PickerList(QWidget* parent = nullptr);
    void setTiles(std::vector<PickerTile> tiles);
    const std::vector<PickerTile>& tiles() const { return tiles_; }
    // Room kept free at the end of each row (a subclass paints a mark there).
    void setTrailingRoom(int px) { trailing_ = px; }

protected:
    int rowCount() const override { return int(tiles_.size()); }
    int rowHeight(int, int) const override { return kRowHeight; }
    void paintRow(QPainter& p, int row, const QRect& rect, RowState state) override;

private:
    std::vector<PickerTile> tiles_;
    AvatarPainter* avatars_ = nullptr;
    int trailing_ = 0;
};

}  // namespace fenk::ui::pickers
