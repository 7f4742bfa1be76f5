/*
 * Paints a list of tiles, each an avatar with a name cut to the room left, on top of PaintedList.
 * setTiles replaces the whole set, and paintRow reads it by row number.
 */
#include "ui/pickers/picker_list.h"

#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/avatar_painter.h"

#include <QPainter>

namespace fenk::ui::pickers {

PickerList::PickerList(QWidget* parent) : PaintedList(parent) {
    setObjectName("pickerList");
    setFrameShape(QFrame::NoFrame);
    avatars_ = new AvatarPainter([this] { viewport()->update(); }, this);
}

void PickerList::setTiles(std::vector<PickerTile> tiles) {
    tiles_ = std::move(tiles);
    // paintRow indexes tiles_ without a check, so the rows are laid out again as soon as the tiles
    // change.
    relayoutRows();
    viewport()->update();
}

void PickerList::paintRow(QPainter& p, int row, const QRect& rect, RowState state) {
    const Tg& tg = TgX::tg(this);
    const PickerTile& t = tiles_[size_t(row)];
    if (state.hovered || state.current) p.fillRect(rect, tg.fill);
    const QRect avatar(rect.left() + 16, rect.top() + (rect.height() - kAvatar) / 2, kAvatar, kAvatar);
    avatars_->paint(p, avatar, t.id, t.name, t.face);
    p.setPen(tg.textMain);
    p.setFont(uiFont(15));
    // The 28 is the gap of 12 before the name plus 16 at the right edge.
    const QRect text(avatar.right() + 12, rect.top(), rect.right() - avatar.right() - 28 - trailing_, rect.height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(p.font()).elidedText(t.name, Qt::ElideRight, text.width()));
}

}  // namespace fenk::ui::pickers

#include "moc_picker_list.cpp"
