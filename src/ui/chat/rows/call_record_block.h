#pragma once
// The bubble body of a one-to-one call record (call_record_block.cpp).
#include "ui/chat/rows/content_block.h"

namespace fenk::ui::chat::rows {

// None when the payload is no record.
std::unique_ptr<ContentBlock> makeCallRecordCard(const BlockEnv& env);
// The record bubbles' badge icon: a handset, or a camera, in a 16 px box.
void paintCallIcon(QPainter& p, const QRectF& box, bool video, const QColor& color);

}  // namespace fenk::ui::chat::rows
