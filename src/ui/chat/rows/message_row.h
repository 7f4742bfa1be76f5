#pragma once
// Row layouts: a message in its bubble (name, forwarded-from line, body,
// caption, meta line, avatar, failure line) and the centred service lines,
// each with an optional date separator above.
#include "ui/chat/row_painter.h"

#include <memory>
#include <optional>

namespace fenk::ui::chat::rows {

class RowMedia;

std::unique_ptr<RowLayout> layoutMessageRow(const imsdk::ImMessage& m, const RowState& state,
                                            int width, RowMedia* media);
std::unique_ptr<RowLayout> layoutServiceRow(const imsdk::ImMessage& m, const RowState& state,
                                            int width, RowMedia* media);

// The text of a service line laid out by layoutServiceRow; none for other rows.
std::optional<QString> serviceLineOf(const RowLayout& row);

// True for the items drawn as a centred service line: notifications (1000
// and above) and the app's own tips.
bool isServiceItem(const imsdk::ImMessage& m);

}  // namespace fenk::ui::chat::rows
