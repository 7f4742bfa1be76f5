#pragma once
// Rules the bot settings screens apply before they write.
#include "api/records/bot_records.h"

#include <utility>
#include <vector>

namespace fenk::bot_settings {

// Groups (ImGroup JSON) a bot may be added to, filtered by the query.
QList<BotTarget> botTargets(const std::vector<Json>& groups, const QString& myUserID,
                            const QString& query);
Json privacyChange(bool privacyOn);
Json allowGroupsChange(bool allowed);
Json commandsChange(const QList<BotCommand>& commands);

template <typename T>
QList<T> moved(const QList<T>& list, int index, int delta) {
    const int target = index + delta;
    if (index < 0 || index >= list.size() || target < 0 || target >= list.size()) return list;
    QList<T> copy = list;
    copy.move(index, target);
    return copy;
}

struct CommandError {
    QString key, command;
    bool operator==(const CommandError&) const = default;
};
// Rows of (command text, description); the commands or the first error.
std::pair<QList<BotCommand>, std::optional<CommandError>> checkCommands(
    const QList<std::pair<QString, QString>>& rows);

}  // namespace fenk::bot_settings
