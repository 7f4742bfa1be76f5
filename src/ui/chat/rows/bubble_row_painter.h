#pragma once
// The chat's row painter: messages in bubbles by kind, service lines as
// centred pills, date separators above the first row of a day.
#include "ui/chat/row_painter.h"

namespace fenk::ui::chat::rows {

class RowMedia;

class BubbleRowPainter : public RowPainter {
public:
    // media: where pictures, previews and names load; none draws without them.
    explicit BubbleRowPainter(RowMedia* media = nullptr) : media_(media) {}
    std::unique_ptr<RowLayout> layout(const imsdk::ImMessage& message, const RowState& state,
                                      int width) const override;

private:
    RowMedia* media_;
};

}  // namespace fenk::ui::chat::rows
