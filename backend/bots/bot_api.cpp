/*
 * Lets programs run bots over HTTP: it checks a bot's token, sends messages in the bot's name and
 * hands over what users wrote or pressed. Both ways in, the relay's onSent hook and queueCallback,
 * push updates into one BotInbox owned by the server, and "/bot/updates" empties it. Sending goes
 * the other way, through the checks in send to bot_delivery and the relay. install has to run
 * first, since it creates the inbox that the other functions look up by name.
 */
#include "backend/bots/bot_api.h"

#include "backend/bots/bot_delivery.h"
#include "backend/bots/bot_inbox.h"
#include "backend/bots/bot_routes.h"
#include "backend/bots/demo_bot.h"
#include "backend/program/local_server.h"
#include "backend/messaging/relay_json.h"
#include "backend/program/route_reply.h"
#include "backend/raw_connection.h"

#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <optional>
#include <variant>

namespace fenk::backend::bot_api {

namespace {

// Null until install has created the inbox, so hearSent and queueCallback test for it. updates
// does not need to, because its route is added after the inbox exists.
BotInbox* inboxOf(LocalServer& server) {
    return server.findChild<BotInbox*>("botInbox", Qt::FindDirectChildrenOnly);
}

// The bot a request's token belongs to, or the refusal.
std::variant<QString, HttpReply> botOfRequest(LocalServer& server, const HttpRequest& r) {
    // With "Bearer b12:ab" the seven characters of the prefix are cut off, the token is "b12:ab"
    // and the bot id "b12". The whole token, id included, is what gets checked.
    const QByteArray auth = r.header("Authorization");
    if (!auth.startsWith("Bearer ")) return routeRefusal("the bot's token is missing", 401);
    const QString token = QString::fromUtf8(auth.mid(7)).trimmed();
    // Tokens read "<bot id>:<secret>".
    const QString botID = token.section(QLatin1Char(':'), 0, 0);
    // The length is tested before tokenMatches, so an overlong token is never hashed. An unknown
    // bot and a wrong secret get the same answer.
    if (token.size() > 200 || botID.isEmpty() || !bot_routes::tokenMatches(server, botID, token))
        return routeRefusal("the bot's token is not valid", 401);
    // findBot cannot return null here, because tokenMatches has just found the same id in the same
    // table.
    const Json* bot = bot_routes::findBot(server, botID);
    if (bot->value("disabled", false) == true) return routeRefusal("the bot is disabled", 403);
    return botID;
}

// The demo bot is not looked up in the table of user-made bots, so its fixed id is compared
// separately.
bool isAnyBot(LocalServer& server, const QString& userID) {
    return userID == demo_bot::kUserID || bot_routes::findBot(server, userID) != nullptr;
}

// Gives an empty text for messages without a "textElem" object, such as pictures or the custom
// messages bots send. In a group those reach a bot only when it has "allMessages" set.
QString textOfMessage(const Json& m) {
    const Json elem = m.value("textElem", Json::object());
    return elem.is_object() ? relay_json::text(elem, "content") : QString();
}

// Whether a group message is for the bot: all of them once its owner turned
// privacy off, else commands and mentions of it.
bool groupMessageReaches(const Json& bot, const Json& message) {
    // The text is trimmed first, so "  /help" counts as a command. The mention ignores case: "hi
    // @Echo_Bot" reaches the bot named "echo_bot".
    if (bot.value("allMessages", false) == true) return true;
    const QString text = textOfMessage(message).trimmed();
    return text.startsWith(QLatin1Char('/')) ||
           text.contains(QLatin1Char('@') + bodyText(bot, "username"), Qt::CaseInsensitive);
}

// Runs for messages the relay reports as sent and queues them for the bots they concern. Messages
// whose sender is a bot stop here, which keeps two bots from answering each other without end.
void hearSent(LocalServer& server, const Json& stored) {
    BotInbox* inbox = inboxOf(server);
    const QString sender = relay_json::text(stored, "sendID");
    if (!inbox || isAnyBot(server, sender)) return;
    const int sessionType = stored.value("sessionType", 0);
    // Session type 1 is a one-to-one chat and 3 a group, the same numbers botMessage writes. Other
    // types are ignored.
    if (sessionType == 1) {
        const QString to = relay_json::text(stored, "recvID");
        if (!bot_routes::findBot(server, to)) return;
        inbox->push(to, {{"conversationID", ImService::singleID(sender, to).toStdString()}, {"message", stored}});
    } else if (sessionType == 3) {
        const QString conversation = ImService::groupID(relay_json::text(stored, "groupID"));
        // An unknown conversation yields an empty value without members, so the loop does nothing.
        // Each bot in the group is judged by its own settings and gets its own copy of the update.
        for (const QString& member : server.im.conversations.value(conversation).members) {
            const Json* bot = bot_routes::findBot(server, member);
            if (bot && groupMessageReaches(*bot, stored))
                inbox->push(member, {{"conversationID", conversation.toStdString()}, {"message", stored}});
        }
    }
}

// A refusal when a keyboard is not rows of 1 to 8 buttons with a short text
// and data or an address.
std::optional<HttpReply> badKeyboard(const Json& keyboard) {
    // An empty list passes as a keyboard without rows, while an empty row inside the list is
    // refused below.
    if (!keyboard.is_array() || keyboard.size() > size_t(kMaxKeyboardRows))
        return routeRefusal("keyboard must be a list of at most 10 rows");
    for (const Json& row : keyboard) {
        if (!row.is_array() || row.empty() || row.size() > size_t(kMaxRowButtons))
            return routeRefusal("a keyboard row holds 1 to 8 buttons");
        for (const Json& b : row) {
            if (!b.is_object()) return routeRefusal("a button is not an object");
            const QString text = bodyText(b, "text"), data = bodyText(b, "data"), url = bodyText(b, "url");
            if (text.trimmed().isEmpty() || text.size() > kMaxButtonText)
                return routeRefusal("a button needs a text of 1 to 64 characters");
            // Sizes are counted in UTF-16 units. A button may carry both data and an address; one
            // of them is enough.
            if (data.size() > kMaxButtonData || url.size() > kMaxButtonUrl)
                return routeRefusal("a button's data or address is too long");
            if (data.isEmpty() && url.isEmpty()) return routeRefusal("a button needs data or an address");
        }
    }
    return std::nullopt;
}

// The quote of the answered message, taken from the chat's history so a bot
// cannot put words into anyone's mouth.
std::variant<Json, HttpReply> replyQuote(LocalServer& server, const QString& conversation, const QString& id) {
    // The id is searched across the relay's messages, so the conversation must be compared too.
    // Otherwise a bot could quote from a chat it is not in.
    const auto found = server.relay.findMessage(id.toStdString());
    if (!found || found->first != conversation) return routeRefusal("no such message in the chat", 404);
    const Json& m = found->second;
    // The quoted text is cut to 200 UTF-16 units, and is empty when the answered message is not a
    // text message.
    return Json{{"clientMsgID", id.toStdString()},
                {"senderName", m.value("senderNickname", std::string())},
                {"text", textOfMessage(m).left(200).toStdString()}};
}

// Builds the payload from checked members of the body only; other members the bot sends along are
// not passed on. Nothing reaches the relay until all the checks have passed.
HttpReply send(LocalServer& server, const QString& botID, const HttpRequest& r) {
    const Json body = r.json();
    if (!body.is_object()) return routeRefusal("the body is not a JSON object");
    const QString conversation = bodyText(body, "conversationID");
    // Membership is the bot's right to write. A chat that does not exist gets the same 403 as one
    // the bot is not in, so the answer does not tell them apart.
    const auto it = server.im.conversations.constFind(conversation);
    if (it == server.im.conversations.constEnd() || !it->members.contains(botID))
        return routeRefusal("the bot is not in this chat", 403);
    const QString text = bodyText(body, "text");
    // Blank text is refused, but accepted text keeps its outer spaces. Trimming it would shift any
    // positions the entities refer to.
    if (text.trimmed().isEmpty() || text.size() > kMaxText) return routeRefusal("text needs 1 to 4096 characters");
    Json payload = {{"type", "fenk.bot"}, {"text", text.toStdString()}};
    if (body.contains("entities")) {
        const Json& entities = body["entities"];
        if (!entities.is_array() || entities.size() > size_t(kMaxEntities))
            return routeRefusal("entities must be a list of at most 100");
        payload["entities"] = entities;
    }
    if (body.contains("keyboard")) {
        if (auto bad = badKeyboard(body["keyboard"])) return *bad;
        payload["keyboard"] = body["keyboard"];
    }
    // A missing and an empty "replyTo" both mean that the message answers nothing.
    if (const QString replyTo = bodyText(body, "replyTo"); !replyTo.isEmpty()) {
        auto quote = replyQuote(server, conversation, replyTo);
        if (auto* refused = std::get_if<HttpReply>(&quote)) return *refused;
        payload["reply"] = std::get<Json>(quote);
    }
    const Json answer = bot_delivery::deliver(server, botID, conversation, payload);
    if (answer.value("errCode", 0) != 0) return routeRefusal(answer.value("errMsg", "").c_str(), 403);
    const Json data = answer.value("data", Json::object());
    // "seq" is null when the relay's answer carries none.
    return HttpReply::json({{"clientMsgID", answer.value("clientMsgID", std::string())}, {"seq", data.value("seq", Json())}});
}

// Works on the raw connection instead of returning a reply, because the inbox may answer long
// after this function has returned.
void updates(LocalServer& server, RawConnection& connection) {
    auto who = botOfRequest(server, connection.request());
    if (auto* refused = std::get_if<HttpReply>(&who)) {
        connection.reply(*refused);
        return;
    }
    const HttpRequest& r = connection.request();
    // A missing offset reads as 0, which drops nothing, since updates are numbered from 1.
    const qint64 offset = r.queryValue("offset").toLongLong();
    // Without a limit the bot gets up to 100 updates. A limit of 500 becomes 100, and 0 or an
    // unreadable number becomes 1.
    const int limit = std::clamp(r.queryValue("limit").isEmpty() ? BotInbox::kMaxTake : r.queryValue("limit").toInt(), 1,
                                 BotInbox::kMaxTake);
    // A missing timeout reads as 0 and is answered at once; 45 is cut to 30 and waits 30000 ms.
    const int waitSeconds = std::clamp(r.queryValue("timeout").toInt(), 0, BotInbox::kMaxWaitSeconds);
    inboxOf(server)->answerWhenReady(connection, std::get<QString>(who), offset, limit, waitSeconds * 1000);
}

}  // namespace

// The press gets a random id of its own, so two presses on the same button can be told apart.
bool queueCallback(LocalServer& server, const QString& botID, const QString& from, const QString& conversationID,
                   const QString& clientMsgID, const QString& data) {
    BotInbox* inbox = inboxOf(server);
    if (!inbox || !bot_routes::findBot(server, botID)) return false;
    inbox->push(botID, {{"conversationID", conversationID.toStdString()},
                        {"callback", {{"id", QUuid::createUuid().toString(QUuid::Id128).toStdString()},
                                      {"from", from.toStdString()},
                                      {"clientMsgID", clientMsgID.toStdString()},
                                      {"data", data.toStdString()}}}});
    return true;
}

// The inbox becomes a child of the server, which owns and deletes it. It is created before the
// routes that use it.
void install(LocalServer& server) {
    LocalServer* s = &server;
    new BotInbox(s);
    // Wraps a handler so that it runs only with the id of a bot whose token was accepted;
    // otherwise the refusal is the reply.
    auto bot = [s](const HttpRequest& r, auto then) {
        auto who = botOfRequest(*s, r);
        if (auto* refused = std::get_if<HttpReply>(&who)) return *refused;
        return then(std::get<QString>(who));
    };
    server.http.routes().add("GET", QStringLiteral("/bot/me"), [s, bot](const HttpRequest& r) {
        // The second lookup finds the bot again, since nothing changes the table between the token
        // check and this call.
        return bot(r, [&](const QString& id) { return HttpReply::json(bot_routes::botProfile(*bot_routes::findBot(*s, id))); });
    });
    server.http.routes().add("POST", QStringLiteral("/bot/send"), [s, bot](const HttpRequest& r) {
        return bot(r, [&](const QString& id) { return send(*s, id, r); });
    });
    server.http.routes().addRaw("GET", QStringLiteral("/bot/updates"),
                                [s](RawConnection& c) { updates(*s, c); });
    // Beside whoever listened before (the demo bot).
    QPointer<LocalServer> guarded(s);
    // onSent holds a single function, so the earlier one is moved out and called first. Assigning
    // it without this chain would silence the earlier listener, and later code that replaces it
    // has to chain in the same way.
    auto before = std::move(server.relay.onSent);
    server.relay.onSent = [guarded, before](const Json& stored) {
        if (before) before(stored);
        if (guarded) hearSent(*guarded, stored);
    };
}

}  // namespace fenk::backend::bot_api
