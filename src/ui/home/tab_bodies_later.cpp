// Tabs built by later features: an honest placeholder with the tab's title.
#include <QPushButton>
#include <QVBoxLayout>

#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/home/tab_settings_page.h"
#include "ui/kit/lifetime.h"
#include "ui/nav/nav.h"
#include "ui/widgets/common.h"
#include "ui/home/tab_bodies.h"
#include "ui/nav/placeholder_page.h"

namespace fenk::ui {
namespace {
QWidget* laterTab(QWidget* parent, const char* titleKey, const char* name) {
    auto* tab = placeholderBody(i18n::t(titleKey), parent);
    tab->setObjectName(name);
    return tab;
}
}  // namespace

// The Me tab proper comes later; until then it offers what users already
// need from it: arranging the tab bar and signing out.
QWidget* createMeTab(QWidget* parent) {
    auto* tab = new QWidget(parent);
    tab->setObjectName("meTab");
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(0);
    auto* tabBar = new QPushButton(i18n::t("settings.tabBar"), tab);
    tabBar->setObjectName("meTabBar");
    auto* signOut = new QPushButton(i18n::t("app.home.signOut"), tab);
    signOut->setObjectName("meSignOut");
    for (auto* row : {tabBar, signOut}) {
        row->setProperty("variant", row == signOut ? "danger" : "plain");
        row->setStyleSheet("text-align: left; padding-left: 20px; border-radius: 0; min-height: 52px;");
        layout->addWidget(row);
    }
    layout->addWidget(placeholderBody(i18n::t("components.tabBar.settings"), tab), 1);
    QObject::connect(tabBar, &QPushButton::clicked, tab, [tab] {
        launch(tab, [](QWidget* from) -> QCoro::Task<> {
            QCoro::Task<std::optional<bool>> shown = nav::push(from, new TabSettingsPage);
            co_await std::move(shown);
        }(tab));
    });
    QObject::connect(signOut, &QPushButton::clicked, tab, [tab] {
        launch(tab, [](QWidget* from) -> QCoro::Task<> {
            QCoro::Task<bool> asked = common::confirm(
                from, i18n::t("app.home.signOutConfirm"), {.body = {}, .ok = {}, .danger = true});
            QCoro::Task<bool> guarded = guard(from, std::move(asked));
            const bool yes = co_await std::move(guarded);
            if (!yes) co_return;
            QCoro::Task<> out = Im::I().logoutCurrent();
            co_await std::move(out);
        }(tab));
    });
    return tab;
}

QWidget* createMomentsTab(QWidget* parent, bool) {
    return laterTab(parent, "components.tabBar.moments", "momentsTab");
}

QWidget* createSquareTab(QWidget* parent, bool) {
    return laterTab(parent, "square.title", "squareTab");
}

QWidget* createUsTab(QWidget* parent) {
    return laterTab(parent, "components.tabBar.us", "usTab");
}

}  // namespace fenk::ui
