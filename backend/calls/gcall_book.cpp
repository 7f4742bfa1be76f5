/*
 * Keeps the running group calls in memory and decides who may start, join, change or leave them.
 * Entry goes through mayEnter() and admit(), while later steps go through participant(), which
 * asks again about group membership and device. Changes to a call are pushed to the whole group by
 * announce(), and the removal of the last participant leads to end(), which forgets the call,
 * tells the members and writes the record. sweep() takes out people whose pings stopped or who
 * left the group. Removing someone can erase the call, so references and iterators into the call
 * table must be looked up again afterwards.
 */
#include "backend/calls/gcall_book.h"

#include "util/json_safe.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <openssl/rand.h>

namespace fenk::backend {
namespace {

std::string gcText(const QString& q) {
    return q.toStdString();
}

// 128 random bits: a call id cannot be guessed by those outside the group.
QString newGcallID() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(QRandomGenerator::system()->generate());
    // Sixteen bytes give 32 hex digits, so an id is 33 characters long with its leading g.
    return QStringLiteral("g") + QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex());
}

CallRefusal gcRefuse(int status, const char* code, const char* error) {
    return CallRefusal{status, code, error, {}};
}

// The admin step of the roleOf scale: an owner at 100 passes a comparison with it, a plain member
// at 20 does not.
constexpr int kRoleAdmin = 60;

}  // namespace

// The pointer leads into the members vector, so it must not be kept across an admit or a removal.
// Null means the user is not in the call.
GcallMember* GroupCall::member(const QString& uid) {
    for (GcallMember& m : members)
        if (m.uid == uid) return &m;
    return nullptr;
}

const GcallMember* GroupCall::member(const QString& uid) const {
    for (const GcallMember& m : members)
        if (m.uid == uid) return &m;
    return nullptr;
}

GcallBook::GcallBook(Env env, QObject* parent) : QObject(parent), env_(std::move(env)) {}

// A clock set through now replaces the system time for rate limits, pings and call lengths alike.
qint64 GcallBook::nowMs() const {
    return now ? now() : QDateTime::currentMSecsSinceEpoch();
}

// start() joins a running call instead of making a second one, so the first match is the group's
// only call. The pointer holds only while the call table is unchanged.
const GroupCall* GcallBook::callOfGroup(const QString& groupID) const {
    for (const GroupCall& c : calls_)
        if (c.groupID == groupID) return &c;
    return nullptr;
}

// mayEnter() refuses anyone who is in a different call, which is why one match is enough here.
const GroupCall* GcallBook::callOfUser(const QString& user) const {
    for (const GroupCall& c : calls_)
        if (c.member(user)) return &c;
    return nullptr;
}

// The public picture of a call. Device, ping time and the live flag stay out of it; a user learns
// their own device through mine().
Json GcallBook::view(const GroupCall& c) const {
    Json people = Json::array();
    for (const GcallMember& m : c.members) {
        Json kinds = Json::array();
        for (const QString& k : m.kinds) kinds.push_back(gcText(k));
        people.push_back(Json{{"uid", gcText(m.uid)}, {"mic", m.mic}, {"cam", m.cam}, {"screen", m.screen},
                              {"kinds", kinds}, {"joinedAt", m.joinedAt}});
    }
    return Json{{"callID", gcText(c.callID)}, {"groupID", gcText(c.groupID)}, {"media", gcText(c.media)},
                {"starter", gcText(c.starter)}, {"createdAt", c.createdMs}, {"max", c.max},
                {"participants", people}, {"count", int(c.members.size())}};
}

Json GcallBook::event(const char* kind, const GroupCall& c, const QString& from) const {
    return Json{{"kind", kind}, {"callID", gcText(c.callID)}, {"groupID", gcText(c.groupID)},
                {"from", gcText(from)}, {"media", gcText(c.media)}};
}

