#pragma once
// The scrolling body of a page: no frame, and transparent so the page's own
// surface (bg or grouped) shows through in either appearance.
class QWidget;

namespace fenk::ui {

QWidget* pageScroll(QWidget* content);

}  // namespace fenk::ui
