#pragma once
// A chat folder: a rule over chat kinds plus conversations always in or out.
#include "util/json_read.h"

#include <QList>
#include <QStringList>
#include <optional>

namespace fenk {

struct ChatFolder {
    QString id, name;
    bool privates = false, groups = false;
    bool noMuted = false, noRead = false;
    QStringList include, exclude;

    static ChatFolder fromJson(const Json& j);
    Json toJson() const;

    struct Changes {
        std::optional<QString> name{};
        std::optional<bool> privates{}, groups{}, noMuted{}, noRead{};
        std::optional<QStringList> include{}, exclude{};
    };
    ChatFolder copyWith(const Changes& c) const;
    ChatFolder withChat(const QString& conversationID, bool add) const;
    bool operator==(const ChatFolder&) const = default;
};

namespace folders {

// Conversations are the IM core's conversation records (ImConversation JSON).
bool inFolder(const ChatFolder& f, const Json& conversation);
std::vector<Json> folderChats(const ChatFolder& f, const std::vector<Json>& conversations);
int folderUnread(const ChatFolder& f, const std::vector<Json>& conversations);
QString newFolderID();
QList<ChatFolder> suggestedFolders(const QList<ChatFolder>& existing);
// The object elements of a JSON list, in order; anything else is empty.
QList<ChatFolder> parseList(const Json& list);
Json listJson(const QList<ChatFolder>& list);

}  // namespace folders
}  // namespace fenk
