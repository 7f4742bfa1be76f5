/*
 * Chooses a message's layout: service items get a service row, all others a message row, both with
 * the same possibly null media.
 */
#include "ui/chat/rows/bubble_row_painter.h"

#include "ui/chat/rows/message_row.h"

namespace fenk::ui::chat::rows {

std::unique_ptr<RowLayout> BubbleRowPainter::layout(const imsdk::ImMessage& message,
                                                    const RowState& state, int width) const {
    if (isServiceItem(message)) return layoutServiceRow(message, state, width, media_);
    return layoutMessageRow(message, state, width, media_);
}

}  // namespace fenk::ui::chat::rows
