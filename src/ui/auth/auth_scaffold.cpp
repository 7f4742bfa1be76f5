/*
 * Builds the frame in one go: a scroll area in the page's body holds a canvas, the canvas centres
 * a holder of limited width, and derived pages fill the layout inside that holder through
 * column().
 */
#include "ui/auth/auth_scaffold.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace fenk::ui::auth {

AuthScaffold::AuthScaffold(const QString& title, QWidget* parent) : Page(title, "bg", parent) {
    auto* scroll = new QScrollArea;
    scroll->setObjectName("authScroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* canvas = new QWidget;
    canvas->setProperty("surface", "bg");
    canvas->setAttribute(Qt::WA_StyledBackground);
    auto* rows = new QHBoxLayout(canvas);
    rows->setContentsMargins(28, 24, 28, 24);
    auto* holder = new QWidget;
    holder->setObjectName("authColumn");
    holder->setMaximumWidth(kMaxWidth);
    auto* outer = new QVBoxLayout(holder);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // Equal stretches above and below centre a short page; they shrink to nothing once the rows
    // need the full height.
    outer->addStretch(1);
    column_ = new QVBoxLayout;
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(gap::kField);
    outer->addLayout(column_);
    outer->addStretch(1);
    rows->addStretch(1);
    // At 1:100:1 the column takes nearly all the width up to its maximum. In a 1000 px canvas, 944
    // px remain inside the margins: 420 for the column, about 262 on each side.
    rows->addWidget(holder, 100);
    rows->addStretch(1);
    scroll->setWidget(canvas);
    bodyLayout()->addWidget(scroll);
}

}  // namespace fenk::ui::auth

#include "moc_auth_scaffold.cpp"