// Empty means the call is running. An ended id answers 410 until newer ends push it out of the
// kept list, after which it answers 404 like an id that never existed. Callers use this before
// indexing calls_ with an id, because operator[] would insert an empty call for an unknown one.
std::optional<CallRefusal> GcallBook::gone(const QString& callID) const {
    if (calls_.contains(callID)) return std::nullopt;
    if (ended_.contains(callID)) return CallRefusal{410, "ended", "the call has ended", {}};
    return gcRefuse(404, "", "no such call");
}

// The checks shared by start and join: switched on, a member of a group that
// is no channel, and in no other call on any device.
std::optional<CallRefusal> GcallBook::mayEnter(const QString& me, const QString& device, const QString& groupID,
                                               const QString& callID) const {
    if (env_.enabled && !env_.enabled()) return gcRefuse(403, "disabled", "group calls are switched off");
    // The three outcomes are kept apart: below zero there is no such group, zero is an outsider,
    // above zero is a member.
    const int role = env_.roleOf(groupID, me);
    if (role < 0) return gcRefuse(404, "", "no such group");
    if (role == 0) return gcRefuse(403, "not_member", "you are not a member of this group");
    if (env_.isChannel(groupID)) return gcRefuse(403, "channel", "a channel holds no group calls");
    // Being in this same call on the same device is let through, which is what makes a rejoin
    // possible. When a start finds no running call, callID is empty, so a call the user is already
    // in counts as another one.
    if (const GroupCall* mineNow = callOfUser(me)) {
        const GcallMember* m = mineNow->member(me);
        if (mineNow->callID == callID && m->device != device)
            return gcRefuse(409, "other_device", "you are in this call on another device");
        if (mineNow->callID != callID) return gcRefuse(409, "self_busy", "you are in another call");
    }
    if (env_.inCall && env_.inCall(me)) return gcRefuse(409, "self_busy", "you are in another call");
    return std::nullopt;
}

// Counts the cameras of the others only, since the question is whether this user may still switch
// one on. With a limit of 4, three other cameras give camAllowed true and four give false.
Json GcallBook::enterReply(const GroupCall& c, const QString& me) const {
    int cams = 0;
    for (const GcallMember& m : c.members)
        if (m.cam && m.uid != me) ++cams;
    // Loopback needs no relay servers; the list stays the form clients expect.
    return Json{{"call", view(c)}, {"iceServers", Json::array()}, {"iceTTL", kIceTtlSeconds},
                {"camAllowed", cams < env_.maxVideo()}};
}

// Puts the user in with microphone on and everything else off. The ping time starts at the moment
// of entry, so a newcomer has the full lapse time before sweep() can drop them.
void GcallBook::admit(GroupCall& c, const QString& me, const QString& device) {
    const qint64 t = nowMs();
    if (GcallMember* m = c.member(me)) {
        // A rejoin after a lost connection: a new stay, published anew.
        *m = GcallMember{me, device, true, false, false, false, {}, t, t};
    } else {
        c.members.push_back(GcallMember{me, device, true, false, false, false, {}, t, t});
    }
    // A set that is not reduced when people leave: the final record counts each person once,
    // however often they rejoined.
    c.tookPart.insert(me);
}

// Every member hears the new state: participants follow it, the others' chat
// banners reload.
void GcallBook::announce(const GroupCall& c) {
    // Goes through the members of the group, not of the call, so each change costs one notice per
    // group member. This is why state() limits how often a participant may make one.
    for (const QString& u : env_.members(c.groupID)) {
        Json e = event("update", c, QString());
        e["for"] = gcText(u);
        e["call"] = view(c);
        e["count"] = int(c.members.size());
        env_.notify(u, e);
    }
}

