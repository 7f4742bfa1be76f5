/*
 * Builds the entries of the row menu and the folder tab menu and carries out the one chosen.
 * Entries and actions are tied together by string ids: the builders attach an id to each entry,
 * showMenu yields the picked one, and a chain of comparisons runs it, so an id must change in both
 * places. The coroutines take conversations by value because a reference into a list could dangle
 * while they are suspended. Row actions that change the conversation itself end in a shared
 * refresh, while the others return before it.
 */
#include "ui/chats/chat_menus.h"

#include "im/kinds/folders_store.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chats/chats_env.h"
#include "ui/chats/folders_page.h"
#include "ui/kit/lifetime.h"
#include "ui/nav/split.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/common.h"
#include "ui/widgets/glyphs.h"

namespace fenk::ui::chats {
namespace {

// The danger flag does two things: it tints the icon and is passed on in the item itself.
MenuItem rowItem(const QString& id, const QString& key, Glyph glyph, bool danger = false,
                 const QVariantMap& params = {}) {
    const Tg& tg = themes().tokens();
    return MenuItem{id, i18n::t(key, params), glyphIcon(glyph, danger ? tg.danger : tg.textSoft),
                    danger};
}

// Gives a copy of the folder, so the result stays valid across later suspensions. It is empty when
// no folder is selected and also when the selected id matches no folder in the store.
std::optional<ChatFolder> selectedFolder() {
    const auto& id = Folders::I().selected.get();
    if (!id) return std::nullopt;
    for (const ChatFolder& f : Folders::I().folders.get())
        if (f.id == *id) return f;
    return std::nullopt;
}

}  // namespace

std::vector<MenuItem> rowMenuItems(const imsdk::ImConversation& c,
                                   const std::optional<ChatFolder>& folder) {
    std::vector<MenuItem> items;
    items.push_back(rowItem("pin", c.isPinned() ? "conversations.unpin" : "conversations.pin",
                            Glyph::pin));
    // Any non-zero option counts as muted, the same test runRowAction uses when it toggles, so
    // label and effect agree.
    const bool muted = c.recvMsgOpt() != 0;
    items.push_back(rowItem("mute", muted ? "conversations.unmute" : "conversations.mute",
                            Glyph::mutedBell));
    if (c.unreadCount() > 0) items.push_back(rowItem("read", "app.chatsTab.markRead", Glyph::check));
    // The hook may be unset, so it is tested before it is called.
    if (hooks().usShown && hooks().usShown()) items.push_back(rowItem("us", "us.moveIn", Glyph::heart));
    items.push_back(rowItem("folders", "app.chatsTab.addToFolder", Glyph::folder));
    if (folder)
        items.push_back(rowItem("unfolder", "app.chatsTab.removeFromFolder", Glyph::minus, false,
                                {{"name", folder->name}}));
    items.push_back(rowItem("hide", "conversations.deleteChat", Glyph::trash, true));
    return items;
}

// Works on the snapshot c taken when the menu was opened. A branch that falls out of the chain
// reaches the refresh at the end; a branch with its own co_return skips it.
QCoro::Task<> runRowAction(QWidget* view, QString action, imsdk::ImConversation c) {
    Im& im = chats::im();
    auto& conversations = im.client().conversationManager();
    const std::string id = c.conversationID();
    if (action == "pin") {
        // The new value is the opposite of the snapshot's, matching the label the user clicked: a
        // chat shown as pinned is written as false.
        const Json change{{"isPinned", !c.isPinned()}};
        auto job = guard(view, conversations.setConversation(id, change));
        co_await std::move(job);
    } else if (action == "mute") {
        // Unmuting writes 0 whatever the non-zero value was, so 1 and 2 both become 0; muting
        // turns 0 into 2.
        const Json change{{"recvMsgOpt", c.recvMsgOpt() != 0 ? 0 : 2}};
        auto job = guard(view, conversations.setConversation(id, change));
        co_await std::move(job);
    } else if (action == "read") {
        auto marking = guard(view, conversations.markConversationMessageAsRead(id));
        co_await std::move(marking);
        auto clearing = guard(view, im.clearAtMark(c));
        co_await std::move(clearing);
    } else if (action == "us") {
        if (hooks().moveToUs && isOpen(view)) {
            auto moving = guard(view, hooks().moveToUs(view, QString::fromStdString(id)));
            co_await std::move(moving);
        }
        co_return;
    } else if (action == "folders") {
        auto choosing = folders_page::chooseFolders(view, c);
        co_await std::move(choosing);
        co_return;
    } else if (action == "unfolder") {
        // The selected folder is looked up again here instead of being handed over from the menu,
        // so nothing is written if no folder is found any more.
        if (auto folder = selectedFolder()) {
            auto job = guard(view, Folders::I().put(folder->withChat(QString::fromStdString(id), false)));
            co_await std::move(job);
        }
        co_return;
    } else if (action == "hide") {
        auto asking = guard(view, common::confirm(view, i18n::t("app.chatsTab.deleteTitle"),
                                                  {i18n::t("app.chatsTab.deleteBody"),
                                                   i18n::t("common.delete"), true}));
        const bool sure = co_await std::move(asking);
        if (sure) {
            auto hiding = guard(view, conversations.hideConversation(id));
            co_await std::move(hiding);
            // Comes after the hide call has been awaited and inside the confirmed case, so
            // declining leaves the pane as it is.
            split::closePaneChat(QString::fromStdString(id));
        }
    } else {
        co_return;
    }
    // Reached after pin, mute, read and hide, including a hide that was declined.
    auto refreshing = guard(view, im.refreshConversations());
    co_await std::move(refreshing);
}

QCoro::Task<> rowMenu(QWidget* view, imsdk::ImConversation c, QPoint globalPos) {
    // Until the session is ready no menu opens at all; the user gets a toast instead.
    if (!chats::im().ready.get()) {
        common::toast(view, i18n::t("app.settingsTab.connecting"));
        co_return;
    }
    // showMenu is given a position in the view's own coordinates, hence the mapping from the
    // global point.
    auto choosing = guard(view, showMenu(view, view->mapFromGlobal(globalPos),
                                         rowMenuItems(c, selectedFolder())));
    const auto choice = co_await std::move(choosing);
    if (!choice) co_return;
    auto running = runRowAction(view, *choice, std::move(c));
    co_await std::move(running);
}

// Only the manage entry is unconditional. With no folder and no unread chats the menu has that
// single entry.
std::vector<MenuItem> tabMenuItems(const std::optional<ChatFolder>& folder,
                                   const std::vector<imsdk::ImConversation>& unreadChats) {
    std::vector<MenuItem> items;
    if (folder) items.push_back(rowItem("edit", "conversations.editFolder", Glyph::label));
    if (!unreadChats.empty()) items.push_back(rowItem("read", "conversations.markAllRead", Glyph::check));
    items.push_back(rowItem("all", "conversations.manageFolders", Glyph::folder));
    if (folder) items.push_back(rowItem("delete", "conversations.deleteFolder", Glyph::trash, true));
    return items;
}

// Chats are handled one after another. An exception from an await ends the loop, skips the refresh
// and passes to the caller, which is why tabMenu wraps this call in guard.
QCoro::Task<> markAllRead(std::vector<imsdk::ImConversation> unreadChats) {
    Im& im = chats::im();
    for (const auto& c : unreadChats) {
        auto marking = im.client().conversationManager().markConversationMessageAsRead(c.conversationID());
        co_await std::move(marking);
        auto clearing = im.clearAtMark(c);
        co_await std::move(clearing);
    }
    auto refreshing = im.refreshConversations();
    co_await std::move(refreshing);
}

QCoro::Task<> tabMenu(QWidget* view, std::optional<ChatFolder> folder,
                      std::vector<imsdk::ImConversation> chats, QPoint globalPos) {
    std::vector<imsdk::ImConversation> unread;
    // Unread chats are gathered for a folder tab only, so without a folder the list stays empty
    // and no mark-all entry appears. In a folder with unread counts 3, 0 and 1, two chats are
    // collected.
    if (folder)
        for (auto& c : chats)
            if (c.unreadCount() > 0 && folders::inFolder(*folder, c.json())) unread.push_back(c);
    auto choosing = guard(view, showMenu(view, view->mapFromGlobal(globalPos), tabMenuItems(folder, unread)));
    const auto choice = co_await std::move(choosing);
    if (!choice) co_return;
    // The folder test goes with the id because the branch dereferences the optional.
    if (*choice == "edit" && folder) {
        push(view, new FolderEditPage(*folder));
    } else if (*choice == "all") {
        push(view, new FoldersPage);
    } else if (*choice == "read") {
        auto marking = guard(view, markAllRead(std::move(unread)));
        co_await std::move(marking);
    } else if (*choice == "delete" && folder) {
        auto asking = guard(view, common::confirm(
                                      view, i18n::t("conversations.deleteFolderTitle", {{"name", folder->name}}),
                                      {i18n::t("conversations.deleteFolderMsg"), i18n::t("common.delete"), true}));
        const bool sure = co_await std::move(asking);
        if (sure) {
            auto removing = guard(view, Folders::I().remove(folder->id));
            co_await std::move(removing);
        }
    }
}

}  // namespace fenk::ui::chats
