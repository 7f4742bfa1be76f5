/*
 * Decides who may enter a group and by which way, working on records inside a shared JSON document
 * that the caller owns. Group records are only read here; writes go to the "groupJoin" branch,
 * which section() creates on demand. A link is made by createLink, checked by lookUp and counted
 * by useLink, which relies on the caller having looked the token up first. An invitation goes in
 * through addInvite, is listed by invitesOf and leaves through takeInvite. Rights are worked out
 * again from the current group record at lookup, so a role change affects links already handed
 * out.
 */
#include "backend/groups/group_join_book.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QUuid>

namespace fenk::backend {

namespace {

constexpr int kJoinDismissed = 2;
constexpr int kJoinAllVerify = 1;  // needVerification: every join needs approval
constexpr int kJoinDirect = 2;     // needVerification: anyone joins at once

std::string joinStd(const QString& t) {
    return t.toStdString();
}

// A missing key, a value of another type or a record that is no object reads as empty text, so
// damaged data does not throw here.
QString joinText(const Json& o, const char* key) {
    const auto it = o.find(key);
    return it != o.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Absent and non-integer values read as 0, which the link fields treat as "no limit" and
// needVerification as neither of the two named rules.
qint64 joinNumber(const Json& o, const char* key) {
    const auto it = o.find(key);
    return it != o.end() && it->is_number_integer() ? it->get<qint64>() : 0;
}

bool joinListHas(const Json& o, const char* key, const QString& id) {
    const auto it = o.find(key);
    if (it == o.end() || !it->is_array()) return false;
    const std::string want = joinStd(id);
    for (const Json& v : *it)
        if (v.is_string() && v.get<std::string>() == want) return true;
    return false;
}

// Draws from the system generator because knowing the token is what opens the link. The alphabet
// has exactly 64 characters, matching bounded(64), and all of them pass isToken; changing one
// means changing the others.
QString newJoinToken() {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
    QString out;
    for (int i = 0; i < GroupJoinBook::kTokenLength; ++i)
        out += QLatin1Char(kAlphabet[QRandomGenerator::system()->bounded(64)]);
    return out;
}

// The moment of expiry already counts as expired. With maxUses 3 the link works at uses 0, 1 and 2
// and is dead at 3; a limit of 0 switches that check off.
bool linkLive(const Json& l, qint64 now) {
    const qint64 expires = joinNumber(l, "expiresAt"), max = joinNumber(l, "maxUses");
    if (expires > 0 && now >= expires) return false;
    return max <= 0 || joinNumber(l, "uses") < max;
}

}  // namespace

bool GroupJoinBook::isToken(const QString& token) {
    if (token.size() < 8 || token.size() > 128) return false;
    // The check for codes below 128 is needed because isLetterOrNumber also accepts letters and
    // digits of other scripts.
    for (const QChar c : token)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != '_' && c != '-') return false;
    return true;
}

// Returns a reference into the shared data, creating what is absent. A value of the wrong type is
// replaced by an empty container, so its old content is lost; the const readers walk the data
// themselves and leave it untouched.
Json& GroupJoinBook::section(const char* key, bool array) {
    Json& root = data_["groupJoin"];
    if (!root.is_object()) root = Json::object();
    Json& s = root[key];
    if (array ? !s.is_array() : !s.is_object()) s = array ? Json::array() : Json::object();
    return s;
}

// The pointer leads into the shared "groups" array and must not be kept across a change to that
// array. The first record with the id decides: if it is dismissed, the search ends with null.
const Json* GroupJoinBook::group(const QString& groupID) const {
    if (groupID.isEmpty()) return nullptr;
    const auto groups = data_.find("groups");
    if (groups == data_.end() || !groups->is_array()) return nullptr;
    for (const Json& g : *groups)
        if (g.is_object() && joinText(g, "groupID") == groupID)
            return joinNumber(g, "status") == kJoinDismissed ? nullptr : &g;
    return nullptr;
}

// Membership comes first: an owner or admin id that is missing from "members" gets 0, whatever the
// other fields say.
int GroupJoinBook::roleOf(const Json& g, const QString& userID) {
    if (userID.isEmpty() || !joinListHas(g, "members", userID)) return 0;
    if (joinText(g, "owner") == userID) return 100;
    return joinListHas(g, "admins", userID) ? 60 : 20;
}

// Under rule 1 a role of 20 is refused while 60 and 100 pass; under other rules each member may
// invite.
bool GroupJoinBook::mayInvite(const Json& g, const QString& userID) {
    const int role = roleOf(g, userID);
    if (!role) return false;
    return joinNumber(g, "needVerification") != kJoinAllVerify || role >= 60;
}

bool GroupJoinBook::mayShareLink(const Json& g, const QString& userID) {
    const int role = roleOf(g, userID);
    if (role >= 100) return true;
    if (role < 60) return false;
    // An admin holds what its record grants; without a record, all but addAdmins.
    const auto records = g.find("adminRecords");
    if (records == g.end() || !records->is_object()) return true;
    const auto record = records->find(joinStd(userID));
    if (record == records->end() || !record->is_object()) return true;
    const auto rights = record->find("rights");
    // Once a record exists, the right must be spelled out as boolean true; a record with no
    // "rights" object or no "inviteUsers" entry refuses.
    return rights != record->end() && rights->is_object() && rights->value("inviteUsers", Json()) == true;
}

// The two ways differ when the rule is neither 1 nor 2: with 0, a link lets the user in at once,
// while the directory asks for approval.
bool GroupJoinBook::needsApproval(const Json& g, bool byLink) {
    const qint64 rule = joinNumber(g, "needVerification");
    return byLink ? rule == kJoinAllVerify : rule != kJoinDirect;
}

const Json* GroupJoinBook::link(const QString& token) const {
    if (!isToken(token)) return nullptr;
    const auto root = data_.find("groupJoin");
    if (root == data_.end() || !root->is_object()) return nullptr;
    const auto links = root->find("links");
    if (links == root->end() || !links->is_object()) return nullptr;
    const auto it = links->find(joinStd(token));
    return it != links->end() && it->is_object() ? &*it : nullptr;
}

GroupJoinBook::Outcome GroupJoinBook::createLink(const QString& me, const QString& groupID, const Json& body,
                                                 const QString& origin) {
    const Json* g = group(groupID);
    // A stranger gets the same answer as for an unknown group, so the reply does not reveal that
    // the group exists.
    if (!g || !roleOf(*g, me)) return {404, {{"error", "no such group"}}};
    if (!mayShareLink(*g, me)) return {403, {{"error", "invite links need the inviteUsers right"}}};
    const auto hours = body.find("expiresInHours"), uses = body.find("maxUses");
    // Both limits fall back to 0 when absent or not an integer, giving a link without expiry or
    // without a use limit.
    const qint64 h = hours != body.end() && hours->is_number_integer() ? hours->get<qint64>() : 0;
    const qint64 max = uses != body.end() && uses->is_number_integer() ? uses->get<qint64>() : 0;
    if (h < 0 || h > kMaxHours) return {400, {{"error", "expiresInHours is out of range"}}};
    if (max < 0 || max > kMaxUses) return {400, {{"error", "maxUses is out of range"}}};
    Json& links = section("links", false);
    const qint64 now = now_();
    // Dead links of the group make room for new ones.
    int live = 0;
    // One pass drops the group's dead links and counts the live ones; links of other groups are
    // left alone. The iterator must be taken from erase, since the erased one is no longer valid.
    for (auto it = links.begin(); it != links.end();) {
        if (joinText(*it, "groupID") == groupID && !linkLive(*it, now)) {
            it = links.erase(it);
            continue;
        }
        if (joinText(*it, "groupID") == groupID) ++live;
        ++it;
    }
    if (live >= kMaxLinksPerGroup) return {429, {{"error", "too many invite links for this group"}}};
    QString token = newJoinToken();
    while (links.contains(joinStd(token))) token = newJoinToken();
    // Hours become milliseconds on the book's clock: 24 hours add 86,400,000. The 64-bit type
    // matters, as the longest span of 8760 hours is 31,536,000,000 ms.
    const qint64 expiresAt = h > 0 ? now + h * 3'600'000 : 0;
    links[joinStd(token)] = {{"groupID", joinStd(groupID)}, {"by", joinStd(me)}, {"expiresAt", expiresAt},
                             {"maxUses", max},           {"uses", 0},          {"createdAt", now}};
    return {200,
            {{"token", joinStd(token)},
             {"url", joinStd(origin + QStringLiteral("/join/") + token)},
             {"expiresAt", expiresAt},
             {"maxUses", max}}};
}

GroupJoinBook::Outcome GroupJoinBook::lookUp(const QString& token) {
    const Json* l = link(token);
    // Unknown, expired and used-up links all read the same: nothing to learn from a guess.
    if (!l || !linkLive(*l, now_())) return {404, {{"error", "this invite link is invalid or has expired"}}};
    const Json* g = group(joinText(*l, "groupID"));
    // A link lives only while its maker may still share links.
    if (!g || !mayShareLink(*g, joinText(*l, "by"))) return {404, {{"error", "this invite link is invalid or has expired"}}};
    const auto members = g->find("members");
    return {200,
            {{"groupID", g->value("groupID", std::string())},
             {"groupName", g->value("name", std::string())},
             {"faceURL", g->value("faceURL", std::string())},
             {"memberCount", members != g->end() && members->is_array() ? members->size() : 0},
             {"needApply", needsApproval(*g, true)}}};
}

// Adds one without testing the limit again; an unknown token is ignored. Callers count after the
// relay has accepted the join, so a refused attempt costs nothing.
void GroupJoinBook::useLink(const QString& token) {
    Json& links = section("links", false);
    const auto it = links.find(joinStd(token));
    if (it != links.end() && it->is_object()) (*it)["uses"] = joinNumber(*it, "uses") + 1;
}

// The pair of group and invitee identifies an open invitation. A second inviter gets false and the
// first stays on record, which matters because acceptance later checks that inviter's right.
bool GroupJoinBook::addInvite(const QString& groupID, const QString& inviter, const QString& invitee) {
    Json& invites = section("invites", true);
    for (const Json& i : invites)
        if (joinText(i, "groupID") == groupID && joinText(i, "invitee") == invitee) return false;
    invites.push_back({{"id", joinStd(QUuid::createUuid().toString(QUuid::Id128))},
                       {"groupID", joinStd(groupID)},
                       {"inviter", joinStd(inviter)},
                       {"invitee", joinStd(invitee)},
                       {"createdAt", now_()}});
    return true;
}

GroupJoinBook::Outcome GroupJoinBook::invitesOf(const QString& me) const {
    Json out = Json::array();
    const auto root = data_.find("groupJoin");
    if (root != data_.end() && root->is_object()) {
        const auto invites = root->find("invites");
        if (invites != root->end() && invites->is_array())
            for (const Json& i : *invites) {
                if (joinText(i, "invitee") != me) continue;
                const Json* g = group(joinText(i, "groupID"));
                if (!g) continue;  // a dismissed group's invitations lead nowhere
                // Names are read from the group at listing time, so a renamed group shows its
                // current name. The stored milliseconds go out as UTC text: 0 would read
                // 1970-01-01T00:00:00.000Z.
                out.push_back({{"id", i.value("id", std::string())},
                               {"groupID", i.value("groupID", std::string())},
                               {"groupName", g->value("name", std::string())},
                               {"inviter", i.value("inviter", std::string())},
                               {"createdAt", joinStd(QDateTime::fromMSecsSinceEpoch(joinNumber(i, "createdAt"), Qt::UTC)
                                                         .toString(Qt::ISODateWithMs))}});
            }
    }
    return {200, {{"invites", out}}};
}

// Both the id and the invitee must match, so knowing another user's invitation id yields null and
// removes nothing.
Json GroupJoinBook::takeInvite(const QString& me, const QString& id) {
    Json& invites = section("invites", true);
    for (auto it = invites.begin(); it != invites.end(); ++it)
        if (joinText(*it, "id") == id && joinText(*it, "invitee") == me) {
            // Copied before the erase, which destroys the element the iterator points to.
            Json taken = *it;
            invites.erase(it);
            return taken;
        }
    return nullptr;
}

}  // namespace fenk::backend
