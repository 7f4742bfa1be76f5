#pragma once
// Showing a part of a page that is still being built.
#include <QWidget>

namespace fenk::ui {

// Shows or hides part. A part its parent will show anyway is left alone: an
// explicit show before the page is first shown polishes the part and lays it
// out at a size it never has, and the page's first layout does it all again.
inline void setShown(QWidget* part, bool shown) {
    if (part->isVisibleTo(part->parentWidget()) != shown) part->setVisible(shown);
}

}  // namespace fenk::ui
