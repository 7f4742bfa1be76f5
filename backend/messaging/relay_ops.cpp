// The relay's requests once a link is logged in.
#include "backend/accounts/privacy_prefs.h"
#include "backend/messaging/read_times.h"
#include "backend/messaging/relay.h"
#include "backend/messaging/relay_frame.h"
#include "backend/messaging/relay_json.h"

#include <QDateTime>

#include <algorithm>

namespace fenk::backend {

namespace {

using relay_json::reply;

// Answers from the stored record, not from the request, so a first send and a resend of the same
// clientMsgID give the same seq, serverMsgID and sendTime. The record must already hold these
// three members, since they are read without a fallback.
Json sent(const Json& m) {
    return reply(0, "", {{"seq", m["seq"]}, {"serverMsgID", m["serverMsgID"]},
                         {"sendTime", m["sendTime"]}});
}

// A missing key gives an empty list and elements that are not texts are dropped, so callers need
// no type checks of their own.
QStringList ids(const Json& frame, const char* key) {
    QStringList out;
    for (const Json& id : frame.value(key, Json::array()))
        if (id.is_string()) out << QString::fromStdString(id.get<std::string>());
    return out;
}

// Whether a pulled message counts as read for the one pulling it (a new
// device learns it here): one's own message in a one-to-one chat once the
// peer has read up to it; another's message once the puller has.
bool readFor(const ImService::Conversation& conv, const QString& me, const QString& conversationID, const Json& m) {
    // A user without a read mark reads as 0, so a message with seq 5 stays unread until the mark
    // is 5 or more.
    const qint64 seq = m.value("seq", qint64(0));
    if (relay_json::text(m, "sendID") != me) return conv.hasReadSeq.value(me) >= seq;
    // One's own message in a group is not reported as read here, whoever has read it.
    if (!conversationID.startsWith(QLatin1String("si_"))) return false;
    for (const QString& user : conv.members)
        if (user != me && conv.hasReadSeq.value(user) >= seq) return true;
    return false;
}

}  // namespace

// Checks the message, finds its conversation and recipients, stores it, then pushes it to the
// others. The refusals all return before append(), so a refused message leaves nothing in the
// history. sendAs() goes through here too, so messages the server sends for a user meet the same
// checks.
Json Relay::send(const QString& me, const Json& frame) {
    const Json message = frame.value("message", Json());
    // The non-empty clientMsgID is what the resend lookup below relies on: it reads the member as
    // a string without checking again.
    if (!message.is_object() || relay_json::text(message, "clientMsgID").isEmpty())
        return reply(kMalformed, "\"message\" must be a message with a clientMsgID");
    // A sendID that is missing or not a text reads as empty and is refused like someone else's.
    if (relay_json::text(message, "sendID") != me) return reply(kWrongUser, "sendID is not the token's user");
    // Clients send user messages only; notifications and tips (1000 and up)
    // are written by the server alone.
    const Json type = message.value("contentType", Json());
    // The integer test comes first because get() would throw on a text. 101 passes; 1000, 0 and
    // the text "101" are refused.
    if (!type.is_number_integer() || type.get<qint64>() < 1 || type.get<qint64>() >= 1000)
        return reply(kMalformed, "contentType must be a user message type below 1000");
    if (auto tooLarge = relay_frame::sizeRefusal(message)) return reply(kMalformed, *tooLarge);
    // A resend of a message already relayed: the same answer, nothing stored twice.
    if (auto known = history_.find(message["clientMsgID"].get<std::string>())) {
        // Without this check, reusing another user's clientMsgID would return the seq and ids of a
        // message that is not the caller's.
        if (relay_json::text(known->second, "sendID") != me)
            return reply(kWrongUser, "clientMsgID belongs to another user's message");
        // This comes before the block and membership checks, so a client that lost the first
        // answer still gets it after being blocked or leaving the group.
        return sent(known->second);
    }
    // A missing sessionType reads as 0 and ends in the last refusal below.
    const int sessionType = message.value("sessionType", 0);
    QString conversationID;
    QSet<QString> recipients;
    if (sessionType == 1) {
        const QString to = relay_json::text(message, "recvID");
        if (to.isEmpty() || !accounts_.byUserID(to)) return reply(kNotFound, "no such user");
        // The order of the arguments matters: this asks whether the recipient blocks the sender,
        // as typing() does with its blocks() call.
        if (friends_.blocks(to, me)) return reply(kBlacklisted, "the user does not take messages from you");
        // Read in place: a conditional with a temporary on one side would copy all the data.
        static const Json kNoData = Json::object();
        const Json& data = ctx_.data ? *ctx_.data : kNoData;
        if (auto refused = privacy_prefs::directRefusal(data, me, to, friends_.friends(me, to), type.get<qint64>()))
            return reply(kBlacklisted, refused->toStdString());
        conversationID = ImService::singleID(me, to);
        // operator[] creates the conversation on the first message between the two; on later ones
        // it sets the same two members again.
        im_.conversations[conversationID].members = {me, to};
        recipients = {to};
    } else if (sessionType == 3) {
        const QString groupID = relay_json::text(message, "groupID");
        conversationID = ImService::groupID(groupID);
        // Asked before the membership test, so the group's own reason for refusing is the one the
        // sender sees.
        if (auto refused = groups_.sendRefusal(me, groupID)) return *refused;
        // value() gives a copy, and an empty set for an unknown group, which then fails the
        // membership test below instead of creating a conversation.
        recipients = im_.conversations.value(conversationID).members;
        if (!recipients.contains(me)) return reply(kNotMember, "not a member of the group");
    } else {
        return reply(kMalformed, "sessionType must be 1 (one user) or 3 (a group)");
    }
    // What others' cores file it under comes from the server, never as sent.
    Json record = message;
    record["sessionType"] = sessionType;
    // One of recvID and groupID ends up empty, whatever the client sent: a group message has no
    // recvID and a one-to-one message has no groupID.
    record["recvID"] = sessionType == 1 ? relay_json::text(message, "recvID").toStdString() : std::string();
    record["groupID"] = sessionType == 3 ? relay_json::text(message, "groupID").toStdString() : std::string();
    // The client's time is kept if it is an integer; otherwise the server's clock fills it in.
    record["createTime"] = message.value("createTime", Json()).is_number_integer()
                               ? message["createTime"]
                               : Json(QDateTime::currentMSecsSinceEpoch());
    const auto* account = accounts_.byUserID(me);
    record["senderNickname"] = account ? account->nickname.toStdString() : me.toStdString();
    record["isRead"] = false;  // the readers' state is the server's (pulls), never the sender's say
    // The record is moved away here, so everything after this reads the stored copy, which carries
    // the seq.
    const Json stored = history_.append(conversationID, std::move(record));
    ImService::Conversation& c = im_.conversations[conversationID];
    // If append() gave seq 8, both maxSeq and the sender's read mark become 8. The mark also
    // passes earlier messages the sender had not yet read.
    c.maxSeq = stored["seq"].get<qint64>();
    c.hasReadSeq[me] = c.maxSeq;  // the sender has read what they sent
    im_.touch(conversationID);
    const Json push = {{"type", "msg"}, {"message", stored}};
    // A group's recipients include the sender, who is skipped because the reply already tells
    // them. sendAs() adds the push to the sender where no client is waiting for that reply.
    for (const QString& user : recipients)
        if (user != me) pushTo(user, push);
    // The hook is optional and runs once per stored message, as a resend has returned further up.
    if (onSent) onSent(stored);
    return sent(stored);
}

// Sends for a user from the server's side. send() leaves the sender out of its pushes, so the
// user's own devices would not learn of the message; this looks up the stored record by its
// clientMsgID and pushes it to them as well.
Json Relay::sendAs(const QString& userID, const Json& message) {
    Json answer = send(userID, Json{{"message", message}});
    // On a refusal nothing new was stored, so there is nothing to show the user's devices.
    if (answer.value("errCode", 0) != 0) return answer;
    if (auto known = history_.find(relay_json::text(message, "clientMsgID").toStdString()))
        pushTo(userID, Json{{"type", "msg"}, {"message", known->second}});
    return answer;
}

// Marks the whole conversation as read up to maxSeq; the frame cannot name a lower seq. The other
// members then learn which of the messages were read.
Json Relay::read(const QString& me, const Json& frame) {
    const QString id = relay_json::text(frame, "conversationID");
    auto it = im_.conversations.find(id);
    // An unknown conversation and one the caller is not in give the same answer.
    if (it == im_.conversations.end() || !it->members.contains(me))
        return reply(kNotMember, "not a member of " + id.toStdString());
    // With a read mark of 5 and a maxSeq of 8, three seqs are new. With both at 8 the list stays
    // empty, and no time is noted and nothing is pushed.
    const qint64 from = it->hasReadSeq.value(me), to = it->maxSeq;
    const Json read = to > from ? history_.sentByOthers(id, from, to, me, kReadPushIDs) : Json::array();
    // max() keeps the mark from moving backwards.
    it->hasReadSeq[me] = std::max(from, to);
    if (to > from) im_.touch(id);
    // Read times are noted only when the data already has "readTimes"; this code does not create
    // it.
    if (to > from && data_ && data_->contains("readTimes")) {
        read_times::note((*data_)["readTimes"], id, me, to, QDateTime::currentMSecsSinceEpoch());
        store_.touch("readTimes", id.toStdString());
    }
    // If the new seqs hold nothing from others, the mark has still moved but nobody is told.
    if (!read.empty()) {
        const Json push = {{"type", "read"},
                           {"conversationID", id.toStdString()},
                           {"userID", me.toStdString()},
                           {"msgIDList", read},
                           {"hasReadSeq", to},
                           {"readTime", QDateTime::currentMSecsSinceEpoch()},
                           {"sessionType", id.startsWith(QLatin1String("sg_")) ? 3 : 1}};
        for (const QString& user : it->members)
            if (user != me) pushTo(user, push);
    }
    return reply(0, "", {{"hasReadSeq", it->hasReadSeq[me]}});
}

// Turns a stored message into a revoked one in place. It keeps its seq, so a device that pulls it
// later gets the revoked form where the message was.
Json Relay::revoke(const QString& me, const Json& frame) {
    const auto known = history_.find(relay_json::text(frame, "clientMsgID").toStdString());
    // The conversation must match as well as the id, so a client naming the wrong conversation
    // gets the same answer as for an unknown message.
    if (!known || known->first != relay_json::text(frame, "conversationID"))
        return reply(kNotFound, "no such message in the conversation");
    Json m = known->second;
    // 2101 is the type set further down, so a second revoke stops here and does not replace the
    // first one's name and time.
    if (m.value("contentType", 0) == 2101) return reply(kNotFound, "the message is already revoked");
    const QString convID = known->first;
    // Asked of the sender too: someone who has left the group can no longer revoke what they wrote
    // there.
    if (!im_.conversations.value(convID).members.contains(me))
        return reply(kNotMember, "not a member of the conversation");
    // Others' messages go only with the group's deleteMessages right.
    const Json* g = convID.startsWith(QLatin1String("sg_")) ? groups_.find(convID.mid(3)) : nullptr;
    // In a one-to-one chat g is null, so nobody is a manager there. In a group, "sg_42" is looked
    // up as "42". A manager skips both the sender test and the time window.
    const bool manager = g && RelayGroups::holds(*g, me, "deleteMessages");
    if (!manager) {
        if (relay_json::text(m, "sendID") != me)
            return reply(kNoRight, "only the sender or a group admin allowed to delete messages can revoke");
        // A record without a sendTime counts from 0, which makes it decades old.
        const qint64 age = QDateTime::currentMSecsSinceEpoch() - m.value("sendTime", qint64(0));
        if (age > revokeWindowMs()) return reply(kNoRight, "the revoke window has passed");
    }
    // Starts as the name stored with the message, which is right when the sender revokes. Another
    // revoker's current nickname replaces it if their account is found.
    std::string revokerName = m.value("senderNickname", std::string());
    if (relay_json::text(m, "sendID") != me)
        if (const auto* a = accounts_.byUserID(me)) revokerName = a->nickname.toStdString();
    const Json revoked = {{"revokerID", me.toStdString()},
                          {"revokerRole", manager ? 60 : 0},
                          {"clientMsgID", m["clientMsgID"]},
                          {"revokerNickname", revokerName},
                          {"revokeTime", QDateTime::currentMSecsSinceEpoch()},
                          {"sourceMessageSendTime", m.value("sendTime", qint64(0))},
                          {"sourceMessageSendID", m.value("sendID", std::string())},
                          {"sessionType", m.value("sessionType", 1)},
                          {"seq", m.value("seq", qint64(0))},
                          {"ex", ""}};
    m["contentType"] = 2101;
    // "detail" holds JSON as text, so a reader must parse it a second time. The push below carries
    // the same data as a plain object.
    m["notificationElem"] = {{"detail", revoked.dump()}};
    history_.update(known->first, m.value("seq", qint64(0)), m);
    const Json push = {{"type", "revoke"}, {"conversationID", known->first.toStdString()},
                       {"revoked", revoked}};
    for (const QString& user : im_.conversations.value(known->first).members)
        if (user != me) pushTo(user, push);
    return reply(0, "");
}

// Gives the caller what their device lacks, conversation by conversation, until the count or byte
// limit is reached. "more" tells the client to pull again with the seqs it has by then.
Json Relay::pull(const QString& me, const Json& frame) {
    const Json seqs = frame.value("seqs", Json::object());
    if (!seqs.is_object()) return reply(kMalformed, "\"seqs\" must be an object");
    Json messages = Json::array();
    qsizetype bytes = 0;
    bool more = false;
    // What the caller deleted on the server stays out of their pulls.
    QSet<QString> hidden;
    // A missing "hidden" is null here, not an object, and leaves the set empty. hideFor() writes
    // these lists under the user's id.
    if (data_ && (*data_)["hidden"].is_object())
        for (const QString& id : relayIDs((*data_)["hidden"], me.toStdString().c_str()))
            hidden.insert(id);
    QStringList mine;
    for (auto it = im_.conversations.constBegin(); it != im_.conversations.constEnd(); ++it)
        if (it->members.contains(me)) mine << it.key();
    // Sorting makes the order the same from pull to pull, whatever order the container gives.
    mine.sort();
    for (const QString& id : mine) {
        const auto known = seqs.find(id.toStdString());
        // A device that names no seq for a conversation starts at the caller's clearedSeq, or at 0
        // if they never cleared it.
        const qint64 asked = known != seqs.end() && known->is_number_integer()
                                 ? known->get<qint64>()
                                 : im_.conversations.value(id).clearedSeq.value(me);
        // The higher of the two wins: asked 10 with hidden through 25 starts after 25.
        const qint64 after = std::max(asked, hiddenThrough(id, me));
        const qsizetype room = kPullLimit - static_cast<qsizetype>(messages.size());
        // Asks for one more than fits, to learn whether anything is left. With room for 10 it asks
        // for 11; if 11 come, "more" is set and the last is dropped. With no room left it still
        // asks for one.
        Json page = history_.after(id, after, room + 1);
        if (static_cast<qsizetype>(page.size()) > room) {
            more = true;
            page.erase(page.begin() + room, page.end());
        }
        // The id came from this same map a moment ago, so the iterator is valid without a test.
        const ImService::Conversation& conv = *im_.conversations.constFind(id);
        for (Json& m : page) {
            if (hidden.contains(relay_json::text(m, "clientMsgID"))) continue;
            // A page ends before it grows past its bytes; the caller pulls on
            // from the seqs it got.
            const qsizetype size = qsizetype(m.dump().size());
            // The first message goes in whatever its size. Otherwise one larger than kPullBytes
            // would end each pull empty and the client could not get past it.
            if (!messages.empty() && bytes + size > kPullBytes) {
                more = true;
                break;
            }
            bytes += size;
            // Replaces the false that send() stored, as the answer depends on who is pulling.
            m["isRead"] = readFor(conv, me, id, m);
            messages.push_back(std::move(m));
        }
        // Later conversations wait for the next pull.
        if (more) break;
    }
    return reply(0, "", {{"messages", messages}, {"more", more}});
}

// Changes a group's members. The owner may add and remove; another member may only leave.
Json Relay::group(const QString& me, const Json& frame) {
    const QString groupID = relay_json::text(frame, "groupID");
    Json* g = groupRecord(groupID);
    if (!g) return reply(kNotFound, "no such group");
    ImService::Conversation& c = im_.conversations[ImService::groupID(groupID)];
    const QStringList add = ids(frame, "add"), remove = ids(frame, "remove");
    const bool owner = relay_json::text(*g, "owner") == me;
    if (!c.members.contains(me)) return reply(kNotMember, "not a member of the group");
    // Leaving means removing exactly oneself and adding nobody, so a member who sends themselves
    // plus another user is refused.
    const bool leaving = add.isEmpty() && remove == QStringList{me};
    if (!owner && !leaving) return reply(kNotMember, "only the owner adds or removes others");
    // The added users are checked before anything changes, so one unknown id leaves the group as
    // it was.
    for (const QString& u : add)
        if (!accounts_.byUserID(u)) return reply(kNotFound, "no such user " + u.toStdString());
    // Copied before the change so that those removed still hear of it.
    const QSet<QString> before = c.members;
    for (const QString& u : add) c.members.insert(u);
    // Removal comes second, so a user named in both lists ends up outside.
    for (const QString& u : remove) c.members.remove(u);
    Json members = Json::array();
    QStringList sorted(c.members.begin(), c.members.end());
    // The set has no fixed order; sorting keeps the stored and pushed member list stable.
    sorted.sort();
    for (const QString& u : sorted) members.push_back(u.toStdString());
    (*g)["members"] = members;
    Json added = Json::array(), removed = Json::array();
    for (const QString& u : add) added.push_back(u.toStdString());
    for (const QString& u : remove) removed.push_back(u.toStdString());
    const Json push = {{"type", "group"}, {"groupID", groupID.toStdString()},
                       {"memberIDs", members}, {"added", added}, {"removed", removed}};
    for (const QString& u : before) pushTo(u, push);
    // Those in the group before were told above, so only newcomers are left.
    for (const QString& u : add)
        if (!before.contains(u)) pushTo(u, push);
    return reply(0, "", {{"memberIDs", members}});
}

}  // namespace fenk::backend
