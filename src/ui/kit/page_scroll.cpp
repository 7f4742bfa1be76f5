/*
 * Wraps content in a frameless scroll area that owns it and fits it to the viewport; the result
 * has no parent yet.
 */
#include "ui/kit/page_scroll.h"

#include <QScrollArea>

namespace fenk::ui {

QWidget* pageScroll(QWidget* content) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
    scroll->setWidget(content);
    return scroll;
}

}  // namespace fenk::ui
