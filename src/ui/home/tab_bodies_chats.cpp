// Until the conversation list and the contacts tab exist: their titles on an
// honest placeholder, with the announcement banner where the list puts it.
#include <QVBoxLayout>

#include "services/i18n.h"
#include "ui/home/announcement_banner.h"
#include "ui/home/tab_bodies.h"
#include "ui/nav/placeholder_page.h"

namespace fenk::ui {

QWidget* createChatsTab(QWidget* parent) {
    auto* tab = new QWidget(parent);
    tab->setObjectName("chatsTab");
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AnnouncementBanner(tab));
    layout->addWidget(placeholderBody(i18n::t("components.tabBar.chats"), tab), 1);
    return tab;
}

QWidget* createContactsTab(QWidget* parent) {
    auto* tab = placeholderBody(i18n::t("components.tabBar.contacts"), parent);
    tab->setObjectName("contactsTab");
    return tab;
}

}  // namespace fenk::ui
