/*
 * Answers read-state and clear calls from conversations held in memory, each with a highest seq
 * and, by user, a read and a cleared seq. load builds them from the groups first and the messages
 * second, and restore lays stored seqs over what is there. Both routes check the body, then the
 * token's user through caller, then the ids. Clearing deletes no message: it raises seqs and marks
 * the conversation through touch, so that its new state can be stored.
 */
#include "backend/messaging/im_service.h"

#include "backend/envelope.h"
#include "backend/json_fields.h"

#include <variant>

namespace fenk::backend {

namespace {

// The body's "conversationIDs" as texts; nullopt when it is not a list of texts.
std::optional<QStringList> idsOf(const Json& body) {
    auto it = body.find("conversationIDs");
    if (it == body.end() || !it->is_array()) return std::nullopt;
    QStringList out;
    for (const Json& id : *it) {
        // One wrong entry makes the whole list invalid, so no call runs on part of its ids.
        if (!id.is_string()) return std::nullopt;
        out.append(QString::fromStdString(id.get<std::string>()));
    }
    return out;
}

}  // namespace

// Both sides get the same id: ("u2", "u1") and ("u1", "u2") give "si_u1_u2". The order is that of
// text, so "u10" comes before "u2".
QString ImService::singleID(const QString& a, const QString& b) {
    return QStringLiteral("si_%1_%2").arg(std::min(a, b), std::max(a, b));
}

void ImService::load(const Json& data) {
    conversations.clear();
    for (const Json& g : data.value("groups", Json::array())) {
        Conversation& c = conversations[groupID(textField(g, "groupID"))];
        for (const Json& m : g.value("members", Json::array()))
            if (m.is_string()) c.members.insert(QString::fromStdString(m.get<std::string>()));
        if (const QString owner = textField(g, "owner"); !owner.isEmpty()) c.managers.insert(owner);
        for (const Json& a : g.value("admins", Json::array()))
            if (a.is_string()) c.managers.insert(QString::fromStdString(a.get<std::string>()));
    }
    for (const Json& conv : data.value("conversations", Json::array())) {
        const QString from = textField(conv, "from"), to = textField(conv, "to"),
                      group = textField(conv, "group");
        const QString id = group.isEmpty() ? singleID(from, to) : groupID(group);
        Conversation& c = conversations[id];
        if (group.isEmpty()) c.members = {from, to};
        // Several records may belong to one conversation. With 3 messages from a and then 2 from
        // b, maxSeq goes to 3 and then 5, so a has read up to 3 and b up to 5.
        c.maxSeq += qint64(conv.value("messages", Json::array()).size());
        c.hasReadSeq[from] = c.maxSeq;  // the sender has read what they sent
    }
}

namespace {

Json imSeqsJson(const QHash<QString, qint64>& seqs) {
    Json out = Json::object();
    for (auto it = seqs.constBegin(); it != seqs.constEnd(); ++it) out[it.key().toStdString()] = it.value();
    return out;
}

// Overwrites only the users named in from; entries of others stay, and values that are no whole
// numbers are passed over.
void imReadSeqs(const Json& from, QHash<QString, qint64>& into) {
    if (!from.is_object()) return;
    for (auto it = from.begin(); it != from.end(); ++it)
        if (it->is_number_integer()) into[QString::fromStdString(it.key())] = it->get<qint64>();
}

}  // namespace

Json ImService::stateOf(const QString& id) const {
    // value gives an empty conversation for an unknown id, without adding it to the hash.
    const Conversation c = conversations.value(id);
    Json out = {{"hasReadSeq", imSeqsJson(c.hasReadSeq)}, {"clearedSeq", imSeqsJson(c.clearedSeq)}};
    if (!id.startsWith(QLatin1String("sg_"))) {
        QStringList members(c.members.begin(), c.members.end());
        // Sorted, so the same members give the same stored list whatever order the conversation
        // holds them in.
        members.sort();
        Json list = Json::array();
        for (const QString& m : members) list.push_back(m.toStdString());
        out["members"] = list;
    }
    return out;
}

void ImService::restore(const QString& id, const Json& state) {
    if (!state.is_object()) return;
    Conversation& c = conversations[id];
    imReadSeqs(state.value("hasReadSeq", Json()), c.hasReadSeq);
    imReadSeqs(state.value("clearedSeq", Json()), c.clearedSeq);
    if (id.startsWith(QLatin1String("sg_"))) return;
    const Json members = state.value("members", Json());
    if (!members.is_array()) return;
    // Reached only with a stored list, so a state without "members" keeps the ones already there.
    c.members.clear();
    for (const Json& m : members)
        if (m.is_string()) c.members.insert(QString::fromStdString(m.get<std::string>()));
}

void ImService::install(RouteTable& routes) {
    routes.add("POST", QStringLiteral("/im-api/msg/get_conversations_has_read_and_max_seq"),
               [this](const HttpRequest& r) { return readState(r); });
    routes.add("POST", QStringLiteral("/im-api/msg/clear_conversation_msg"),
               [this](const HttpRequest& r) { return clear(r); });
}

std::variant<QString, HttpReply> ImService::caller(const HttpRequest& r, const Json& body) const {
    const QString token = QString::fromLatin1(r.header("token").trimmed());
    const auto user = token.isEmpty() ? std::nullopt : accounts_.userOfImToken(token);
    if (!user)
        return envelope::reply(kNoToken,
                               token.isEmpty() ? "missing token" : "invalid or expired token");
    // One user may not read or clear another's conversations.
    if (textField(body, "userID") != *user)
        return envelope::reply(kWrongUser, "userID is not the token's user");
    return *user;
}

HttpReply ImService::readState(const HttpRequest& r) {
    const Json body = r.json();
    if (!body.is_object()) return envelope::reply(kBadRequest, "bad request");
    auto who = caller(r, body);
    // caller gives either the user or a finished refusal, which goes out unchanged.
    if (auto* refused = std::get_if<HttpReply>(&who)) return *refused;
    const QString me = std::get<QString>(who);
    const auto ids = idsOf(body);
    if (!ids) return envelope::reply(kBadRequest, "conversationIDs must be a list of texts");
    Json seqs = Json::object();
    for (const QString& id : *ids) {
        const auto it = conversations.constFind(id);
        // Unknown conversations and those of others are left out of the answer without an error,
        // unlike in clear.
        if (it == conversations.constEnd() || !it->members.contains(me)) continue;
        seqs[id.toStdString()] = {{"hasReadSeq", it->hasReadSeq.value(me)}, {"maxSeq", it->maxSeq}};
    }
    return envelope::reply(0, "", {{"seqs", seqs}});
}

HttpReply ImService::clear(const HttpRequest& r) {
    const Json body = r.json();
    if (!body.is_object()) return envelope::reply(kBadRequest, "bad request");
    auto who = caller(r, body);
    if (auto* refused = std::get_if<HttpReply>(&who)) return *refused;
    const QString me = std::get<QString>(who);
    const auto ids = idsOf(body);
    if (!ids || ids->isEmpty())
        return envelope::reply(kBadRequest, "conversationIDs must be a list of texts");
    const Json opt = body.value("deleteSyncOpt", Json::object());
    const bool others = opt.is_object() && opt.value("isSyncOther", false) == true;
    // All or nothing: one conversation the caller is not in refuses the whole call.
    for (const QString& id : *ids) {
        // contains comes first because [] on an unknown id would add an empty conversation.
        if (!conversations.contains(id) || !conversations[id].members.contains(me))
            return envelope::reply(kBadRequest, "not a member of " + id.toStdString());
        // Everyone's history of a group is the owner's or an admin's to clear.
        if (others && id.startsWith(QLatin1String("si_")) && !clearForBothAllowed())
            return envelope::reply(kNoRight, "clearing for both sides is switched off");
        if (others && id.startsWith(QLatin1String("sg_")) &&
            !conversations[id].managers.contains(me))
            return envelope::reply(kNoRight, "only the group owner or an admin clears it for everyone");
    }
    // Changes start only after every id has passed, so a refusal leaves all conversations as they
    // were.
    for (const QString& id : *ids) {
        Conversation& c = conversations[id];
        // With maxSeq 12 and 9 read, both seqs become 12: messages 1 to 12 are gone for that
        // member and none of them stays unread, while a later number 13 is not covered.
        for (const QString& member : others ? c.members : QSet<QString>{me})
            c.clearedSeq[member] = c.hasReadSeq[member] = c.maxSeq;
        // takeChanged hands out marked ids only; without this the raised seqs would not be among
        // what is stored.
        touch(id);
    }
    return envelope::reply(0, "");
}

}  // namespace fenk::backend
