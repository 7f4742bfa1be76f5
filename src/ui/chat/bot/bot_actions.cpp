/*
 * Turns a click on a message row into its effect, chosen by the hit's action string. Spoilers and
 * quotes only change view state held by the row media, while links, keyboard buttons and articles
 * start something on the page. A keyboard press is looked up again in the message's current
 * payload, packed with what it needs, and run as a separate coroutine.
 */
#include "ui/chat/bot/bot_actions.h"

#include "ui/chat/bot/bot_blocks.h"
#include "ui/chat/bot/bot_keyboard_press.h"
#include "ui/chat/bot/bot_view_states.h"
#include "ui/chat/rows/row_media.h"

#include "api/records/bot_payload.h"
#include "im/session/im.h"
#include "im/session/im_async.h"
#include "imsdk/im_types.h"
#include "ui/article/article_page.h"
#include "ui/chat/chat_page.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/navigator.h"
#include "ui/nav/links.h"

#include <QPointer>

namespace fenk::ui::chat::botui {
namespace {

// Linear search by client id. The pointer leads into the page's own list, so use it at once and
// don't keep it across a suspension.
const imsdk::ImMessage* botActionMessage(ChatPage* page, const QString& key) {
    for (const auto& m : page->messages())
        if (QString::fromStdString(m.clientMsgID()) == key) return &m;
    return nullptr;
}

}  // namespace

BotActions::BotActions(ChatPage& page, rows::RowMedia* media) : QObject(&page), page_(page), media_(media) {
    page.addFeature(this);
}

// False means the action is not one of these, or the row media is gone. A known action returns
// true even when nothing came of it, such as a refused link or a vanished message.
bool BotActions::rowAction(const QString& key, const RowHit& hit) {
    ChatPage* page = &page_;
    rows::RowMedia* media = media_;
    if (!media) return false;
    const QString& action = hit.action;
    if (action == kSpoilerAction) {
        media->botStates().reveal(key);
    } else if (action == kQuoteToggleAction) {
        media->botStates().toggleExpanded(key, hit.value.toInt());
    } else if (action == kLinkAction) {
        // A bot's own links open only as plain web addresses.
        if (bot::safeLink(hit.value)) launch(page, links::openMessageLink(page, hit.value.trimmed()));
    } else if (action == kKeyAction) {
        const imsdk::ImMessage* m = botActionMessage(page, key);
        if (!m) return true;
        const auto payload = bot::botPayloadOf(m->json());
        // The value is "row:column", counted from 0: "1:2" is the third button of the second row,
        // and needs two rows with three buttons in the second. A keyboard that has since shrunk
        // makes the click do nothing.
        const int row = hit.value.section(':', 0, 0).toInt(), column = hit.value.section(':', 1, 1).toInt();
        if (!payload || row >= payload->keyboard.size() || column >= payload->keyboard[row].size()) return true;
        BotKeyPress press;
        press.conversationID = page->who().cid;
        press.clientMsgID = key;
        press.key = hit.value;
        press.button = payload->keyboard[row][column];
        press.states = &media->botStates();
        // The press can outlast the page, so shown() tests the pointer first and then looks the
        // message up afresh.
        QPointer<ChatPage> guarded(page);
        press.shown = [guarded, key] { return guarded && botActionMessage(guarded, key) != nullptr; };
        press.callback = [im = &page->im()](QString c, QString id, QString data) {
            return im->biz().botCallback(std::move(c), std::move(id), std::move(data));
        };
        im_async::spawn(pressBotKey(page, std::move(press)));
    } else if (action == QLatin1String("article")) {
        if (auto* nav = Navigator::of(page)) nav->push(new article::ArticlePage(page->im(), hit.value));
    } else {
        return false;
    }
    return true;
}

}  // namespace fenk::ui::chat::botui

#include "moc_bot_actions.cpp"