CallBook::Result GcallBook::start(const QString& me, const QString& device, const QString& groupID,
                                  const QString& media) {
    if (media != QLatin1String("voice") && media != QLatin1String("video"))
        return gcRefuse(400, "", "media must be voice or video");
    // A start in a group whose call the user holds on another device says so.
    const GroupCall* runningNow = callOfGroup(groupID);
    // Runs before the rate limit, so a start refused here uses up none of the user's allowance.
    if (auto refusal = mayEnter(me, device, groupID, runningNow ? runningNow->callID : QString())) return *refusal;
    const int role = env_.roleOf(groupID, me);
    if (env_.adminOnly(groupID) && role < kRoleAdmin)
        return gcRefuse(403, "admin_only", "only the owner and admins may start a group call");
    const qint64 t = nowMs();
    QList<qint64>& recent = starts_[me];
    // Sliding window: a start made at 0 ms still counts at 59,999 ms and drops out at 60,000 ms.
    // With five left in the window the sixth is refused and not added itself. A start that ends up
    // joining a running call has already been counted.
    recent.removeIf([t](qint64 at) { return t - at >= 60'000; });
    if (recent.size() >= kStartsPerMinute) return gcRefuse(429, "rate", "too many calls, try again later");
    recent.append(t);
    // One call per group: a second start joins the running one.
    if (const GroupCall* running = callOfGroup(groupID)) return join(me, device, running->callID, false);
    GroupCall c;
    c.callID = newGcallID();
    c.groupID = groupID;
    c.media = media;
    c.starter = me;
    c.createdMs = t;
    // Fixed for the life of the call; a later change of the limit applies to calls started after
    // it.
    c.max = env_.maxPeople();
    // The starter is admitted before the insert because the table stores a copy; admitting into
    // the local afterwards would leave the stored call empty.
    admit(c, me, device);
    calls_.insert(c.callID, c);
    // The sweep timer stops itself once the book is empty, so each new call has to wake it.
    if (onCallBegun) onCallBegun();
    const GroupCall& stored = calls_[c.callID];
    // The ring goes to everyone in the group but the starter, and the update that follows goes to
    // the starter as well.
    for (const QString& u : env_.members(groupID)) {
        if (u == me) continue;
        Json ring = event("ring", stored, me);
        ring["for"] = gcText(u);
        ring["ringSeconds"] = kRingSeconds;
        env_.notify(u, ring);
    }
    announce(stored);
    return enterReply(stored, me);
}

CallBook::Result GcallBook::join(const QString& me, const QString& device, const QString& callID, bool rejoin) {
    if (auto refusal = gone(callID)) return *refusal;
    GroupCall& c = calls_[callID];
    if (auto refusal = mayEnter(me, device, c.groupID, callID)) return *refusal;
    const bool inside = c.member(me) != nullptr;
    // Someone already listed takes no new place, so they can rejoin a full call. With a maximum of
    // 8 and 8 people inside, a listed one passes and a ninth is refused with max 8 in the reply.
    if (!inside && int(c.members.size()) >= c.max) {
        CallRefusal full = gcRefuse(403, "full", "the call is full");
        full.extra = Json{{"max", c.max}};
        return full;
    }
    // A rejoin of someone no longer listed (removed after a lapse) enters as anyone does.
    (void)rejoin;
    admit(c, me, device);
    // Sent to the joining user alone, ahead of the update that the whole group receives.
    Json joined = event("joined", c, me);
    joined["for"] = gcText(me);
    env_.notify(me, joined);
    announce(c);
    return enterReply(c, me);
}

// The gate for steps made from inside a call; empty means go on. After it passes, the call exists
// and member(me) is not null, which step() and state() rely on. It does not count as a ping.
std::optional<CallRefusal> GcallBook::participant(const QString& me, const QString& device,
                                                  const QString& callID) const {
    if (auto refusal = gone(callID)) return refusal;
    const GroupCall& c = *calls_.find(callID);
    // Membership is asked on every step: one removed from the group is out of its call too.
    if (env_.roleOf(c.groupID, me) <= 0) return gcRefuse(403, "not_member", "you are not a member of this group");
    const GcallMember* m = c.member(me);
    if (!m) return gcRefuse(403, "not_member", "you are not in this call");
    if (m->device != device) return gcRefuse(409, "other_device", "you are in this call on another device");
    return std::nullopt;
}

CallBook::Result GcallBook::step(const QString& me, const QString& device, const QString& callID, const QString& op) {
    // Handled ahead of participant(), because someone who declines is usually not in the call. It
    // changes nothing in the call, so the user can still join later.
    if (op == QLatin1String("decline")) {
        if (auto refusal = gone(callID)) return *refusal;
        const GroupCall& c = calls_[callID];
        if (env_.roleOf(c.groupID, me) <= 0) return gcRefuse(403, "not_member", "you are not a member of this group");
        // The user's other devices stop ringing.
        Json declined = event("declined", c, me);
        declined["for"] = gcText(me);
        env_.notify(me, declined);
        return Json::object();
    }
    if (op != QLatin1String("leave") && op != QLatin1String("ping")) return gcRefuse(404, "", "no such step");
    if (auto refusal = participant(me, device, callID)) return *refusal;
    GroupCall& c = calls_[callID];
    if (op == QLatin1String("ping")) {
        // The time sweep() compares with the lapse limit.
        c.member(me)->pingMs = nowMs();
        return Json::object();
    }
    // This may end the call and erase it, so c must not be used afterwards.
    removeMember(c, me);
    return Json::object();
}

// Takes the person out first, so the update shows who is left. An emptied call goes to end() and
// is reported through onEnded; onLeft is kept for calls that go on.
void GcallBook::removeMember(GroupCall& c, const QString& uid) {
    std::erase_if(c.members, [&](const GcallMember& m) { return m.uid == uid; });
    if (c.members.empty()) {
        end(c.callID, uid);
        return;
    }
    if (onLeft) onLeft(c.callID, uid);
    announce(c);
}

// For someone the group no longer lists. They are told the call ended although it may continue for
// the others.
void GcallBook::cutOut(GroupCall& c, const QString& uid) {
    // No longer a member, so announce() does not reach them: their devices hear the end here.
    Json e = event("ended", c, uid);
    e["for"] = gcText(uid);
    env_.notify(uid, e);
    removeMember(c, uid);
}

void GcallBook::membersGone(const QString& groupID, const QSet<QString>& users) {
    const GroupCall* running = callOfGroup(groupID);
    if (!running) return;
    // Copied because cutOut() can remove the last participant and with them the call that running
    // points to.
    const QString callID = running->callID;
    // The role is below zero only when the group itself is gone, so asking about the starter tells
    // whether it was dismissed, even if the starter has merely left.
    if (env_.roleOf(groupID, running->starter) < 0) {
        // Dismissed: the call ends; a gone group takes no record.
        end(callID, running->starter, false);
        return;
    }
    // The call is looked up anew for each user, since the previous removal may have ended it. The
    // role is checked too, so a listed user who is still a member stays in.
    for (const QString& uid : users) {
        auto it = calls_.find(callID);
        if (it == calls_.end()) return;
        if (it->member(uid) && env_.roleOf(groupID, uid) <= 0) cutOut(*it, uid);
    }
}

CallBook::Result GcallBook::state(const QString& me, const QString& device, const QString& callID, const Json& body) {
    if (auto refusal = participant(me, device, callID)) return *refusal;
    const qint64 t = nowMs();
    // One window per participant and call, so toggling in one call does not use up the allowance
    // in another.
    QList<qint64>& recent = states_[callID + QLatin1Char('/') + me];
    recent.removeIf([t](qint64 at) { return t - at >= 10'000; });
    // With 20 changes in the last ten seconds the next is refused. A change turned down below for
    // a taken camera slot or screen has already been counted.
    if (recent.size() >= kStatesPer10s) return gcRefuse(429, "rate", "too many changes, slow down");
    recent.append(t);
    GroupCall& c = calls_[callID];
    GcallMember* m = c.member(me);
    // Only switching a camera on needs a free slot; repeating cam true while it is on passes even
    // when all slots are taken. This check and the screen check come before the first write, so a
    // refused body alters none of the flags, not even a valid mic change sent with it.
    if (jsafe::flag(body, "cam") && !m->cam) {
        int cams = 0;
        for (const GcallMember& o : c.members) cams += o.cam ? 1 : 0;
        if (cams >= env_.maxVideo()) {
            CallRefusal full = gcRefuse(409, "cam_full", "all camera slots are taken");
            full.extra = Json{{"maxVideo", env_.maxVideo()}};
            return full;
        }
    }
    // One screen per call: the current sharer may repeat the flag, anyone else waits until it is
    // cleared.
    if (jsafe::flag(body, "screen"))
        for (const GcallMember& o : c.members)
            if (o.screen && o.uid != me) return gcRefuse(409, "screen_busy", "someone else is sharing a screen");
    // A field left out keeps its state.
    m->mic = jsafe::flag(body, "mic", m->mic);
    m->cam = jsafe::flag(body, "cam", m->cam);
    m->screen = jsafe::flag(body, "screen", m->screen);
    m->live = jsafe::flag(body, "live", m->live);
    announce(c);
    return Json{{"call", view(c)}};
}

CallBook::Result GcallBook::ice(const QString& me, const QString& device, const QString& callID) {
    if (auto refusal = participant(me, device, callID)) return *refusal;
    return Json{{"iceServers", Json::array()}, {"iceTTL", kIceTtlSeconds}};
}

// The device is included so that a client can tell whether the call is held here or on another of
// the user's devices.
Json GcallBook::mine(const QString& me) const {
    const GroupCall* c = callOfUser(me);
    if (!c) return Json{{"call", nullptr}};
    return Json{{"call", view(*c)}, {"device", gcText(c->member(me)->device)}};
}

CallBook::Result GcallBook::group(const QString& me, const QString& groupID) const {
    const int role = env_.roleOf(groupID, me);
    if (role < 0) return gcRefuse(404, "", "no such group");
    if (role == 0) return gcRefuse(403, "not_member", "you are not a member of this group");
    const bool adminOnly = env_.adminOnly(groupID);
    const GroupCall* c = callOfGroup(groupID);
    const bool enabled = !env_.enabled || env_.enabled();
    // canStart covers the switch, the channel rule and the role: in an admin-only group role 20
    // gives false and role 60 gives true. It does not look at whether the user is busy in another
    // call; start() decides that.
    return Json{{"call", c ? view(*c) : Json(nullptr)},
                {"adminOnly", adminOnly},
                {"canStart", enabled && !env_.isChannel(groupID) && (!adminOnly || role >= kRoleAdmin)},
                {"maxPeople", env_.maxPeople()},
                {"maxVideo", env_.maxVideo()}};
}

CallBook::Result GcallBook::setting(const QString& me, const QString& groupID, const Json& body) {
    const int role = env_.roleOf(groupID, me);
    if (role < 0) return gcRefuse(404, "", "no such group");
    if (role == 0) return gcRefuse(403, "not_member", "you are not a member of this group");
    if (role < kRoleAdmin) return gcRefuse(403, "admin_only", "only the owner and admins change this");
    const Json& on = jsafe::member(body, "adminOnly");
    // A strict test, so that a missing field or a string is refused instead of being read as false
    // and opening the group to all starters.
    if (!on.is_boolean()) return gcRefuse(400, "", "adminOnly must be true or false");
    const bool adminOnly = jsafe::flag(body, "adminOnly");
    env_.setAdminOnly(groupID, adminOnly);
    return Json{{"adminOnly", adminOnly}};
}

// The given list replaces the earlier one. A report for a call that has ended or a person who has
// left is ignored.
void GcallBook::published(const QString& callID, const QString& uid, const QStringList& kinds) {
    auto it = calls_.find(callID);
    if (it == calls_.end()) return;
    if (GcallMember* m = it->member(uid)) {
        m->kinds = kinds;
        announce(*it);
    }
}

void GcallBook::sweep() {
    const qint64 t = nowMs();
    // Seconds to milliseconds: 30 gives 30,000, and a ping exactly that old still counts while one
    // of 30,001 ms has lapsed.
    const qint64 lapse = qint64(env_.lostSeconds()) * 1000;
    // A copy of the ids, because calls may be erased while the loop runs.
    const QStringList ids = calls_.keys();
    for (const QString& id : ids) {
        auto it = calls_.find(id);
        if (it == calls_.end()) continue;
        if (env_.roleOf(it->groupID, it->starter) < 0) {
            membersGone(it->groupID, {});
            continue;
        }
        // Names are gathered first, as removing people inside the loop would change the vector
        // being walked. Someone outside the group is listed there even if their pings lapsed too,
        // so they get the notice from cutOut(); a lapsed member still hears the ordinary update.
        QStringList lapsed, outside;
        for (const GcallMember& m : it->members) {
            if (env_.roleOf(it->groupID, m.uid) <= 0) outside << m.uid;
            else if (t - m.pingMs > lapse) lapsed << m.uid;
        }
        for (const QString& uid : outside) {
            // Looked up each time, since taking out the previous person may have ended the call.
            auto again = calls_.find(id);
            if (again == calls_.end()) break;
            cutOut(*again, uid);
        }
        for (const QString& uid : lapsed) {
            auto again = calls_.find(id);
            if (again == calls_.end()) break;
            removeMember(*again, uid);
        }
    }
}

// Does nothing for a call that is already gone. The call leaves the table before anyone is told,
// so a lookup made during the notices no longer finds it.
void GcallBook::end(const QString& callID, const QString& lastOut, bool record) {
    auto it = calls_.find(callID);
    if (it == calls_.end()) return;
    // The notices and the record below still need the call's data after the erase.
    const GroupCall c = *it;
    calls_.erase(it);
    for (auto at = states_.begin(); at != states_.end();)
        at = at.key().startsWith(callID + QLatin1Char('/')) ? states_.erase(at) : std::next(at);
    ended_.insert(callID);
    // The set answers gone() quickly, the list remembers the order of ending; both have to change
    // together.
    endedOrder_.append(callID);
    // Ended ids answer "ended" for a while; the oldest are forgotten.
    while (endedOrder_.size() > kEndedKept) ended_.remove(endedOrder_.takeFirst());
    // Members hear the end, and so do participants the group no longer lists.
    QStringList told = env_.members(c.groupID);
    for (const GcallMember& m : c.members)
        if (!told.contains(m.uid)) told << m.uid;
    for (const QString& u : told) {
        Json e = event("ended", c, lastOut);
        e["for"] = gcText(u);
        env_.notify(u, e);
    }
    // Without a record the end is still reported, so whoever listens on onEnded hears of both
    // kinds of end.
    if (!record) {
        if (onEnded) onEnded(callID);
        return;
    }
    // Whole seconds, so 90,500 ms counts as 90; the lower bound keeps a clock that was set back
    // from giving a negative length.
    const qint64 secs = std::max<qint64>(0, (nowMs() - c.createdMs) / 1000);
    // Written as the starter's message while they are in the group, else the last one out's.
    const QString by = env_.roleOf(c.groupID, c.starter) > 0 ? c.starter : lastOut;
    // The count is of everyone who took part, not of those present at the end: if two people talk,
    // one leaves and a third joins, it is 3.
    env_.record(c.groupID, by,
                Json{{"gcall", {{"callID", gcText(c.callID)}, {"media", gcText(c.media)}, {"secs", secs},
                                {"count", int(c.tookPart.size())}}}});
    if (onEnded) onEnded(callID);
}

}  // namespace fenk::backend
