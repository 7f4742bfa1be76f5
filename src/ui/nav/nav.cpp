/*
 * Builds chat pages and opens chats by user or group id. openChat asks the replaceable lookup for
 * the conversation and hands it to split::showChat, which chooses between the right pane and a
 * push. chatPage makes the widget, through the factory when one is set, and stores the
 * conversation's JSON on it; chatOfPage reads that JSON back. Both hooks are process-wide statics,
 * so a setter affects every later call.
 */
#include "ui/nav/nav.h"
#include "ui/nav/chat_of_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/page.h"
#include "ui/nav/placeholder_page.h"
#include "ui/widgets/common.h"

namespace fenk::nav {
namespace {

ChatPageFactory& chatFactory() {
    static ChatPageFactory factory;
    return factory;
}

ConversationLookup& lookup() {
    static ConversationLookup find = [](QString userID, QString groupID) {
        return Im::I().conversationFor(std::move(userID), std::move(groupID));
    };
    return find;
}

}  // namespace

void setChatPageFactory(ChatPageFactory factory) { chatFactory() = std::move(factory); }

QWidget* chatPage(const imsdk::ImConversation& conversation) {
    QWidget* page = nullptr;
    if (chatFactory()) {
        page = chatFactory()(conversation);
    } else {
        QString name = QString::fromStdString(conversation.showName());
        if (name.isEmpty()) name = QString::fromStdString(conversation.conversationID());
        page = new ui::PlaceholderPage(name, "chat");
        page->setObjectName("chatPage");
    }
    // The home window moves a chat opened while narrow into the pane when it widens.
    if (page) page->setProperty(kChatOfPage, QString::fromStdString(conversation.dump()));
    return page;
}

std::optional<imsdk::ImConversation> chatOfPage(const QWidget* page) {
    if (!page) return std::nullopt;
    const QVariant held = page->property(kChatOfPage);
    if (!held.isValid()) return std::nullopt;
    // With exceptions turned off, bad text parses to a discarded value, which fails is_object like
    // any non-object, so the caller gets nullopt.
    Json json = Json::parse(held.toString().toStdString(), nullptr, false);
    if (!json.is_object()) return std::nullopt;
    return imsdk::ImConversation(std::move(json));
}

void setConversationLookup(ConversationLookup find) { lookup() = std::move(find); }

QCoro::Task<> openChat(const QWidget* context, QString userID, QString groupID) {
    ui::Alive alive(context);
    try {
        QCoro::Task<imsdk::ImConversation> asked = lookup()(userID, groupID);
        imsdk::ImConversation conversation = co_await std::move(asked);
        // The wait may outlast context, so alive is tested before context is used, here and in the
        // handler.
        if (!alive) co_return;
        split::showChat(ui::Navigator::rootOf(context), conversation);
    } catch (...) {
        if (!alive) co_return;
        common::toast(context, i18n::t("app.nav.openChatFailed",
                                       {{"err", common::errText(std::current_exception())}}));
    }
}

}  // namespace fenk::nav
