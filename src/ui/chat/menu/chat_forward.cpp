// Forwarding one message from the menu: the picked chat gets a clean copy,
// naming the channel or the person it came from unless the user turns that off.
#include "ui/chat/menu/chat_menu.h"

#include "api/biz_api.h"
#include "api/records/bot_payload.h"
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

namespace {

struct ForwardSource {
    std::string id, name, username;
};

// An object member of the message's "ex" text, when there is one.
std::optional<Json> forwardExObject(const imsdk::ImMessage& m, const char* key) {
    const std::string ex = m.text("ex");
    if (ex.empty() || ex.size() > 64 * 1024) return std::nullopt;
    const Json parsed = Json::parse(ex, nullptr, false);
    if (!parsed.is_object()) return std::nullopt;
    const auto it = parsed.find(key);
    if (it == parsed.end() || !it->is_object()) return std::nullopt;
    return *it;
}

std::string forwardText(const Json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Json forwardExWith(const std::optional<std::string>& ex, const char* key, Json value) {
    Json parsed = ex && !ex->empty() ? Json::parse(*ex, nullptr, false) : Json::object();
    if (!parsed.is_object()) parsed = Json::object();
    parsed[key] = std::move(value);
    return parsed;
}

}  // namespace

QCoro::Task<> ChatMenu::_forward(imsdk::ImMessage m) {
    if (!isOpen(&page_)) co_return;
    Alive alive(&page_);
    Im& im = page_.im();
    // Where the message came from: a channel, or a person to name.
    std::optional<ForwardSource> channel, author;
    if (page_.frame()->isChannel()) {
        const auto& g = page_.group();
        std::string name = g ? g->text("groupName") : std::string();
        if (name.empty()) name = page_.conv().showName();
        channel = ForwardSource{page_.groupID().value_or(QString()).toStdString(), name, std::string()};
    } else if (const auto from = forwardExObject(m, "fromChannel")) {
        channel = ForwardSource{forwardText(*from, "id"), forwardText(*from, "name"), forwardText(*from, "username")};
    }
    if (!channel) {
        if (const auto from = forwardExObject(m, "fromUser"); from && !forwardText(*from, "id").empty())
            author = ForwardSource{forwardText(*from, "id"), forwardText(*from, "name"), std::string()};
        else if (!m.sendID().empty() && QString::fromStdString(m.sendID()) != page_.me())
            author = ForwardSource{m.sendID(), m.text("senderNickname"), std::string()};
    }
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
    if (showAuthor.get() && channel) {
        ex = forwardExWith(ex, "fromChannel",
                           {{"id", channel->id}, {"name", channel->name}, {"username", channel->username}})
                 .dump();
    } else if (showAuthor.get() && author) {
        Json from = {{"hidden", true}};
        try {
            auto asking = im.biz().forwardNameShown(QString::fromStdString(author->id));
            if (co_await std::move(asking)) from = {{"id", author->id}, {"name", author->name}};
        } catch (...) {
            // A refusal or an error keeps the author hidden.
        }
        if (!alive) co_return;
        ex = forwardExWith(ex, "fromUser", from).dump();
    }
    if (ex) out.set("ex", *ex);
    if (target->conversationID() == page_.cid().toStdString()) {
        auto sending = page_._send(out);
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
