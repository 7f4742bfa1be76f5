#include "ui/notebook/notebook_page.h"

#include "services/i18n.h"
#include "ui/notebook/notes_list_view.h"

#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace fenk::ui::notebook {

NotebookPage::NotebookPage(QWidget* parent) : Page(i18n::t("notes.title"), "bg", parent) {
    setObjectName(QStringLiteral("notebook-page"));
    tabs_ = new QTabBar;
    tabs_->setObjectName(QStringLiteral("nb-tabs"));
    tabs_->addTab(i18n::t("noteShare.tabMine"));
    tabs_->addTab(i18n::t("noteShare.tabShared"));
    tabs_->setExpanding(false);
    tabs_->setDrawBase(false);
    // Two short tabs always fit: no scroll arrows, no cut names, and the bar
    // never asks for less than the tabs' full width (a selected tab is drawn
    // wider than the size first measured).
    tabs_->setUsesScrollButtons(false);
    tabs_->setElideMode(Qt::ElideNone);
    stack_ = new QStackedWidget;
    mine_ = new NotesListView(false);
    shared_ = new NotesListView(true);
    stack_->addWidget(mine_);
    stack_->addWidget(shared_);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(tabs_);
    row->addStretch(1);
    bodyLayout()->addLayout(row);
    bodyLayout()->addWidget(stack_, 1);
    connect(tabs_, &QTabBar::currentChanged, stack_, &QStackedWidget::setCurrentIndex);
}

}  // namespace fenk::ui::notebook
