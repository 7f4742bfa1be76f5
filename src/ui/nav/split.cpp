/*
 * Holds the wide flag and the right pane's content as process-wide observables and decides where
 * pages and chats open. showChat and placePage first close what is stacked on the given navigator;
 * after that the wide layout sets pane(), while showChat in the narrow one pushes. Each Pane made
 * here gets its own key, so two panes for the same chat still compare unequal.
 */
#include "ui/nav/split.h"

#include <cmath>

#include "ui/kit/modal.h"
#include "ui/kit/overlay.h"
#include "ui/nav/keep_typing.h"
#include "ui/nav/nav.h"

namespace fenk::split {

Pane Pane::ofPage(QWidget* page) {
    Pane p;
    p.page = page;
    return p;
}

Pane Pane::ofChat(imsdk::ImConversation chat) {
    Pane p;
    p.chat = std::move(chat);
    return p;
}

QWidget* Pane::build() const {
    // A live page wins over the chat; a destroyed one reads as null through QPointer.
    if (page) return page.data();
    if (chat) return nav::chatPage(*chat);
    return nullptr;
}

QString Pane::chatID() const {
    return chat && !page ? QString::fromStdString(chat->conversationID()) : QString();
}

Observable<bool>& wide() {
    static Observable<bool> flag{false};
    return flag;
}

Observable<std::optional<Pane>>& pane() {
    static Observable<std::optional<Pane>> current;
    return current;
}

bool isWide(double width) {
    // NaN counts as narrow, 899.9 is narrow and 900 is wide.
    return !std::isnan(width) && width >= kWideMinWidth;
}

ui::Navigator* paneNavigator() {
    const auto& p = pane().get();
    return p ? p->navigatorKey->navigator.data() : nullptr;
}

void popToFirstRoute(ui::Navigator* navigator) {
    if (!navigator) return;
    if (auto* overlay = navigator->overlay()) {
        for (QWidget* entry : overlay->entries(ui::Overlay::Layer::Modal))
            if (auto* modal = qobject_cast<ui::ModalRoute*>(entry)) modal->dismiss();
    }
    navigator->popToFirst();
}

void placePage(ui::Navigator* navigator, QWidget* page) {
    popToFirstRoute(navigator);
    pane().set(Pane::ofPage(page));
}

void showChat(ui::Navigator* navigator, const imsdk::ImConversation& conversation) {
    popToFirstRoute(navigator);
    if (wide().get()) {
        const auto& shown = pane().get();
        const QString id = QString::fromStdString(conversation.conversationID());
        // The empty check keeps a pane that shows a page from matching a conversation without an
        // id.
        if (shown && !shown->chatID().isEmpty() && shown->chatID() == id) {
            if (auto* nested = paneNavigator()) popToFirstRoute(nested);
        } else {
            pane().set(Pane::ofChat(conversation));
        }
    } else if (navigator) {
        navigator->push(nav::chatPage(conversation));
    }
    keep_typing::chatPicked().update([](int& n) { ++n; });
}

void closePaneChat(std::optional<QString> conversationID) {
    const auto& shown = pane().get();
    if (conversationID) {
        // With an id, a pane showing a page or another chat stays as it is.
        if (!shown || shown->chatID().isEmpty() || shown->chatID() != *conversationID) return;
    }
    pane().set(std::nullopt);
}

}  // namespace fenk::split
