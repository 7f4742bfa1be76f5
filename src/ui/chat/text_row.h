#pragma once
// The plain row: a message's text (its summary for kinds without their own
// view) in a bubble on its side, with time and delivery ticks; service lines
// as a centred pill. The rendering of each kind replaces it.
#include "ui/chat/row_painter.h"

namespace fenk::ui::chat {

class TextRowPainter : public RowPainter {
public:
    std::unique_ptr<RowLayout> layout(const imsdk::ImMessage& message, const RowState& state,
                                      int width) const override;
};

// True for rows drawn as a centred service line.
bool isServiceRow(const imsdk::ImMessage& message);

}  // namespace fenk::ui::chat
