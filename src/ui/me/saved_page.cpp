/*
 * Puts two views in a stack under a tab bar and keeps both on the same index: tab 0 shows view 0
 * and tab 1 shows view 1. Tabs and views must therefore be added in the same order.
 */
#include "ui/me/saved_page.h"

#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/favorites/favorites_page.h"
#include "ui/nav/placeholder_page.h"
#include "ui/settings/settings_pages.h"
#include "ui/widgets/small_views.h"

namespace fenk::ui::me {

using i18n::t;

SavedPage::SavedPage(Im& im, int firstTab, QWidget* parent) : Page(t("me.tile.collection"), "bg", parent) {
    setObjectName("savedPage");
    tabs_ = new QTabBar;
    tabs_->setObjectName("saved-tabs");
    tabs_->setExpanding(false);
    tabs_->setDrawBase(false);
    tabs_->addTab(t("me.collection.messages"));
    tabs_->addTab(t("me.collection.square"));
    tabs_->setTabData(0, "saved-seg-messages");
    tabs_->setTabData(1, "saved-seg-square");
    auto* bar = new BarTabs(tabs_);
    QVBoxLayout* col = bodyLayout();
    col->setSpacing(0);
    col->addWidget(bar, 0, Qt::AlignHCenter);
    views_ = new QStackedWidget;
    views_->addWidget(new favorites::FavoritesPage(im, false, true));
    // The notes view comes from a hook that may be unset or may return null; in both cases the
    // placeholder takes its place, so that index 1 exists.
    QWidget* notes = settings::SettingsPages::I().savedNotes
                         ? settings::SettingsPages::I().savedNotes(nullptr)
                         : nullptr;
    views_->addWidget(notes ? notes : placeholderBody(t("me.collection.square")));
    col->addWidget(views_, 1);
    connect(tabs_, &QTabBar::currentChanged, views_, &QStackedWidget::setCurrentIndex);
    showTab(firstTab);
}

int SavedPage::currentTab() const { return tabs_->currentIndex(); }

void SavedPage::showTab(int index) {
    // Out-of-range requests land on the nearest tab: -1 gives 0 and 5 gives 1.
    tabs_->setCurrentIndex(std::clamp(index, 0, 1));
    // The tab bar signals only a real change, so the view is also set directly.
    views_->setCurrentIndex(tabs_->currentIndex());
}

}  // namespace fenk::ui::me

#include "moc_saved_page.cpp"
