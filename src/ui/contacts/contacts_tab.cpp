/*
 * Shows the friends in a tab, reloads them when they change, and leads from its rows to the other
 * contact screens. A change or readiness signal starts a load, which fetches all pages, sorts
 * them, stores the result and hands it to the list view; row presses come back from the view and
 * open a screen. The button takes its pending count from the shared Im object at each paint and
 * opens a page that wraps a fresh tab. That tab loads by itself, so the page has no loading code.
 */
#include "ui/contacts/contacts_tab.h"

#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chats/badge.h"
#include "ui/chats/chats_env.h"
#include "ui/chats/new_chat.h"
#include "ui/contacts/contact_list_view.h"
#include "ui/contacts/contacts_rules.h"
#include "ui/kit/lifetime.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/glyphs.h"

namespace fenk::ui::contacts {

// The layout makes this widget the parent of list_, which is created without one. The load at the
// end serves a tab made when Im is already ready; otherwise it returns at once and the ready watch
// starts the real one.
ContactsTab::ContactsTab(QWidget* parent)
    : QWidget(parent), im_(chats::im()), list_(new ContactListView) {
    setObjectName("contactsTab");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(list_);
    connect(list_, &ContactListView::activated, this, [this](int row) { open(row); });
    im_.friendRequests.bind(this, [this](int n) { list_->setRequestCount(n); });
    im_.contactsTick.watch(this, [this](int) { launch(this, load()); });
    im_.ready.watch(this, [this](bool) { launch(this, load()); });
    launch(this, load());
}

QCoro::Task<> ContactsTab::load() {
    if (!im_.ready.get()) co_return;
    // The tab can be destroyed while the friends are being fetched. The guard is tested after the
    // await, before any member is touched.
    Alive alive(this);
    try {
        auto loading = contacts_tab::loadFriends(im_.client().friendshipManager());
        std::vector<Json> all = co_await std::move(loading);
        if (!alive) co_return;
        // Sorting happens on the local list, so friends_ changes in one step from the old sorted
        // list to the new one. If the first load fails, loaded_ stays false.
        contacts_tab::sortFriends(all);
        friends_ = std::move(all);
        loaded_ = true;
        list_->setFriends(friends_, loaded_);
    } catch (...) {
        // The previous list stays; the next change loads again.
    }
}

void ContactsTab::open(int row) {
    const auto& item = list_->item(row);
    using Entry = ContactListView::Entry;
    using chats::Screen;
    if (item.kind == ContactListView::Item::person) {
        chats::openScreen(this, Screen::userProfile, item.id);
        return;
    }
    // Rows that are neither a person nor a fixed entry lead nowhere.
    if (item.kind != ContactListView::Item::entry) return;
    switch (item.which) {
    case Entry::newFriends: chats::openScreen(this, Screen::friendRequests); break;
    case Entry::groups: chats::openScreen(this, Screen::groups); break;
    case Entry::tags: chats::openScreen(this, Screen::tags); break;
    case Entry::bots: chats::openScreen(this, Screen::bots); break;
    case Entry::blacklist: chats::openScreen(this, Screen::blacklist); break;
    }
}

ContactsButton::ContactsButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName("chats-contacts");
    setToolTip(i18n::t("contacts.open"));
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the button when the pointer enters or leaves, which the underMouse() test
    // in paintEvent depends on.
    setAttribute(Qt::WA_Hover);
    chats::im().friendRequests.watch(this, [this](int) { update(); });
    connect(this, &QAbstractButton::clicked, this, [this] { chats::push(this, new ContactsPage); });
}

// Empty text means that no badge is drawn: 0 gives "", 5 gives "5" and 120 gives "99+".
QString ContactsButton::badge() const {
    const int n = chats::im().friendRequests.get();
    return n > 0 ? contacts_tab::buttonBadge(n) : QString();
}

void ContactsButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Tg& tg = TgX::tg(this);
    if (underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(tg.fill);
        // The hover disc is painted first so that the glyph and the badge lie on top of it. At the
        // hinted size of 40 by 40 it is 36 pixels across.
        p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
    paintGlyph(p, Glyph::group, QRectF(width() / 2.0 - 11, height() / 2.0 - 11, 22, 22), tg.textMain);
    const QString b = badge();
    if (!b.isEmpty()) {
        QFont f = uiFont(10.5, 600);
        chats::paintBadge(p, width(), 9, b, tg.danger, Qt::white, f);
    }
}

ContactsPage::ContactsPage(QWidget* parent) : Page(i18n::t("components.tabBar.contacts"), "bg", parent) {
    setObjectName("contactsPage");
    auto* add = new QToolButton;
    add->setObjectName("addFriend");
    add->setToolTip(i18n::t("contacts.addFriend"));
    add->setIcon(glyphIcon(Glyph::personAdd, TgX::tg().textMain, 22));
    add->setIconSize(QSize(22, 22));
    connect(add, &QToolButton::clicked, this, [this] { chats::new_chat::openAddFriend(this); });
    addBarAction(add);
    bodyLayout()->addWidget(new ContactsTab);
}

}  // namespace fenk::ui::contacts

#include "moc_contacts_tab.cpp"
