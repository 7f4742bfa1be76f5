#pragma once
// The pieces of the send preview: a picture or video tile of the strip and a
// file row of the list, each with its remove (and, for pictures, edit) button.
#include "ui/composer/attach/send_items.h"

#include <functional>

class QWidget;

namespace fenk::ui::preview_tiles {

QWidget* mediaTile(const SendItem& item, int index, std::function<void()> onRemove,
                   std::function<void()> onEdit);
QWidget* fileRow(const SendItem& item, int index, std::function<void()> onRemove);

}  // namespace fenk::ui::preview_tiles
