// Tabs built by their own features (the Me and moments tabs), or an honest placeholder
// with the tab's title until a later feature brings one.
#include "services/i18n.h"
#include "ui/home/home_services.h"
#include "ui/home/tab_bodies.h"
#include "ui/me/me_tab.h"
#include "ui/moments/moments_tab.h"
#include "ui/nav/placeholder_page.h"
#include "ui/square/square_tab.h"

namespace fenk::ui {
namespace {
QWidget* laterTab(QWidget* parent, const char* titleKey, const char* name) {
    auto* tab = placeholderBody(i18n::t(titleKey), parent);
    tab->setObjectName(name);
    return tab;
}
}  // namespace

QWidget* createMeTab(QWidget* parent) { return me::createMeTabBody(parent); }

QWidget* createMomentsTab(QWidget* parent, bool narrow) {
    return new moments::MomentsTab(narrow, parent);
}

QWidget* createSquareTab(QWidget* parent, bool narrow) {
    auto* tab = new square::SquareTab(parent);
    tab->setSafeTop(narrow);
    return tab;
}

QWidget* createUsTab(QWidget* parent) {
    if (QWidget* tab = HomeServices::I().usTab(parent)) return tab;
    return laterTab(parent, "components.tabBar.us", "usTab");
}

}  // namespace fenk::ui
