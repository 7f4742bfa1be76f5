/*
 * Fills the shared hook table with functions that lead from the menu to the chat's reactions,
 * readers sheet and clipboard. Hooks that get an anchor first resolve it to a ChatPage, and do
 * nothing or give an empty answer when that fails.
 */
#include "ui/chat/menu/message_menu_wiring.h"

#include "imsdk/im_types.h"
#include "ui/chat/chat_page.h"
#include "ui/chat/clipboard_media.h"
#include "ui/chat/menu/message_menu_hooks.h"
#include "ui/chat/reactions/chat_reactions.h"
#include "ui/chat/reactions/chat_reactions.h"
#include "ui/chat/readers/readers_sheet.h"
#include "ui/kit/lifetime.h"

namespace fenk::ui::chat::menu {

namespace {

// Null for a null anchor or another kind of widget, so callers need just one test.
reactions::ChatReactions* reactionsAt(QWidget* anchor) {
    auto* page = qobject_cast<ChatPage*>(anchor);
    return page ? reactions::ChatReactions::of(page) : nullptr;
}

}  // namespace

void installMessageMenuHooks() {
    MessageMenuHooks& hooks = messageMenuHooks();
    // A set react marks the whole table as installed; if react was filled elsewhere first, none of
    // the hooks below are set.
    if (hooks.react) return;
    hooks.quickReactions = [] { return reactions::quickReactionList(); };
    hooks.canReact = [](QWidget* anchor, const imsdk::ImMessage& m) {
        const auto* r = reactionsAt(anchor);
        return r && r->canReact(m);
    };
    hooks.myReaction = [](QWidget* anchor, const imsdk::ImMessage& m) -> QString {
        const auto* r = reactionsAt(anchor);
        const reactions::Reactions* known = r ? r->reactionsOf(QString::fromStdString(m.clientMsgID())) : nullptr;
        return known ? known->mine : QString();
    };
    hooks.react = [](QWidget* anchor, const imsdk::ImMessage& m, const QString& emoji) {
        if (auto* r = reactionsAt(anchor)) launch(anchor, r->pickReaction(m, emoji));
    };
    hooks.showReaders = [](QWidget* anchor, const imsdk::ImMessage& m) {
        if (auto* page = qobject_cast<ChatPage*>(anchor))
            launch(page, readers::showReadersOf(page, QString::fromStdString(m.clientMsgID())));
    };
    // Asks the same copySourceOf as copyMedia, so the row's presence and the copy follow one rule.
    hooks.hasMediaSource = [](const imsdk::ImMessage& m, bool mine) {
        return clipboard_media::copySourceOf(m, mine).has_value();
    };
    hooks.copyMedia = [](const imsdk::ImMessage& m, bool mine) -> QCoro::Task<> {
        auto source = clipboard_media::copySourceOf(m, mine);
        // The source is looked up again at copy time and may be gone by then; the exception
        // reaches whoever awaits the task.
        if (!source) throw std::runtime_error("nothing to copy");
        auto copying = clipboard_media::copyMedia(std::move(*source));
        co_await std::move(copying);
    };
}

}  // namespace fenk::ui::chat::menu
