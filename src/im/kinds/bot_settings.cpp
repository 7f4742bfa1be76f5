/*
 * Selects the groups and channels offered for a bot, builds the JSON bodies for setting changes
 * and checks edited commands. checkCommands yields the cleaned list that commandsChange then
 * serialises.
 */
#include "im/kinds/bot_settings.h"

#include "im/kinds/kind_hooks.h"

#include <QRegularExpression>
#include <QSet>

namespace fenk::bot_settings {

using namespace kinds;

QList<BotTarget> botTargets(const std::vector<Json>& groups, const QString& myUserID,
                            const QString& query) {
    const QString q = query.trimmed().toLower();
    QList<BotTarget> out;
    for (const Json& g : groups) {
        const bool channel = hookIsChannelEx(strOpt(g, "ex"));
        // Channels are offered to their owner only; other groups pass without an ownership test.
        if (channel && str(g, "ownerUserID") != myUserID) continue;
        if (!q.isEmpty() && !str(g, "groupName").toLower().contains(q)) continue;
        out << BotTarget{g, channel};
    }
    return out;
}

// The field means the opposite of the switch: privacy on sends allMessages false.
Json privacyChange(bool privacyOn) {
    return Json{{"allMessages", !privacyOn}};
}
Json allowGroupsChange(bool allowed) {
    return Json{{"noGroups", !allowed}};
}

Json commandsChange(const QList<BotCommand>& commands) {
    Json list = Json::array();
    for (const BotCommand& c : commands) {
        Json e = Json::object();
        e["command"] = sstr(c.command);
        e["description"] = sstr(c.description);
        list.push_back(e);
    }
    return Json{{"commands", list}};
}

std::pair<QList<BotCommand>, std::optional<CommandError>> checkCommands(
    const QList<std::pair<QString, QString>>& rows) {
    static const QRegularExpression commandRe(QStringLiteral("^[a-z0-9_]{1,32}$"));
    QList<BotCommand> out;
    QSet<QString> seen;
    for (const auto& [rawCommand, rawDescription] : rows) {
        QString command = rawCommand.trimmed();
        while (command.startsWith('/')) command.remove(0, 1);
        command = command.toLower();
        const QString description = rawDescription.trimmed();
        if (command.isEmpty() && description.isEmpty()) continue;
        // "/Start" arrives here as "start". A row blank on both sides was skipped, but one with
        // only a description fails here with an empty command.
        if (!commandRe.match(command).hasMatch())
            return {{}, CommandError{"bots.commandBad", command}};
        // Counted in code points, so an emoji stored as two UTF-16 units counts once.
        const auto length = description.toUcs4().size();
        if (length == 0 || length > 256) return {{}, CommandError{"bots.commandNoDesc", command}};
        // Compared after clean-up, so "/Help" and "help" clash.
        if (seen.contains(command)) return {{}, CommandError{"bots.commandDup", command}};
        seen.insert(command);
        out << BotCommand{command, description};
    }
    return {out, std::nullopt};
}

}  // namespace fenk::bot_settings
