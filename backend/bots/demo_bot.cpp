/*
 * Runs a chat bot inside the server: replies are built as JSON payloads of text, entity ranges and
 * buttons. addTo() puts the bot's account and friend pairs into the server's data, and install()
 * hooks up two separate paths. A message sent to the bot goes through relay.onSent to answerTo()
 * and out by bot_delivery on a later turn of the event loop. A button press comes in over HTTP and
 * gets its result in the same reply: from callbackAnswer() for this bot, or by being queued
 * through bot_api for another one.
 */
#include "backend/bots/demo_bot.h"

#include "backend/bots/bot_api.h"
#include "backend/bots/bot_delivery.h"
#include "backend/program/local_server.h"
#include "backend/messaging/relay_json.h"
#include "backend/program/route_reply.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

namespace fenk::backend::demo_bot {

// Built once on the first call and then handed out by reference. The command list repeats what
// answerTo() matches and helpPayload() prints, so a new command has to be added in all three
// places to work and be seen.
const Json& echoBotProfile() {
    static const Json profile = {
        {"id", kUserID.toStdString()},
        {"username", "echobot"},
        {"name", "Echo Bot"},
        {"face", ""},
        {"description", "The local back end's demo bot. It echoes what you write and shows "
                        "formatted text and buttons."},
        {"about", "Demo bot of the local back end"},
        {"commands", Json::array({{{"command", "start"}, {"description", "Say hello"}},
                                  {{"command", "help"}, {"description", "What this bot does"}},
                                  {{"command", "markup"}, {"description", "Every kind of formatting"}},
                                  {{"command", "keyboard"}, {"description", "Buttons under a message"}}})},
        {"disabled", false},
        {"manager", false}};
    return profile;
}

namespace {

// Counted in UTF-16 units of the user's trimmed text. The "You said: " prefix comes on top, so an
// echo is at most 2010 units long.
constexpr int kMaxEcho = 2000;


// Text with entities, offsets counted in UTF-16 units as clients read them.
class EchoBotText {
public:
    EchoBotText& plain(const QString& s) {
        text_ += s;
        return *this;
    }
    EchoBotText& styled(const char* type, const QString& s, Json extra = Json::object()) {
        Json e = {{"type", type}, {"offset", text_.size()}, {"length", s.size()}};
        for (auto it = extra.begin(); it != extra.end(); ++it) e[it.key()] = it.value();
        entities_.push_back(std::move(e));
        text_ += s;
        return *this;
    }
    // Keyboard and reply are optional: the default null is neither array nor object, so the key is
    // left out rather than sent as null. The text becomes UTF-8 here while the offsets stay in
    // UTF-16 units.
    Json payload(Json keyboard = Json(), Json reply = Json()) const {
        Json p = {{"type", "fenk.bot"}, {"text", text_.toStdString()}, {"entities", entities_}};
        if (keyboard.is_array()) p["keyboard"] = std::move(keyboard);
        if (reply.is_object()) p["reply"] = std::move(reply);
        return p;
    }

private:
    QString text_;
    Json entities_ = Json::array();
};

Json echoButton(const char* text, const char* data, const char* url = "") {
    return {{"text", text}, {"data", data}, {"url", url}};
}

// An array of rows, each an array of buttons: Ping and Alert share the first row. The data words
// must match those in callbackAnswer(), otherwise a press gets "Unknown button"; the last button
// has a url and no data.
Json demoKeyboard() {
    return Json::array({Json::array({echoButton("Ping", "ping"), echoButton("Alert", "alert")}),
                        Json::array({echoButton("Open the docs", "docs")}),
                        Json::array({echoButton("zolva.app", "", "https://zolva.app/")})});
}

Json startPayload() {
    return EchoBotText()
        .plain("Hello! I am ")
        .styled("bold", "Echo Bot")
        .plain(", the demo bot of the local back end.\nWrite anything and I repeat it. Try ")
        .styled("code", "/markup")
        .plain(" or ")
        .styled("code", "/keyboard")
        .plain(".")
        .payload(demoKeyboard());
}

Json helpPayload() {
    return EchoBotText()
        .styled("bold", "Commands")
        .plain("\n/start: say hello\n/help: this list\n/markup: every kind of formatting\n"
               "/keyboard: buttons under a message")
        .payload();
}

// Two styles need more than a range: text_link passes its url and pre its language through extra.
// Line breaks inside a styled piece count in its length like other characters.
Json markupPayload() {
    return EchoBotText()
        .styled("bold", "Bold")
        .plain(", ")
        .styled("italic", "italic")
        .plain(", ")
        .styled("underline", "underline")
        .plain(", ")
        .styled("strikethrough", "struck")
        .plain(", ")
        .styled("code", "inline code")
        .plain(", a ")
        .styled("spoiler", "hidden spoiler")
        .plain(" and a ")
        .styled("text_link", "link", {{"url", "https://zolva.app/bots"}})
        .plain(". Bare addresses work too: https://zolva.app\n")
        .styled("pre", "for (int i = 0; i < 3; ++i)\n    echo(i);", {{"language", "cpp"}})
        .plain("\n")
        .styled("blockquote", "A quote from someone wise.")
        .plain("\n")
        .styled("expandable_blockquote",
                "A long quote\nthat folds\nafter three lines\nand opens\nwith a tap.")
        .payload();
}

// The quoted text is the trimmed and shortened one, not the original. The prefix is 10 units long,
// so the italic range starts at offset 10.
Json echoPayload(const Json& asked, const QString& text) {
    const Json reply = {{"clientMsgID", asked.value("clientMsgID", std::string())},
                        {"senderName", asked.value("senderNickname", std::string())},
                        {"text", text.toStdString()}};
    return EchoBotText().plain("You said: ").styled("italic", text).payload(Json(), reply);
}

// Picks the reply to a received message. nullopt keeps the bot silent: for other content types,
// for content that is missing or not a string, and for text that is blank after trimming.
std::optional<Json> answerTo(const Json& asked) {
    if (asked.value("contentType", 0) != 101) return std::nullopt;
    const Json elem = asked.value("textElem", Json::object());
    // value() throws on anything but an object, so a textElem of another type becomes null here
    // and is turned away by the next check.
    const Json content = elem.is_object() ? elem.value("content", Json()) : Json();
    if (!content.is_string()) return std::nullopt;
    const QString text = QString::fromStdString(content.get<std::string>()).trimmed().left(kMaxEcho);
    if (text.isEmpty()) return std::nullopt;
    // Only the part before the first space counts, in any letter case: "/Start now" gives
    // "/start", while "/starting" matches no command and is echoed.
    const QString command = text.section(QLatin1Char(' '), 0, 0).toLower();
    if (command == "/start") return startPayload();
    if (command == "/help") return helpPayload();
    if (command == "/markup") return markupPayload();
    if (command == "/keyboard")
        return EchoBotText().plain("Press a button:").payload(demoKeyboard());
    return echoPayload(asked, text);
}

// Each answer fills the same three members, with empty strings where there is nothing to show or
// open. Data that no button of the keyboard sends falls through to the last line instead of
// failing.
Json callbackAnswer(const QString& data) {
    if (data == "ping") return {{"text", "Pong!"}, {"showAlert", false}, {"url", ""}};
    if (data == "alert")
        return {{"text", "This is an alert from Echo Bot."}, {"showAlert", true}, {"url", ""}};
    if (data == "docs") return {{"text", ""}, {"showAlert", false}, {"url", "https://zolva.app/bots"}};
    return {{"text", "Unknown button"}, {"showAlert", false}, {"url", ""}};
}

// A pair may be stored in either order, so both are tried. Entries that are not arrays of two are
// skipped, which keeps p[0] and p[1] within bounds.
bool hasFriendPair(const Json& friends, const std::string& a, const std::string& b) {
    for (const Json& p : friends)
        if (p.is_array() && p.size() == 2 && ((p[0] == a && p[1] == b) || (p[0] == b && p[1] == a)))
            return true;
    return false;
}

}  // namespace

// A second run with the same accounts adds nothing: the account is created only if it is missing,
// and friend pairs already there are not repeated.
void addTo(LocalServer& server) {
    if (!server.accounts.byUserID(kUserID)) {
        // Nobody signs in as the bot: its password is random and never shown.
        const QByteArray secret = QByteArray::number(QRandomGenerator::system()->generate64(), 16) +
                                  QByteArray::number(QRandomGenerator::system()->generate64(), 16);
        const QString digest = QCryptographicHash::hash(secret, QCryptographicHash::Md5).toHex();
        auto& a = server.accounts.addAccount(kUserID, QStringLiteral("echobot"), digest);
        a.username = QStringLiteral("echobot");
        a.nickname = QStringLiteral("Echo Bot");
    }
    if (!server.data["friends"].is_array()) server.data["friends"] = Json::array();
    Json& friends = server.data["friends"];
    const std::string bot = kUserID.toStdString();
    server.accounts.eachAccount([&](const AccountService::Account& a) {
        const std::string id = a.userID.toStdString();
        // The loop visits the bot's own account too, which must not become its own friend.
        if (id != bot && !hasFriendPair(friends, id, bot)) friends.push_back(Json::array({id, bot}));
    });
}

void install(LocalServer& server) {
    LocalServer* s = &server;
    server.addAuthed("POST", QStringLiteral("/biz/bots/callback"), [s](const HttpRequest& r, const QString& me) {
        const Json body = r.json();
        if (!body.is_object()) return routeRefusal("the body is not a JSON object");
        const QString conversation = bodyText(body, "conversationID");
        // Membership is checked before the message is looked up, so an outsider gets 403 whether
        // or not the message exists. An unknown conversation gets the same answer.
        const auto it = s->im.conversations.constFind(conversation);
        if (it == s->im.conversations.constEnd() || !it->members.contains(me))
            return routeRefusal("not a member of the conversation", 403);
        const QString clientMsgID = bodyText(body, "clientMsgID");
        // The lookup takes only the message id, so the conversation has to be compared as well;
        // otherwise a member of one chat could press a button that belongs to another.
        const auto found = s->relay.findMessage(clientMsgID.toStdString());
        if (!found || found->first != conversation) return routeRefusal("no such bot message in the conversation", 404);
        const QString sender = relay_json::text(found->second, "sendID"), data = bodyText(body, "data").left(64);
        if (sender == kUserID) return HttpReply::json(callbackAnswer(data));
        // A bot its owner runs gets the press as an update and answers in the
        // chat; nothing is shown for the press itself.
        if (bot_api::queueCallback(*s, sender, me, conversation, clientMsgID, data))
            return HttpReply::json({{"text", ""}, {"showAlert", false}, {"url", ""}});
        return routeRefusal("no such bot message in the conversation", 404);
    });
    // The QPointer turns null once the server is destroyed; the timer's lambda tests it before
    // delivering.
    QPointer<LocalServer> guarded(s);
    server.relay.onSent = [guarded](const Json& stored) {
        if (stored.value("sessionType", 0) != 1 || relay_json::text(stored, "recvID") != kUserID) return;
        const auto payload = answerTo(stored);
        if (!payload) return;
        // The conversation and the answer are copied into the timer's lambda, because payload is a
        // local of this handler and is gone by the time the timer fires.
        const QString conversation = ImService::singleID(kUserID, relay_json::text(stored, "sendID"));
        // After the asker's own send was answered.
        QTimer::singleShot(0, guarded.data(), [guarded, conversation, answer = *payload] {
            if (guarded) bot_delivery::deliver(*guarded, kUserID, conversation, answer);
        });
    };
}

}  // namespace fenk::backend::demo_bot
