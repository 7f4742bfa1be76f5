/*
 * Turns back-end replies about bots into records. The parts reuse one another: commandsFrom()
 * fills the command lists of profiles and settings, and BotProfile::fromJson() serves peers,
 * directory entries and the list's father alike.
 */
#include "api/records/bot_records.h"

namespace fenk {

using namespace kinds;

namespace bot {
// Entries without a command are skipped; one without a description stays in the list.
QList<BotCommand> commandsFrom(const Json& j) {
    QList<BotCommand> out;
    if (const Json* list = arrAt(j, "commands"))
        for (const Json& c : *list)
            if (c.is_object() && !str(c, "command").isEmpty())
                out << BotCommand{str(c, "command"), str(c, "description")};
    return out;
}

std::optional<BotProfile> botPeerFrom(const Json& answer) {
    if (!isTrue(answer, "bot")) return std::nullopt;
    const Json* profile = objAt(answer, "profile");
    // An answer marked as a bot but lacking a profile object still counts as one, with a profile
    // read from an empty object.
    return BotProfile::fromJson(profile ? *profile : Json::object());
}
}  // namespace bot

BotProfile BotProfile::fromJson(const Json& j) {
    BotProfile p;
    p.id = idText(j, "id");
    p.username = str(j, "username");
    p.name = str(j, "name");
    p.face = str(j, "face");
    p.description = str(j, "description");
    p.about = str(j, "about");
    p.commands = bot::commandsFrom(j);
    p.disabled = isTrue(j, "disabled");
    p.manager = isTrue(j, "manager");
    return p;
}

BotSettings BotSettings::fromJson(const Json& j) {
    BotSettings s;
    s.id = idText(j, "id");
    s.username = str(j, "username");
    s.name = str(j, "name");
    s.face = str(j, "face");
    s.about = str(j, "about");
    s.description = str(j, "description");
    s.square = str(j, "square");
    s.commands = bot::commandsFrom(j);
    s.noGroups = isTrue(j, "noGroups");
    s.allMessages = isTrue(j, "allMessages");
    s.isPublic = isTrue(j, "public");
    s.disabled = isTrue(j, "disabled");
    return s;
}

BotList BotList::fromJson(const Json& answer) {
    const Json j = answer.is_object() ? answer : Json::object();
    BotList list;
    if (const Json* bots = arrAt(j, "bots")) {
        for (const Json& b : *bots) {
            if (!b.is_object() || str(b, "id").isEmpty()) continue;
            QString square = str(b, "square");
            // An unknown state is blanked and the bot stays in the list, so square holds one of
            // the three known words or is empty.
            if (square != "listed" && square != "pending" && square != "hidden") square.clear();
            list.bots << SquareBot{BotProfile::fromJson(b), isTrue(b, "featured"), square};
        }
    }
    // Without a father object the optional stays empty, which a caller can tell apart from an
    // empty profile.
    if (const Json* father = objAt(j, "father")) list.father = BotProfile::fromJson(*father);
    list.docs = str(j, "docs");
    return list;
}

BotCreated BotCreated::fromJson(const Json& j) {
    const Json* bot = objAt(j, "bot");
    // The token is read even when the bot object is missing.
    return BotCreated{BotSettings::fromJson(bot ? *bot : Json::object()), str(j, "token")};
}

BotCallbackResult BotCallbackResult::fromJson(const Json& j) {
    if (!j.is_object()) return {};
    return BotCallbackResult{str(j, "text"), str(j, "url"), isTrue(j, "showAlert")};
}

}  // namespace fenk
