/*
 * Lets users make and manage their own bots, find public ones and add bots to groups and channels,
 * and lets the bot interface look bots up and check their tokens. The bots live as JSON objects in
 * the server's "bots" array, and each one made here also gets an IM account under the same id. The
 * two are created, renamed and removed together. Handlers for a single bot first go through
 * ownBot, which turns away everyone but its owner. Lookups return pointers into the array, so they
 * hold only until a bot is added or removed.
 */
#include "backend/bots/bot_routes.h"
#include "backend/bots/demo_bot.h"

#include "backend/groups/group_rights.h"
#include "backend/program/local_server.h"
#include "backend/program/route_reply.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QRegularExpression>

#include <optional>

namespace fenk::backend::bot_routes {

namespace {

std::string botStd(const QString& t) {
    return t.toStdString();
}

QString botText(const Json& o, const char* key) {
    return bodyText(o, key);
}

// Replaces a missing or wrongly typed value with an empty array, so callers can loop over it and
// append without checking.
Json& botTable(LocalServer& server) {
    Json& bots = server.data["bots"];
    if (!bots.is_array()) bots = Json::array();
    return bots;
}

Json* botByID(LocalServer& server, const QString& id) {
    for (Json& b : botTable(server))
        if (botText(b, "id") == id) return &b;
    return nullptr;
}

// Ignores case, so "Weather_Bot" and "weather_bot" are one name, both when a name is claimed and
// when a bot is looked up.
Json* botByUsername(LocalServer& server, const QString& username) {
    for (Json& b : botTable(server))
        if (botText(b, "username").compare(username, Qt::CaseInsensitive) == 0) return &b;
    return nullptr;
}

// The digest is 64 hex digits long.
QString botSha256Hex(const QString& token) {
    const QByteArray in = token.toUtf8();
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(in.constData(), size_t(in.size()), out, &len, EVP_sha256(), nullptr);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), int(len)).toHex());
}

// Returns two hex digits per byte, so 5 bytes make 10 characters and 24 make 48.
QString botRandomHex(int bytes) {
    QByteArray raw(bytes, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), bytes);
    return QString::fromLatin1(raw.toHex());
}

// A fresh token for the bot; only its digest is kept.
QString issueBotToken(Json& bot) {
    // An id of 11 characters, the colon and 48 hex digits make a token of 60 characters, well
    // below the 200 that the bot interface accepts. Storing the new digest replaces the old one,
    // so the previous token stops matching at once.
    const QString token = botText(bot, "id") + ':' + botRandomHex(24);
    bot["tokenHash"] = botStd(botSha256Hex(token));
    return token;
}

// The view of a bot that other users may see; owner and token digest are left out. Defaults fill
// in for members a stored bot lacks.
Json profileOf(const Json& b) {
    return {{"id", b.value("id", "")},           {"username", b.value("username", "")},
            {"name", b.value("name", "")},       {"face", b.value("face", "")},
            {"about", b.value("about", "")},     {"description", b.value("description", "")},
            {"commands", b.value("commands", Json::array())},
            {"disabled", b.value("disabled", false)}, {"manager", false}};
}

// The owner's view: the profile without "manager", plus the switches and the listing state. It
// leaves out the token digest as well.
Json settingsOf(const Json& b) {
    Json s = profileOf(b);
    s.erase("manager");
    s["noGroups"] = b.value("noGroups", false);
    s["allMessages"] = b.value("allMessages", false);
    s["public"] = b.value("public", false);
    s["square"] = b.value("square", "");
    return s;
}

// One letter and 4 to 20 further characters give the 5 to 21 that createBot's refusal speaks of.
bool validUsername(const QString& u) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{4,20}$"));
    return re.match(u).hasMatch();
}

