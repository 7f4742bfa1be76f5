// Forwarding one message from the menu: the picked chat gets a clean copy,
// naming the channel or the person it came from unless the user turns that off.
#include "ui/chat/menu/chat_menu.h"

#include "api/biz_api.h"
#include "api/records/bot_payload.h"
#include "im/channels/channel_messages.h"
#include "im/kinds/caption.h"
#include "im/kinds/im_message_rules.h"
#include "im/kinds/rich.h"
#include "im/pipeline/outbox.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chat/chat_page.h"
#include "ui/chat/frame/chat_frame.h"
#include "ui/kit/lifetime.h"
#include "ui/pickers/pickers.h"
#include "ui/widgets/common.h"

namespace fenk::ui::chat::menu {

QCoro::Task<> ChatMenu::_forward(imsdk::ImMessage m) {
    if (!isOpen(&page_)) co_return;
    Alive alive(&page_);
    Im& im = page_.im();
    // Where the message came from: this channel for its own posts, the
    // channel a forwarded message credits, or else a person to name (an
    // author hidden upstream stays hidden; the user's own messages name nobody).
    const Json& message = m.json();
    std::optional<channels::ForwardedFrom> channel;
    std::optional<channels::ForwardUser> author;
    if (page_.frame()->isChannel() && channels::postLook(message, page_.groupState().channelInfo, true).post) {
        const auto& g = page_.groupState().record;
        QString name = g ? QString::fromStdString(g->text("groupName")) : QString();
        if (name.isEmpty()) name = QString::fromStdString(page_.conv().showName());
        const auto& info = page_.groupState().channelInfo;
        channel = channels::ForwardedFrom{page_.who().groupID.value_or(QString()), name,
                                          info ? info->username : QString()};
    } else {
        channel = channels::forwardedFrom(message);
    }
    if (!channel) author = channels::authorToKeep(message, page_.who().me);
    Observable<bool> showAuthor{true};
    pickers::ConversationPick options;
    options.title = i18n::t("chat.forwardTo");
    if (channel || author) options.showAuthor = &showAuthor;
    auto picking = pickers::pickConversation(&page_, im, options);
    const std::optional<imsdk::ImConversation> target = co_await std::move(picking);
    if (!alive || !target) co_return;

    imsdk::ImMessage out;
    if (bot::botPayloadOf(m.json())) {
        auto creating = im.client().messageManager().createTextMessage(msg_rules::textOf(m).toStdString());
        out = co_await std::move(creating);
    } else {
        const imsdk::ImMessage clean(rich::forwardable(m.json()));
        auto creating = im.client().messageManager().createForwardMessage(clean);
        out = co_await std::move(creating);
    }
    if (!alive) co_return;
    const std::string exNow = out.text("ex");
    std::optional<std::string> ex = caption::withCaptionOf(exNow.empty() ? std::nullopt : std::optional(exNow), m.json());
    std::optional<QString> exText;
    if (ex) exText = QString::fromStdString(*ex);
    if (showAuthor.get() && channel) {
        exText = channels::exWithForward(exText, *channel);
    } else if (showAuthor.get() && author) {
        // A refusal or an error keeps the author hidden.
        auto checking = channels::withForwardPrivacy(*author, [&im](QString userID) -> QCoro::Task<bool> {
            auto asking = im.biz().forwardNameShown(std::move(userID));
            co_return co_await std::move(asking);
        });
        const channels::ForwardUser credited = co_await std::move(checking);
        if (!alive) co_return;
        exText = channels::exWithForwardUser(exText, credited);
    }
    if (exText) ex = exText->toStdString();
    if (ex) out.set("ex", *ex);
    if (target->conversationID() == page_.who().cid.toStdString()) {
        auto sending = page_.send(out);
        co_await std::move(sending);
        co_return;
    }
    // Through the chat's own outgoing queue (the app's one), as any send.
    bool ok = true;
    Outbox& outbox = page_.outbox();  // the service: this menu may be gone after the wait
    try {
        auto waiting = im.untilReady();
        co_await std::move(waiting);
        std::optional<QString> userID, groupID;
        if (target->conversationType() == imsdk::kSessionGroup)
            groupID = QString::fromStdString(target->groupID());
        else
            userID = QString::fromStdString(target->userID());
        auto submitting = outbox.submit(out, userID, groupID);
        co_await std::move(submitting);
    } catch (...) {
        ok = false;
    }
    if (!alive) co_return;
    _say(ok ? i18n::t("chat.forwardedTo", {{"name", QString::fromStdString(target->showName())}})
            : i18n::t("chat.forwardFailedShort"));
}

}  // namespace fenk::ui::chat::menu
