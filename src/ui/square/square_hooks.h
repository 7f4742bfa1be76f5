#pragma once
// What the square tab takes from features built beside it.
#include <functional>

class QWidget;

namespace fenk::ui::square {

// The videos pane (the vertical short-video pager): made once, when the
// videos pane is first shown. Unset: the pane says there are no videos yet.
// The short-videos screens set it in their wiring.
std::function<QWidget*(QWidget* parent)>& videosPaneHook();

}  // namespace fenk::ui::square