// A non-empty reason when the commands are not a list of valid, distinct pairs.
std::optional<HttpReply> badCommands(const Json& list) {
    // Only lower-case names are allowed, so the duplicate check below can compare them exactly.
    // The pattern asks for at least one character, so a missing name fails it too.
    static const QRegularExpression re(QStringLiteral("^[a-z0-9_]{1,32}$"));
    if (!list.is_array() || list.size() > size_t(kMaxCommands))
        return routeRefusal("commands must be a list of at most 100");
    QSet<QString> seen;
    for (const Json& c : list) {
        if (!c.is_object()) return routeRefusal("a command is not an object");
        const QString cmd = bodyText(c, "command"), desc = bodyText(c, "description");
        if (!re.match(cmd).hasMatch()) return routeRefusal("a command name is invalid");
        // Counts code points, not UTF-16 units, so an emoji outside the basic plane counts as one
        // character here. The names and texts checked elsewhere are counted in UTF-16 units.
        if (desc.trimmed().isEmpty() || desc.toUcs4().size() > kMaxCommandDescription)
            return routeRefusal("a command needs a description of 1 to 256 characters");
        if (seen.contains(cmd)) return routeRefusal("a command is listed twice");
        seen.insert(cmd);
    }
    return std::nullopt;
}

// Checks one optional text of an update. The trimmed length counts, because updateBot stores the
// trimmed value: a name of 64 letters with spaces around it still fits.
std::optional<HttpReply> badText(const Json& body, const char* key, int limit, bool mayBeEmpty) {
    const auto it = body.find(key);
    // A missing key is fine and leaves the stored value as it is.
    if (it == body.end()) return std::nullopt;
    if (!it->is_string()) return routeRefusal("a text value is expected");
    const QString v = QString::fromStdString(it->get<std::string>()).trimmed();
    if (v.size() > limit) return routeRefusal("the text is too long");
    if (!mayBeEmpty && v.isEmpty()) return routeRefusal("the text must not be empty");
    return std::nullopt;
}

// Makes the bot's IM account and its table entry, and returns the token, which cannot be read back
// later. All refusals come before the account is added, so a refused request leaves nothing
// behind.
HttpReply createBot(LocalServer& server, const HttpRequest& r, const QString& me) {
    const Json body = r.json();
    if (!body.is_object()) return routeRefusal("the body is not a JSON object");
    const QString name = bodyText(body, "name").trimmed();
    const QString username = bodyText(body, "username").trimmed();
    if (name.isEmpty() || name.size() > kMaxBotName) return routeRefusal("the name needs 1 to 64 characters");
    if (!validUsername(username))
        return routeRefusal("the user name needs 5 to 21 letters, digits or underscores, starting with a letter");
    // Bots share their user names with people, so both the accounts and the bot table are
    // searched.
    if (server.accounts.find(username) || botByUsername(server, username))
        return routeRefusal("the user name is taken", 409);
    // Each comparison adds 1 for a bot of the caller's and 0 for another's.
    int owned = 0;
    for (const Json& b : botTable(server)) owned += botText(b, "owner") == me;
    if (owned >= kMaxBotsPerOwner) return routeRefusal("too many bots", 409);

    QString id;
    // The id is "b" and 10 hex digits, drawn again while an account already has it.
    do id = QStringLiteral("b") + botRandomHex(5);
    while (server.accounts.byUserID(id));
    // The account's password is random and never shown: a bot never signs in with one.
    auto& account = server.accounts.addAccount(id, username, botRandomHex(16));
    // The nickname repeats the bot's name; updateBot changes both together.
    account.nickname = name;
    Json bot = {{"id", botStd(id)},       {"owner", botStd(me)},  {"username", botStd(username)},
                {"name", botStd(name)},   {"face", ""},           {"about", ""},
                {"description", ""},      {"commands", Json::array()}, {"noGroups", false},
                {"allMessages", false},   {"public", false},      {"square", ""},
                {"disabled", false}};
    // Has to come before the bot is appended: push_back stores a copy, and a digest written
    // afterwards would be missing from the table.
    const QString token = issueBotToken(bot);
    botTable(server).push_back(bot);
    return HttpReply::json({{"bot", settingsOf(bot)}, {"token", botStd(token)}});
}

