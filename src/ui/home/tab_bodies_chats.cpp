// The chats and contacts tabs of the home window: the conversation list
// under the announcement banner, and the contacts list.
#include <QVBoxLayout>

#include "ui/chats/chats_tab.h"
#include "ui/contacts/contacts_tab.h"
#include "ui/home/announcement_banner.h"
#include "ui/home/tab_bodies.h"

namespace fenk::ui {

QWidget* createChatsTab(QWidget* parent) {
    auto* tab = new QWidget(parent);
    tab->setObjectName("chatsColumn");
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AnnouncementBanner(tab));
    layout->addWidget(new chats::ChatsTab(tab), 1);
    return tab;
}

QWidget* createContactsTab(QWidget* parent) {
    return new contacts::ContactsTab(parent);
}

}  // namespace fenk::ui
