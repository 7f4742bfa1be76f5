#pragma once
// Bots as the back end describes them: public profiles, the owner's
// settings, directory listings, creation and button-press answers.
#include "api/records/bot_payload.h"

namespace fenk {

struct BotProfile {
    QString id, username, name, face, description, about;
    QList<BotCommand> commands;
    bool disabled = false, manager = false;
    static BotProfile fromJson(const Json& j);
};

struct BotSettings {
    QString id, username, name, face, about, description, square;
    QList<BotCommand> commands;
    bool noGroups = false, allMessages = false, isPublic = false, disabled = false;
    static BotSettings fromJson(const Json& j);
};

struct BotTarget {
    Json group;  // ImGroup
    bool isChannel = false;
};

struct SquareBot {
    BotProfile profile;
    bool featured = false;
    QString square;  // "listed", "pending", "hidden" or ""
};

struct BotList {
    QList<SquareBot> bots;
    std::optional<BotProfile> father;
    QString docs;
    static BotList fromJson(const Json& j);
};

struct BotCreated {
    BotSettings bot;
    QString token;
    static BotCreated fromJson(const Json& j);
};

struct BotCallbackResult {
    QString text, url;
    bool showAlert = false;
    static BotCallbackResult fromJson(const Json& j);
};

namespace bot {
// The profile when the answer is an object whose "bot" is exactly true.
std::optional<BotProfile> botPeerFrom(const Json& answer);
QList<BotCommand> commandsFrom(const Json& j);
}  // namespace bot

}  // namespace fenk