// Runs in two passes, first all checks and then the changes, so a refused request leaves the bot
// untouched. Keys missing from the body keep their values.
HttpReply updateBot(LocalServer& server, Json& bot, const HttpRequest& r) {
    const Json body = r.json();
    if (!body.is_object()) return routeRefusal("the body is not a JSON object");
    // All four texts are checked before the loop starts; the first refusal in this order is the
    // one returned.
    for (auto check : {badText(body, "name", kMaxBotName, false), badText(body, "about", kMaxAbout, true),
                       badText(body, "description", kMaxDescription, true),
                       badText(body, "face", kMaxFace, true)})
        if (check) return *check;
    for (const char* key : {"noGroups", "allMessages", "public"})
        if (body.contains(key) && !body[key].is_boolean()) return routeRefusal("a switch must be true or false");
    if (body.contains("commands"))
        if (auto bad = badCommands(body["commands"])) return *bad;

    for (const char* key : {"name", "about", "description", "face"})
        if (body.contains(key)) bot[key] = botStd(bodyText(body, key).trimmed());
    // Copied as they came, since their types were checked above. A new command list replaces the
    // old one as a whole.
    for (const char* key : {"noGroups", "allMessages", "public", "commands"})
        if (body.contains(key)) bot[key] = body[key];
    // The local server lists a public bot at once; no operator reviews it here.
    if (body.contains("public")) bot["square"] = body["public"] == true ? "listed" : "";
    // Without this the bot's account would keep the old name as its nickname.
    if (body.contains("name"))
        if (auto* account = server.accounts.byUserID(botText(bot, "id"))) account->nickname = botText(bot, "name");
    return HttpReply::json(settingsOf(bot));
}

// Lists public bots, filtered by an optional search text, along with the help text and the profile
// of the bot named by "botFather".
HttpReply square(LocalServer& server, const HttpRequest& r) {
    const QString q = r.queryValue("q").trimmed();
    if (q.size() > 100) return routeRefusal("the query is too long");
    Json bots = Json::array();
    for (const Json& b : botTable(server)) {
        // "listed" is set by updateBot when the owner turns "public" on, and cleared when it is
        // turned off. Disabled bots are left out even if listed.
        if (b.value("square", "") != "listed" || b.value("disabled", false) == true) continue;
        // A bot matches when the text occurs anywhere in its name or user name, in any case. An
        // empty query lets every listed bot through.
        if (!q.isEmpty() && !botText(b, "name").contains(q, Qt::CaseInsensitive) &&
            !botText(b, "username").contains(q, Qt::CaseInsensitive))
            continue;
        Json entry = profileOf(b);
        entry["featured"] = b.value("featured", false);
        entry["square"] = "listed";
        bots.push_back(std::move(entry));
        // Stops at 50 entries. New bots are appended to the table, so the earliest ones are listed
        // first.
        if (bots.size() >= 50) break;
    }
    Json reply = {{"bots", bots}, {"docs", server.data.value("botDocs", "")}};
    // "father" is left out of the reply when no id is set or no bot has that id.
    const QString father = QString::fromStdString(server.data.value("botFather", ""));
    if (const Json* f = father.isEmpty() ? nullptr : botByID(server, father)) reply["father"] = profileOf(*f);
    return HttpReply::json(reply);
}

HttpReply mine(LocalServer& server, const QString& me) {
    Json bots = Json::array();
    // Disabled bots are kept in this list, so the owner still sees them, with "disabled" true in
    // the profile.
    for (const Json& b : botTable(server)) {
        if (botText(b, "owner") != me) continue;
        Json entry = profileOf(b);
        entry["square"] = b.value("square", "");
        bots.push_back(std::move(entry));
    }
    return HttpReply::json({{"bots", bots}});
}

