/*
 * Decides which conversations belong to a folder, and converts folders to and from JSON. A folder
 * joins broad rules by chat kind with two id lists that override them, and the filtering and the
 * unread count both rest on the same membership test. Edits return a changed copy and leave the
 * original as it was.
 */
#include "im/kinds/chat_folder.h"

#include "engine/clock.h"
#include "services/i18n.h"

namespace fenk {

using namespace kinds;

namespace {
QStringList textList(const Json& j, const char* key) {
    QStringList out;
    if (const Json* list = arrAt(j, key))
        for (const Json& e : *list)
            if (e.is_string()) out << qstr(e.get<std::string>());
    return out;
}

Json toList(const QStringList& ids) {
    Json list = Json::array();
    for (const QString& id : ids) list.push_back(sstr(id));
    return list;
}
}  // namespace

ChatFolder ChatFolder::fromJson(const Json& j) {
    ChatFolder f;
    f.id = idText(j, "id");
    f.name = idText(j, "name");
    f.privates = isTrue(j, "privates");
    f.groups = isTrue(j, "groups");
    f.include = textList(j, "include");
    f.exclude = textList(j, "exclude");
    f.noMuted = isTrue(j, "noMuted");
    f.noRead = isTrue(j, "noRead");
    return f;
}

Json ChatFolder::toJson() const {
    Json j = Json::object();
    j["id"] = sstr(id);
    j["name"] = sstr(name);
    j["privates"] = privates;
    j["groups"] = groups;
    j["include"] = toList(include);
    j["exclude"] = toList(exclude);
    j["noMuted"] = noMuted;
    j["noRead"] = noRead;
    return j;
}

// Unset fields keep their value, while a list that is set but empty clears the old one. The id
// can't be changed this way.
ChatFolder ChatFolder::copyWith(const Changes& c) const {
    ChatFolder f = *this;
    if (c.name) f.name = *c.name;
    if (c.privates) f.privates = *c.privates;
    if (c.groups) f.groups = *c.groups;
    if (c.include) f.include = *c.include;
    if (c.exclude) f.exclude = *c.exclude;
    if (c.noMuted) f.noMuted = *c.noMuted;
    if (c.noRead) f.noRead = *c.noRead;
    return f;
}

ChatFolder ChatFolder::withChat(const QString& conversationID, bool add) const {
    ChatFolder f = *this;
    // Dropping the id from both lists first keeps it from ending up in both or twice in one.
    f.include.removeAll(conversationID);
    f.exclude.removeAll(conversationID);
    if (add) {
        f.include << conversationID;
    } else {
        const bool covered = conversationID.startsWith("sg_") ? groups : privates;
        // An exclusion is needed only where the rule would bring the chat back. With groups on,
        // removing "sg_7" excludes it; with groups off, leaving include is enough. The muted and
        // read filters aren't consulted, since their answer can change later.
        if (covered) f.exclude << conversationID;
    }
    return f;
}

namespace folders {

// The order matters: exclude beats include, and include beats the rules, so a listed chat stays in
// the folder even when it is muted or read.
bool inFolder(const ChatFolder& f, const Json& c) {
    const QString id = str(c, "conversationID");
    if (f.exclude.contains(id)) return false;
    if (f.include.contains(id)) return true;
    const bool group = num(c, "conversationType", 0) == 3;
    if (!(group ? f.groups : f.privates)) return false;
    if (f.noMuted && num(c, "recvMsgOpt", 0) != 0) return false;
    if (f.noRead && num(c, "unreadCount", 0) == 0) return false;
    return true;
}

std::vector<Json> folderChats(const ChatFolder& f, const std::vector<Json>& conversations) {
    std::vector<Json> out;
    for (const Json& c : conversations)
        if (inFolder(f, c)) out.push_back(c);
    return out;
}

// Counts chats, not messages: two chats with 5 and 3 unread give 2. Muted chats are skipped even
// if the folder includes them.
int folderUnread(const ChatFolder& f, const std::vector<Json>& conversations) {
    int n = 0;
    for (const Json& c : conversations)
        if (num(c, "unreadCount", 0) > 0 && num(c, "recvMsgOpt", 0) == 0 && inFolder(f, c)) ++n;
    return n;
}

QString newFolderID() {
    static qint64 last = 0;
    // Taking last + 1 as the lower bound keeps ids rising when the clock stands still or goes
    // back: two calls at 5 ms give 5000 and 5001 before the base 36 conversion.
    last = std::max(Clock::I().nowMs() * 1000, last + 1);
    return QString::number(last, 36);
}

QList<ChatFolder> suggestedFolders(const QList<ChatFolder>& existing) {
    struct Candidate {
        const char* key;
        bool privates, groups, noMuted, noRead;
    };
    static const Candidate kCandidates[] = {{"im.folders.unread", true, true, false, true},
                                            {"im.folders.privates", true, false, false, false},
                                            {"im.folders.groups", false, true, false, false}};
    QList<ChatFolder> out;
    for (const Candidate& c : kCandidates) {
        ChatFolder f;
        f.name = i18n::t(c.key);
        f.privates = c.privates;
        f.groups = c.groups;
        f.noMuted = c.noMuted;
        f.noRead = c.noRead;
        // Compares translated names, so a renamed folder no longer hides its suggestion. The
        // suggestions carry no id yet.
        const bool taken = std::any_of(existing.begin(), existing.end(),
                                       [&](const ChatFolder& e) { return e.name == f.name; });
        if (!taken) out << f;
    }
    return out;
}

QList<ChatFolder> parseList(const Json& list) {
    QList<ChatFolder> out;
    if (!list.is_array()) return out;
    for (const Json& e : list)
        if (e.is_object()) out << ChatFolder::fromJson(e);
    return out;
}

Json listJson(const QList<ChatFolder>& list) {
    Json out = Json::array();
    for (const ChatFolder& f : list) out.push_back(f.toJson());
    return out;
}

}  // namespace folders
}  // namespace fenk
