/*
 * Builds the new-chat sheet from a list of menu items and runs the row the user picks. The item id
 * ties the steps together: menuItems sets it, the row's button closes the sheet with it, and
 * runMenuRow compares it to choose what to open. An id changed in menuItems must therefore change
 * in runMenuRow too.
 */
#include "ui/chats/new_chat.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "services/i18n.h"
#include "ui/auth/scan_page.h"
#include "ui/chats/chats_env.h"
#include "ui/contacts/add_friend_page.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/modal.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/glyphs.h"

namespace fenk::ui::chats::new_chat {
namespace {

// The icon takes the accent colour of the theme at the time of the call. Its size, 22, matches the
// icon size menuSheet sets on the buttons.
MenuItem menuRow(const char* id, const char* key, Glyph glyph) {
    return MenuItem{id, i18n::t(key), glyphIcon(glyph, themes().tokens().accent, 22)};
}

// The sheet: one row per menu item; a row closes the sheet with its id.
QWidget* menuSheet(const std::vector<MenuItem>& items) {
    auto* sheet = new QWidget;
    sheet->setObjectName("newChatMenu");
    auto* col = new QVBoxLayout(sheet);
    col->setContentsMargins(0, 4, 0, 4);
    col->setSpacing(0);
    for (const MenuItem& item : items) {
        auto* row = new QPushButton(item.icon, item.text);
        row->setObjectName("newChat_" + item.id);
        row->setProperty("variant", "plain");
        row->setIconSize(QSize(22, 22));
        row->setMinimumHeight(50);
        row->setCursor(Qt::PointingHandCursor);
        row->setStyleSheet("text-align: left; padding-left: 18px; font-size: 15px;");
        // The click handler runs long after this loop, so it captures its own copy of the id and
        // not the reference to the item.
        const QString id = item.id;
        QObject::connect(row, &QPushButton::clicked, row, [row, id] { closeModal(row, id); });
        col->addWidget(row);
    }
    return sheet;
}

}  // namespace

std::vector<MenuItem> menuItems(bool channelsEnabled) {
    std::vector<MenuItem> items{menuRow("addFriend", "contacts.addFriend", Glyph::personAdd),
                                menuRow("scan", "scan.title", Glyph::scan),
                                menuRow("group", "app.newChat.createGroup", Glyph::group)};
    // The order of the calls is the order of the rows: the channel row comes between group and
    // join, giving six rows with channels on and five without.
    if (channelsEnabled) items.push_back(menuRow("channel", "channels.new", Glyph::loudspeaker));
    items.push_back(menuRow("join", "app.newChat.joinByLink", Glyph::link));
    items.push_back(menuRow("public", "app.newChat.publicGroups", Glyph::globe));
    return items;
}

void openAddFriend(QWidget* context) {
    push(context, new contacts::AddFriendPage);
}

// The row is taken by value so that the coroutine still owns it after a suspension. An unknown id,
// or "join" while its hook is unset, ends without doing anything. Only "join" is awaited; the
// other rows finish once their screen has been opened.
QCoro::Task<> runMenuRow(QWidget* context, QString row) {
    if (row == "addFriend")
        openAddFriend(context);
    else if (row == "scan")
        push(context, new auth::ScanPage);
    else if (row == "group")
        openScreen(context, Screen::newGroup);
    else if (row == "channel")
        openScreen(context, Screen::newChannel);
    else if (row == "public")
        openScreen(context, Screen::publicGroups);
    else if (row == "join" && hooks().joinByLink) {
        auto joining = hooks().joinByLink(context);
        co_await std::move(joining);
    }
}

QCoro::Task<> showNewChatMenu(QWidget* context) {
    // The flag is read when the sheet is built.
    const bool channels = hooks().channelsEnabled && hooks().channelsEnabled();
    // An unset channelsEnabled hook counts as channels off. A sheet closed without a choice gives
    // no row, and the coroutine ends there.
    auto showing = guard(context, showSheet<QString>(context, menuSheet(menuItems(channels))));
    const auto row = co_await std::move(showing);
    if (!row) co_return;
    auto running = runMenuRow(context, *row);
    co_await std::move(running);
}

}  // namespace fenk::ui::chats::new_chat