// Adds a bot to a group by inviting it in the caller's name, so the relay applies the caller's
// rights in that group. The bot's own "noGroups" switch is checked here first.
HttpReply addToChat(LocalServer& server, const HttpRequest& r, const QString& me) {
    const Json body = r.json();
    if (!body.is_object()) return routeRefusal("the body is not a JSON object");
    const QString username = bodyText(body, "bot").trimmed(), groupID = bodyText(body, "groupID");
    if (username.isEmpty() || groupID.isEmpty() || groupID.size() > 200)
        return routeRefusal("bot and groupID are needed");
    if (bodyText(body, "start").size() > kMaxStart) return routeRefusal("start is too long");
    const Json* bot = botByUsername(server, username);
    // A disabled bot gets the same answer as one that does not exist.
    if (!bot || bot->value("disabled", false) == true) return routeRefusal("no such bot", 404);
    if (bot->value("noGroups", false) == true) return routeRefusal("this bot cannot be added to groups", 403);
    // A channel takes bots from its owner only, through the channel's own route.
    if (const Json* g = server.relay.groups().find(groupID); g && group_rights::isChannel(*g) &&
                                                            bodyText(*g, "owner") != me)
        return routeRefusal("only the channel's owner adds bots", 403);
    const Json answer = server.relay.groupFrame(
        me, "groupInvite", {{"groupID", botStd(groupID)}, {"userIDs", {bot->value("id", "")}}});
    const int code = answer.value("errCode", 0);
    // An unknown group becomes a 404, a caller who is no member or lacks the right a 403, and
    // other refusals a 400.
    if (code == Relay::kNotFound) return routeRefusal("no such group", 404);
    if (code == Relay::kNotMember || code == Relay::kNoRight) return routeRefusal(answer.value("errMsg", "").c_str(), 403);
    if (code != 0) return routeRefusal(answer.value("errMsg", "").c_str(), 400);
    return HttpReply::json(Json::object());
}

// A channel's owner puts a bot into the channel (a group whose "ex" says so).
HttpReply addChannelBot(LocalServer& server, const HttpRequest& r, const QString& me) {
    const QString groupID = r.params.value("id");
    const Json body = r.json();
    const QString username = body.is_object() ? bodyText(body, "username").trimmed() : QString();
    const Json* bot = username.isEmpty() ? nullptr : botByUsername(server, username);
    if (!bot || bot->value("disabled", false) == true) return routeRefusal("no such bot", 404);
    const Json* group = nullptr;
    for (const Json& g : server.data["groups"])
        if (bodyText(g, "groupID") == groupID) group = &g;
    if (!group) return routeRefusal("no such channel", 404);
    // Parsed without exceptions: malformed text gives a discarded value, which is not an object
    // and so ends in "not a channel".
    const Json ex = Json::parse(bodyText(*group, "ex").toStdString(), nullptr, false);
    if (!ex.is_object() || ex.value("channel", false) != true) return routeRefusal("not a channel", 400);
    // Checked before the invitation, because the relay is asked in the caller's name and the owner
    // rule should not depend on its answer.
    if (bodyText(*group, "owner") != me) return routeRefusal("only the channel's owner adds bots", 403);
    const Json answer = server.relay.groupFrame(
        me, "groupInvite", {{"groupID", botStd(groupID)}, {"userIDs", {bot->value("id", "")}}});
    if (answer.value("errCode", 0) != 0) return routeRefusal(answer.value("errMsg", "").c_str(), 403);
    return HttpReply::json(Json::object());
}

// The caller's bot at {id}, or the 404 a stranger's id gets too.
std::variant<Json*, HttpReply> ownBot(LocalServer& server, const HttpRequest& r, const QString& me) {
    // Returns either a pointer into the table or the finished refusal; handlers test for the
    // refusal before they use the pointer.
    Json* bot = botByID(server, r.params.value("id"));
    if (!bot || botText(*bot, "owner") != me) return routeRefusal("no such bot of yours", 404);
    return bot;
}

}  // namespace

// Hashes the whole token, id included, and compares it with the stored digest. A bot without a
// stored digest matches no token, since a computed digest is never empty.
bool tokenMatches(LocalServer& server, const QString& botID, const QString& token) {
    const Json* bot = botByID(server, botID);
    return bot && !token.isEmpty() && botText(*bot, "tokenHash") == botSha256Hex(token);
}

// Null when no user-made bot has the id.
const Json* findBot(LocalServer& server, const QString& botID) {
    return botByID(server, botID);
}

