/*
 * Answers what a channel is, who may see it and what its settings say, by joining two sources: the
 * relay's group records and the "channels" object in the server's data. Reads go through
 * settings(), which finds a channel's entry with the index that settingsOf keeps, while changes go
 * through edit(), which asks the store for the row. The records for clients (card, info, member,
 * directory, preview) are put together from both sources on each call. hiddenThrough decides how
 * much of a converted group's history a user is kept from.
 */
#include "backend/channels/channel_book.h"

#include "backend/groups/group_rights.h"
#include "backend/messaging/im_service.h"
#include "backend/program/local_server.h"
#include "util/json_safe.h"

#include <QRegularExpression>

#include <algorithm>

namespace fenk::backend {

namespace {

namespace js = jsafe;

QString channelText(const Json& record, std::string_view key) {
    return QString::fromStdString(js::text(record, key));
}

// Entries that are not strings are dropped, so the member count on a card covers usable ids alone.
QStringList channelMembers(const Json& group) {
    QStringList out;
    for (const Json& v : js::list(group, "members"))
        if (v.is_string()) out << QString::fromStdString(v.get<std::string>());
    return out;
}

// Gives the field that holds a message's content for its type. A null result means the type has no
// place in a preview, and preview() passes such messages over.
const char* channelElementKey(std::int64_t contentType) {
    switch (contentType) {
    case 101: return "textElem";
    case 102: return "pictureElem";
    case 103: return "soundElem";
    case 104: return "videoElem";
    case 105: return "fileElem";
    case 106: return "atTextElem";
    case 110: return "customElem";
    case 114: return "quoteElem";
    default: return nullptr;
    }
}

}  // namespace

// The pointer leads into the relay's own record, so use it within the request and do not store it.
const Json* ChannelBook::channel(const QString& groupID) const {
    const Json* g = server_.relay.groups().find(groupID);
    if (!g || js::integer(*g, "status") == 2 || !group_rights::isChannel(*g)) return nullptr;
    return g;
}

const Json* ChannelBook::settingsOf(const std::string& groupID) const {
    const auto all = server_.data.find("channels");
    if (all == server_.data.end() || !all->is_object()) return nullptr;
    const auto& members = all->get_ref<const Json::object_t&>();
    // A remembered place is trusted only after the name in that slot is compared, so a stale index
    // cannot hand out another channel's settings.
    const auto placed = [&]() -> const Json* {
        const auto it = places_.at.find(groupID);
        if (it == places_.at.end() || it->second >= members.size()) return nullptr;
        const auto& m = members.data()[it->second];
        return m.first == groupID ? &m.second : nullptr;
    };
    // Same address and same size mean the index is still usable. A name that is not in it is
    // answered with null at once; otherwise each question about a group without settings would
    // rebuild the whole index. A name that is indexed but no longer in its slot falls through to
    // the rebuild.
    if (members.data() == places_.base && members.size() == places_.count) {
        if (const Json* s = placed()) return s;
        if (!places_.at.count(groupID)) return nullptr;  // none of that name
    }
    // One pass over all channels; after it, lookups cost a hash and one name comparison until the
    // object changes.
    places_.at.clear();
    places_.at.reserve(members.size());
    for (size_t i = 0; i < members.size(); ++i) places_.at.emplace(members.data()[i].first, i);
    places_.base = members.data();
    places_.count = members.size();
    return placed();
}

// A missing entry and one that is not an object both read as empty, so callers need no null test.
// The reference may lead into the stored data: do not hold it across an edit() that can add a
// channel, since the entries may move.
const Json& ChannelBook::settings(const QString& groupID) const {
    static const Json none = Json::object();
    const Json* s = settingsOf(groupID.toStdString());
    return s && s->is_object() ? *s : none;
}

Json& ChannelBook::edit(const QString& groupID) {
    Json& mine = server_.store.edit("channels", groupID.toStdString());
    if (!mine.is_object()) mine = Json::object();
    return mine;
}

int ChannelBook::roleOf(const Json& group, const QString& userID) {
    return RelayGroups::roleOf(group, userID);
}

bool ChannelBook::isPublic(const QString& groupID) const {
    return js::flag(settings(groupID), "public");
}

// Subscribers keep access to a private channel, because any role above 0 is enough.
bool ChannelBook::visibleTo(const Json& group, const QString& me) const {
    return isPublic(channelText(group, "groupID")) || roleOf(group, me) > 0;
}

QString ChannelBook::byUsername(const QString& name) const {
    if (name.isEmpty()) return {};
    for (const auto& [id, s] : js::object(server_.data, "channels").items()) {
        // channel() is asked last, after the name has matched, because a dismissed channel may
        // still have its settings. Its user name is free for others again.
        const QString mine = channelText(s, "username");
        if (!mine.isEmpty() && mine.compare(name, Qt::CaseInsensitive) == 0 &&
            channel(QString::fromStdString(id)))
            return QString::fromStdString(id);
    }
    return {};
}

bool ChannelBook::validUsername(const QString& name) {
    static const QRegularExpression rule(QStringLiteral("^[A-Za-z0-9_]{5,32}$"));
    return rule.match(name).hasMatch();
}

// A channel does not block itself: the holder of "News_1" may change it to "news_1", as the match
// ignores case.
bool ChannelBook::usernameTaken(const QString& name, const QString& exceptGroupID) const {
    const QString holder = byUsername(name);
    return !holder.isEmpty() && holder != exceptGroupID;
}

Json ChannelBook::card(const Json& group, const QString& me) const {
    const QString id = channelText(group, "groupID");
    const Json& s = settings(id);
    return {{"id", id.toStdString()},
            {"name", js::text(group, "name")},
            {"faceURL", js::text(group, "faceURL")},
            {"intro", js::text(group, "introduction")},
            {"username", js::text(s, "username")},
            {"members", channelMembers(group).size()},
            {"subscribed", roleOf(group, me) > 0}};
}

Json ChannelBook::info(const Json& group, const QString& me) const {
    const Json& s = settings(channelText(group, "groupID"));
    return {{"username", js::text(s, "username")},
            {"public", js::flag(s, "public")},
            {"sign", js::flag(s, "sign")},
            {"comments", js::flag(s, "comments")},
            {"commentFold", js::flag(s, "commentFold")},
            {"convertedSeq", js::integer(s, "convertedSeq")},
            {"role", roleOf(group, me)}};
}

Json ChannelBook::member(const Json& group, const QString& userID) const {
    const std::string uid = userID.toStdString();
    const auto* account = server_.accounts.byUserID(userID);
    const Json& saved = js::object(js::object(server_.data, "profiles"), uid);
    // The saved profile's nickname comes first, then the account's, and the bare user id when
    // there is no account either.
    const std::string nickname = js::text(saved, "nickname", account ? account->nickname.toStdString() : uid);
    return {{"userID", uid},
            {"nickname", nickname},
            {"faceURL", js::text(saved, "faceURL")},
            {"roleLevel", roleOf(group, userID)},
            {"joinTime", js::integer(js::object(group, "joined"), uid)}};
}

Json ChannelBook::directory(const QString& q, int offset, const QString& me) const {
    Json out = Json::array();
    int skipped = 0;
    // The groups in order, each channel's settings by its place: a page stops
    // once it is full, and no request reads every channel's settings.
    for (const Json& g : js::list(server_.data, "groups")) {
        // The settings are tested first, so groups that have none, or are not public, are dropped
        // before the other checks.
        const Json* found = settingsOf(js::text(g, "groupID"));
        if (!found || !js::flag(*found, "public")) continue;
        if (js::integer(g, "status") == 2 || !group_rights::isChannel(g)) continue;
        const Json& s = *found;
        const QString name = channelText(g, "name").toLower();
        const QString username = channelText(s, "username").toLower();
        // Both names were lowered above, so q has to arrive in lower case or it will not match. An
        // empty q takes every public channel.
        if (!q.isEmpty() && !name.contains(q) && !username.contains(q)) continue;
        // The offset counts matches, not groups: with offset 20 the first 20 matches raise skipped
        // from 0 to 20, and the 21st is the first one on the page.
        if (skipped++ < offset) continue;
        out.push_back(card(g, me));
        if (int(out.size()) >= kDirectoryPage) break;
    }
    return out;
}

Json ChannelBook::preview(const QString& groupID) const {
    Json posts = Json::array();
    // Posts from before a group became a channel were never public.
    const qint64 floor = js::integer(settings(groupID), "convertedSeq");
    // The callback returns true to go on and false to stop. Messages of other types do not count
    // towards the 20 posts, so the scan may read further back than 20 messages.
    server_.relay.history().scanBack(ImService::groupID(groupID), floor, 0, [&](const Json& m) {
        const std::int64_t type = js::integer(m, "contentType");
        const char* key = channelElementKey(type);
        // The conversion seq itself is hidden: with a floor of 40, the oldest post shown is 41.
        if (!key || js::integer(m, "seq") <= floor) return true;
        const QString sender = channelText(m, "sendID");
        const auto* account = server_.accounts.byUserID(sender);
        // The account's present nickname is preferred to the one stored with the message, which
        // serves when the account is gone.
        posts.push_back({{"clientMsgID", js::text(m, "clientMsgID")},
                         {"seq", js::integer(m, "seq")},
                         {"sendID", sender.toStdString()},
                         {"senderNickname", account ? account->nickname.toStdString() : js::text(m, "senderNickname")},
                         {"senderFaceUrl", ""},
                         {"sendTime", js::integer(m, "sendTime")},
                         {"contentType", type},
                         {"content", js::object(m, key)},
                         {"ex", js::text(m, "ex")}});
        return int(posts.size()) < kPreviewPosts;
    });
    return posts;
}

qint64 ChannelBook::hiddenThrough(const QString& conversationID, const QString& user) const {
    if (!conversationID.startsWith(QLatin1String("sg_"))) return 0;
    // Drops the three characters of "sg_" to get the group id.
    const QString groupID = conversationID.mid(3);
    const Json& s = settings(groupID);
    const qint64 converted = js::integer(s, "convertedSeq");
    if (converted <= 0) return 0;
    const std::string uid = user.toStdString();
    const auto early = s.find("earlyMembers");
    // When the list exists it decides alone, without a look at the user's present role.
    if (early != s.end() && early->is_array())
        return std::find(early->begin(), early->end(), Json(uid)) != early->end() ? 0 : converted;
    // Converted before the members of the time were kept: who had joined by
    // the last message before the conversion counts as one of them.
    const Json* g = server_.relay.groups().find(groupID);
    const auto last = server_.relay.history().at(conversationID, converted);
    // Without the group or the message at the conversion seq there is no time to compare with, so
    // the older history stays hidden.
    if (!g || !last) return converted;
    const Json& joined = js::object(*g, "joined");
    // If the last message before the conversion was sent at 5000, a member who joined at 4000
    // reads everything, and one who joined at 6000 is kept from all seqs up to the conversion.
    const bool member = roleOf(*g, user) > 0 && joined.contains(uid) &&
                        js::integer(joined, uid) <= js::integer(*last, "sendTime");
    return member ? 0 : converted;
}

}  // namespace fenk::backend
