/*
 * Records the members' emoji reactions and reports them as counts. The data is nested in
 * server.data as conversation id, then clientMsgID, then user id, then emoji, so a member has at
 * most one reaction per message. Both handlers first pass reactionChatOf, which admits members
 * only. react changes the store and raises the conversation's version when something really
 * changed; queryReactions compares that version with the client's to skip sending what it already
 * has.
 */
#include "backend/messaging/reaction_routes.h"

#include "util/json_safe.h"

#include "backend/program/local_server.h"
#include "backend/program/route_reply.h"

namespace fenk::backend::reaction_routes {

namespace {

// On refusal this returns null and fills in the reply to send; on success the refusal is left as
// it was. Callers therefore have to test the pointer before they use the reply.
const ImService::Conversation* reactionChatOf(LocalServer& server, const QString& conversationID,
                                              const QString& me, HttpReply& refusal) {
    if (conversationID.isEmpty() || conversationID.size() > 200) {
        refusal = routeRefusal("conversationID is missing", 400);
        return nullptr;
    }
    auto it = server.im.conversations.constFind(conversationID);
    if (it == server.im.conversations.constEnd()) {
        refusal = routeRefusal("no such conversation", 404);
        return nullptr;
    }
    if (!it->members.contains(me)) {
        refusal = routeRefusal("not a member of the conversation", 403);
        return nullptr;
    }
    return &*it;
}

// Replaces missing or wrongly typed levels with empty objects, so callers can index the result
// directly. The reference leads into server.data, and writing through it changes the stored
// reactions.
Json& reactionStore(LocalServer& server, const QString& conversationID) {
    Json& all = server.data["reactions"];
    if (!all.is_object()) all = Json::object();
    Json& chat = all[conversationID.toStdString()];
    if (!chat.is_object()) chat = Json::object();
    return chat;
}

// Yields "0" until a first change has been stored, matching the count that bumpReactionVersion
// starts from.
std::string reactionVersionOf(LocalServer& server, const QString& conversationID) {
    const Json& versions = server.data["reactionsVersion"];
    if (!versions.is_object()) return "0";
    auto it = versions.find(conversationID.toStdString());
    return it != versions.end() && it->is_number_integer() ? std::to_string(it->get<qint64>()) : "0";
}

void bumpReactionVersion(LocalServer& server, const QString& conversationID) {
    Json& versions = server.data["reactionsVersion"];
    if (!versions.is_object()) versions = Json::object();
    Json& v = versions[conversationID.toStdString()];
    v = (v.is_number_integer() ? v.get<qint64>() : 0) + 1;
}

// emoji -> count over the members' reactions of one message.
Json reactionCounts(const Json& byUser) {
    Json counts = Json::object();
    if (!byUser.is_object()) return counts;
    for (const auto& [user, emoji] : byUser.items()) {
        if (!emoji.is_string()) continue;
        // Indexing creates a null entry for an emoji seen for the first time, which the next line
        // counts as 0. Two members with the same emoji thus give 1 and then 2.
        Json& n = counts[emoji.get<std::string>()];
        n = (n.is_number_integer() ? n.get<qint64>() : 0) + 1;
    }
    return counts;
}

// An empty result means no reaction. The request uses an empty emoji for the same thing, which
// lets react compare the old and new values directly.
std::string reactionOfUser(const Json& byUser, const std::string& user) {
    if (!byUser.is_object()) return {};
    auto it = byUser.find(user);
    return it != byUser.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Sets, replaces or, with an empty emoji, removes the caller's reaction to one message, then
// answers with that message's new counts.
HttpReply react(LocalServer& server, const HttpRequest& r, const QString& me) {
    const Json body = r.json();
    if (!body.is_object()) return routeRefusal("the body is not a JSON object", 400);
    const QString cid = bodyText(body, "conversationID");
    HttpReply refusal = routeRefusal("refused", 400);
    if (!reactionChatOf(server, cid, me, refusal)) return refusal;
    const std::string id = bodyText(body, "clientMsgID").toStdString();
    if (id.empty() || id.size() > 200) return routeRefusal("clientMsgID is missing", 400);
    const Json seq = body.value("seq", Json());
    if (!seq.is_number_integer() || seq.get<qint64>() <= 0)
        return routeRefusal("seq must be a positive number", 400);
    auto emojiIt = body.find("emoji");
    if (emojiIt == body.end() || !emojiIt->is_string()) return routeRefusal("emoji must be a text", 400);
    const std::string emoji = emojiIt->get<std::string>();
    // The size is in UTF-8 bytes, not characters, and one visible emoji can take many bytes.
    if (emoji.size() > size_t(kMaxEmojiBytes)) return routeRefusal("emoji is too long", 400);
    // The seq and the id must name the same message of this conversation.
    const auto m = server.relay.messageAt(cid, seq.get<qint64>());
    if (!m || !m->is_object() || m->value("clientMsgID", std::string()) != id)
        return routeRefusal("no such message", 404);

    // The entry is created even when a removal finds nothing to remove, and an emptied one stays
    // stored. queryReactions passes over such entries because their counts come out empty.
    Json& byUser = reactionStore(server, cid)[id];
    if (!byUser.is_object()) byUser = Json::object();
    const std::string self = me.toStdString();
    const std::string before = reactionOfUser(byUser, self);
    if (emoji.empty())
        byUser.erase(self);
    else
        byUser[self] = emoji;
    // Sending the same emoji again, or removing a reaction that was not there, keeps the version,
    // so other clients are not made to fetch again.
    if (before != emoji) bumpReactionVersion(server, cid);
    return HttpReply::json({{"reactions", reactionCounts(byUser)}, {"mine", emoji}});
}

HttpReply queryReactions(LocalServer& server, const HttpRequest& r, const QString& me) {
    const Json body = r.json();
    if (!body.is_object()) return routeRefusal("the body is not a JSON object", 400);
    const QString cid = bodyText(body, "conversationID");
    HttpReply refusal = routeRefusal("refused", 400);
    if (!reactionChatOf(server, cid, me, refusal)) return refusal;
    const Json ids = body.value("clientMsgIDs", Json());
    // An empty list is accepted, but a missing one is refused because the null default is not an
    // array.
    if (!ids.is_array() || ids.size() > size_t(kMaxQueryIDs))
        return routeRefusal("clientMsgIDs must be a list of at most 200 ids", 400);
    const std::string version = reactionVersionOf(server, cid);
    const std::string asked = bodyText(body, "version").toStdString();
    // A client without a copy sends no version and gets the full answer. One that sends "0" before
    // any reaction was stored is told "same".
    if (!asked.empty() && asked == version) return HttpReply::json({{"same", true}, {"version", version}});
    const Json& store = reactionStore(server, cid);
    const std::string self = me.toStdString();
    const bool withMine = jsafe::flag(body, "mine");
    Json reactions = Json::object(), mine = Json::object();
    for (const Json& id : ids) {
        // Ids that are not text, are unknown or have no reactions are left out instead of failing
        // the whole query, so a client should read a missing id as no reactions.
        if (!id.is_string()) continue;
        auto it = store.find(id.get<std::string>());
        if (it == store.end()) continue;
        Json counts = reactionCounts(*it);
        if (counts.empty()) continue;
        reactions[id.get<std::string>()] = std::move(counts);
        const std::string own = reactionOfUser(*it, self);
        // Other members appear only as counts; the caller's own emoji is added when the request
        // asked for it.
        if (withMine && !own.empty()) mine[id.get<std::string>()] = own;
    }
    Json reply{{"same", false}, {"version", version}, {"reactions", std::move(reactions)}};
    if (withMine) reply["mine"] = std::move(mine);
    return HttpReply::json(reply);
}

}  // namespace

// The handlers keep a plain pointer to the server, which must stay alive as long as the routes can
// be called.
void install(LocalServer& server) {
    LocalServer* s = &server;
    server.addAuthed("POST", QStringLiteral("/biz/msgs/reaction"),
                     [s](const HttpRequest& r, const QString& me) { return react(*s, r, me); });
    server.addAuthed("POST", QStringLiteral("/biz/msgs/reactions/query"),
                     [s](const HttpRequest& r, const QString& me) { return queryReactions(*s, r, me); });
}

}  // namespace fenk::backend::reaction_routes