Json botProfile(const Json& bot) {
    return profileOf(bot);
}

// The handlers receive the signed-in user's id as their second argument, and the ones that read or
// change a user's own bots pass it on as "me".
void install(LocalServer& server) {
    LocalServer* s = &server;
    server.addAuthed("GET", QStringLiteral("/biz/bots/square"),
                     [s](const HttpRequest& r, const QString&) { return square(*s, r); });
    server.addAuthed("GET", QStringLiteral("/biz/bots/mine"),
                     [s](const HttpRequest&, const QString& me) { return mine(*s, me); });
    server.addAuthed("POST", QStringLiteral("/biz/bots/mine"),
                     [s](const HttpRequest& r, const QString& me) { return createBot(*s, r, me); });
    server.addAuthed("GET", QStringLiteral("/biz/bots/mine/{id}"), [s](const HttpRequest& r, const QString& me) {
        auto bot = ownBot(*s, r, me);
        if (auto* reply = std::get_if<HttpReply>(&bot)) return *reply;
        return HttpReply::json(settingsOf(*std::get<Json*>(bot)));
    });
    server.addAuthed("PUT", QStringLiteral("/biz/bots/mine/{id}"), [s](const HttpRequest& r, const QString& me) {
        auto bot = ownBot(*s, r, me);
        if (auto* reply = std::get_if<HttpReply>(&bot)) return *reply;
        return updateBot(*s, *std::get<Json*>(bot), r);
    });
    server.addAuthed("DELETE", QStringLiteral("/biz/bots/mine/{id}"), [s](const HttpRequest& r, const QString& me) {
        auto bot = ownBot(*s, r, me);
        if (auto* reply = std::get_if<HttpReply>(&bot)) return *reply;
        Json& table = botTable(*s);
        // Copied out before the erase, because the pointer from ownBot leads into the array and no
        // longer points to this bot afterwards.
        const std::string id = std::get<Json*>(bot)->value("id", "");
        for (auto it = table.begin(); it != table.end(); ++it)
            if (it->value("id", "") == id) {
                // The iterator is invalid after the erase, so the loop has to end here.
                table.erase(it);
                break;
            }
        // The bot's IM account goes with it: out of its groups, its links
        // closed, its user name free again.
        const QString account = QString::fromStdString(id);
        // The groups are left while the account still exists; the account is removed last.
        s->relay.groups().dropUser(account);
        s->accounts.removeAccount(account);
        return HttpReply::json(Json::object());
    });
    server.addAuthed("POST", QStringLiteral("/biz/bots/mine/{id}/token"), [s](const HttpRequest& r, const QString& me) {
        auto bot = ownBot(*s, r, me);
        if (auto* reply = std::get_if<HttpReply>(&bot)) return *reply;
        return HttpReply::json({{"token", botStd(issueBotToken(*std::get<Json*>(bot)))}});
    });
    server.addAuthed("GET", QStringLiteral("/biz/bots/peer"), [s](const HttpRequest& r, const QString&) {
        // The demo bot has no entry in the table, so its profile comes from its own code.
        if (r.queryValue("id") == demo_bot::kUserID)
            return HttpReply::json({{"bot", true}, {"profile", demo_bot::echoBotProfile()}});
        const Json* bot = botByID(*s, r.queryValue("id"));
        // An id that is no bot is a normal answer here, not a 404, so a client can ask about
        // whoever it is chatting with.
        if (!bot) return HttpReply::json({{"bot", false}});
        return HttpReply::json({{"bot", true}, {"profile", profileOf(*bot)}});
    });
    server.addAuthed("POST", QStringLiteral("/biz/bots/add-to-chat"),
                     [s](const HttpRequest& r, const QString& me) { return addToChat(*s, r, me); });
    server.addAuthed("POST", QStringLiteral("/biz/channels/{id}/bots"),
                     [s](const HttpRequest& r, const QString& me) { return addChannelBot(*s, r, me); });
}

}  // namespace fenk::backend::bot_routes
