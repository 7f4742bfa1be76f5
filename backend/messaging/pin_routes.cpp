/*
 * Lists, adds and removes pinned messages. Each handler first lets pinChatOf check membership and
 * work out whether the caller may pin for everyone, then edits or reads one array per conversation
 * in server.data. That array mixes pins for everyone with the personal pins of all members;
 * "forAll" and "by" tell them apart, so every loop over it must filter by scope. A change also
 * raises the conversation's version, kept separately under "pinsVersion", by which clients notice
 * that their copy is old.
 */
#include "backend/messaging/pin_routes.h"

#include "util/json_safe.h"

#include "backend/program/local_server.h"
#include "backend/program/route_reply.h"

#include <QDateTime>

namespace fenk::backend::pin_routes {

namespace {

// What pinChatOf hands on for a member. The pointer leads into server.im.conversations, so it is
// meant for the current request and must not be kept across changes to that map.
struct PinChat {
    const ImService::Conversation* conv = nullptr;
    bool canPinAll = false;
};

// The conversation and the caller's right when the caller is a member.
std::variant<PinChat, HttpReply> pinChatOf(LocalServer& server, const QString& conversationID,
                                           const QString& me) {
    if (conversationID.isEmpty() || conversationID.size() > 200)
        return routeRefusal("conversationID is missing", 400);
    auto it = server.im.conversations.constFind(conversationID);
    if (it == server.im.conversations.constEnd()) return routeRefusal("no such conversation", 404);
    if (!it->members.contains(me)) return routeRefusal("not a member of the conversation", 403);
    // Pinning for everyone in a group takes the pinMessages right.
    const Json* g = conversationID.startsWith(QLatin1String("sg_"))
                        ? server.relay.groups().find(conversationID.mid(3))
                        : nullptr;
    // The group is looked up by what follows the prefix, so "sg_42" asks for "42". If no such
    // group is found, nobody may pin for everyone in it; outside groups any member may.
    const bool group = conversationID.startsWith(QLatin1String("sg_"));
    return PinChat{&*it, !group || (g && RelayGroups::holds(*g, me, "pinMessages"))};
}

// Returns a reference into server.data, so edits through it are the stored change. Missing or
// wrongly typed levels are replaced by empty ones on the way, which means that even a query can
// create an empty list.
Json& pinsOf(LocalServer& server, const QString& conversationID) {
    Json& all = server.data["pins"];
    if (!all.is_object()) all = Json::object();
    Json& list = all[conversationID.toStdString()];
    if (!list.is_array()) list = Json::array();
    return list;
}

// Bumped on every change; a partial query with the current one answers "same".
std::string bumpVersion(LocalServer& server, const QString& conversationID) {
    Json& versions = server.data["pinsVersion"];
    if (!versions.is_object()) versions = Json::object();
    Json& v = versions[conversationID.toStdString()];
    // A missing or non-integer version counts as 0, so the first change makes it 1.
    v = (v.is_number_integer() ? v.get<qint64>() : 0) + 1;
    return std::to_string(v.get<qint64>());
}

// Gives "0" where bumpVersion has not yet stored a number, the same starting point it counts from.
// The version travels as text, so queryPins compares strings.
std::string versionOf(LocalServer& server, const QString& conversationID) {
    const Json& versions = server.data["pinsVersion"];
    if (!versions.is_object()) return "0";
    auto it = versions.find(conversationID.toStdString());
    return it != versions.end() && it->is_number_integer() ? std::to_string(it->get<qint64>()) : "0";
}

// The pins a member sees: those for everyone and their own.
bool pinSeenBy(const Json& pin, const std::string& me) {
    return pin.value("forAll", false) || pin.value("by", std::string()) == me;
}

// The seq of a message of the conversation; 0 when it is not there.
qint64 seqInChat(LocalServer& server, const QString& conversationID, const std::string& clientMsgID) {
    const auto found = server.relay.findMessage(clientMsgID);
    // The lookup goes by message id alone, so the conversation has to be compared as well.
    // Otherwise a member of this chat could pin a message that belongs to another one.
    if (!found || found->first != conversationID || !found->second.is_object()) return 0;
    const auto seq = found->second.find("seq");
    return seq != found->second.end() && seq->is_number_integer() ? seq->get<qint64>() : 0;
}

HttpReply queryPins(LocalServer& server, const HttpRequest& r, const QString& me) {
    const Json body = r.json();
    if (!body.is_object()) return routeRefusal("the body is not a JSON object", 400);
    const QString cid = bodyText(body, "conversationID");
    auto chat = pinChatOf(server, cid, me);
    // The variant holds a reply exactly when the caller was refused. Past this line it holds a
    // PinChat, which the std::get calls rely on.
    if (auto* reply = std::get_if<HttpReply>(&chat)) return *reply;
    const bool canAll = std::get<PinChat>(chat).canPinAll;
    const std::string version = versionOf(server, cid);
    // "same" is only a hint for the client: the pins are sent in either case.
    Json reply{{"same", bodyText(body, "version").toStdString() == version},
               {"version", version},
               {"canPin", true},
               {"canPinAll", canAll}};
    Json pins = Json::array();
    const std::string self = me.toStdString();
    for (const Json& p : pinsOf(server, cid))
        if (pinSeenBy(p, self))
            pins.push_back({{"clientMsgID", p["clientMsgID"]},
                            {"seq", p["seq"]},
                            {"at", p["at"]},
                            {"forAll", p["forAll"]}});
    reply["pins"] = std::move(pins);
    return HttpReply::json(reply);
}

// Stores a pin at the front of the conversation's list, in the scope for everyone or in the
// caller's own. Pinning a message again in the same scope replaces its entry, so a scope holds a
// message once; the same message may still be pinned in both scopes.
HttpReply pin(LocalServer& server, const HttpRequest& r, const QString& me) {
    const Json body = r.json();
    if (!body.is_object()) return routeRefusal("the body is not a JSON object", 400);
    const QString cid = bodyText(body, "conversationID");
    auto chat = pinChatOf(server, cid, me);
    if (auto* reply = std::get_if<HttpReply>(&chat)) return *reply;
    const std::string id = bodyText(body, "clientMsgID").toStdString();
    if (id.empty() || id.size() > 200) return routeRefusal("clientMsgID is missing", 400);
    // Only a JSON true pins for everyone. A missing value, 1 or "true" makes a personal pin.
    const bool forAll = body.value("forAll", Json()) == true;
    if (forAll && !std::get<PinChat>(chat).canPinAll)
        return routeRefusal("only the owner and admins pin for everyone", 403);
    const qint64 storedSeq = seqInChat(server, cid, id);
    if (storedSeq <= 0) return routeRefusal("no such message", 404);
    // The seq is the server's: one sent that names another message is refused.
    const auto sentSeq = body.find("seq");
    // A client may leave the seq out or send null or 0 when it does not know it. For a message
    // stored with seq 7, then, 7 and 0 pass, while 8 and the text "7" are refused.
    if (sentSeq != body.end() && !sentSeq->is_null() &&
        !(sentSeq->is_number_integer() && (sentSeq->get<qint64>() == storedSeq || sentSeq->get<qint64>() == 0)))
        return routeRefusal("the seq is not this message's", 404);
    const std::string self = me.toStdString();
    Json& pins = pinsOf(server, cid);
    int inScope = 0;
    for (auto it = pins.begin(); it != pins.end();) {
        // Pins for everyone form one scope whoever made them. The personal scope takes only the
        // caller's own pins that are not for everyone, so the pins of other members never use up
        // the caller's limit.
        const bool sameScope = forAll ? it->value("forAll", false)
                                      : !it->value("forAll", false) && it->value("by", std::string()) == self;
        if (sameScope && it->value("clientMsgID", std::string()) == id) {
            it = pins.erase(it);  // pinned again: moves to the front
            continue;
        }
        inScope += sameScope;
        ++it;
    }
    // An entry for this same message was erased above and not counted. With ten pins, repinning
    // one counts nine and goes through, while an eleventh message counts ten and is refused with
    // the list unchanged.
    if (inScope >= kMaxPins)
        return HttpReply::json({{"error", "too many pinned messages"}, {"max", kMaxPins}}, 400);
    // The stored seq is the one looked up on the server, and inserting at the front keeps the
    // newest pin first.
    pins.insert(pins.begin(), Json{{"clientMsgID", id},
                                   {"seq", storedSeq},
                                   {"at", QDateTime::currentMSecsSinceEpoch()},
                                   {"forAll", forAll},
                                   {"by", self}});
    // There is one version per conversation, so a personal pin also makes the other members'
    // copies look old, though their visible pins are unchanged.
    bumpVersion(server, cid);
    return HttpReply::json(Json::object());
}

// Removes one message's pin, or with "all" every pin, within the chosen scope. Scope "self" leaves
// alone a pin the caller made for everyone; scope "all" removes such pins whoever made them, and
// leaves personal pins in place.
HttpReply unpin(LocalServer& server, const HttpRequest& r, const QString& me) {
    const Json body = r.json();
    if (!body.is_object()) return routeRefusal("the body is not a JSON object", 400);
    const QString cid = bodyText(body, "conversationID");
    auto chat = pinChatOf(server, cid, me);
    if (auto* reply = std::get_if<HttpReply>(&chat)) return *reply;
    const QString scope = bodyText(body, "scope");
    if (scope != "self" && scope != "all") return routeRefusal("scope is \"self\" or \"all\"", 400);
    const bool everyone = scope == "all";
    if (everyone && !std::get<PinChat>(chat).canPinAll)
        return routeRefusal("only the owner and admins unpin for everyone", 403);
    const bool all = jsafe::flag(body, "all");
    const std::string id = bodyText(body, "clientMsgID").toStdString();
    if (!all && id.empty()) return routeRefusal("clientMsgID is missing", 400);
    const std::string self = me.toStdString();
    Json& pins = pinsOf(server, cid);
    bool removed = false;
    for (auto it = pins.begin(); it != pins.end();) {
        const bool inScope = everyone ? it->value("forAll", false)
                                      : !it->value("forAll", false) && it->value("by", std::string()) == self;
        if (inScope && (all || it->value("clientMsgID", std::string()) == id)) {
            // erase returns the next element, so the iterator advances by hand only in the other
            // branch; doing both would skip a pin.
            it = pins.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    // Unpinning something that was not pinned still answers with success, but keeps the version so
    // that clients need not refresh.
    if (removed) bumpVersion(server, cid);
    return HttpReply::json(Json::object());
}

}  // namespace

void install(LocalServer& server) {
    LocalServer* s = &server;
    server.addAuthed("POST", QStringLiteral("/biz/msgs/pins/query"),
                     [s](const HttpRequest& r, const QString& me) { return queryPins(*s, r, me); });
    server.addAuthed("POST", QStringLiteral("/biz/msgs/pin"),
                     [s](const HttpRequest& r, const QString& me) { return pin(*s, r, me); });
    server.addAuthed("POST", QStringLiteral("/biz/msgs/unpin"),
                     [s](const HttpRequest& r, const QString& me) { return unpin(*s, r, me); });
}

}  // namespace fenk::backend::pin_routes
