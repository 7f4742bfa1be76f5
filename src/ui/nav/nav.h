#pragma once
// Opening pages and chats from any screen. Screens never push onto a
// navigator themselves: nav::push picks the right pane (wide layout, called
// from the sidebar) or the nearest navigator (inside the pane, or narrow).
#include <qcoro/qcorotask.h>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "imsdk/im_types.h"
#include "ui/kit/navigator.h"
#include "ui/nav/split.h"

namespace fenk::nav {

// Opens page from context; resolves with the value the page closes with, or
// at once with nothing when the page went into the right pane.
template <typename T = bool>
QCoro::Task<std::optional<T>> push(const QWidget* context, QWidget* page) {
    ui::Navigator* nearest = ui::Navigator::of(context);
    ui::Navigator* root = ui::Navigator::rootOf(context);
    if (!nearest) {
        delete page;
        co_return std::nullopt;
    }
    if (split::wide().get() && nearest == root) {
        split::placePage(root, page);
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<T>> route = nearest->pushFor<T>(page);
    std::optional<T> result = co_await std::move(route);
    co_return result;
}

// Opens the chat with a user or a group, looking the conversation up first;
// a failure shows "app.nav.openChatFailed" on context (when still open).
QCoro::Task<> openChat(const QWidget* context, QString userID, QString groupID = {});

// The chat screen of a conversation. The chat screen sets the factory at
// start-up; until then a placeholder page titled with the chat's name.
using ChatPageFactory = std::function<QWidget*(const imsdk::ImConversation&)>;
void setChatPageFactory(ChatPageFactory factory);
QWidget* chatPage(const imsdk::ImConversation& conversation);

// How openChat finds a conversation (default: Im::I().conversationFor).
using ConversationLookup =
    std::function<QCoro::Task<imsdk::ImConversation>(QString userID, QString groupID)>;
void setConversationLookup(ConversationLookup lookup);

}  // namespace fenk::nav
