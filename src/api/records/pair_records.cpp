/*
 * Reads pairs, invitations, streaks and pair history, and answers lookups on the resulting status.
 * pairFromJson serves both my own pairs and the public ones of other users, and pairInvites serves
 * both directions of invitation. Entries that lack their identifying text are dropped, so the
 * lists hold only records that can be looked up.
 */
#include "api/records/pair_records.h"

#include "api/reply_reader.h"

namespace fenk::api {

QMap<QString, Streak> parseStreaks(const Json& reply) {
    QMap<QString, Streak> out;
    for (const Json& item : list(reply, "streaks")) {
        if (!item.is_object()) continue;
        // A count or expiry that is there but no number makes the reply unreadable.
        for (const char* key : {"count", "expires"}) {
            const Json& v = member(item, key);
            if (!v.is_null() && !v.is_number())
                throw BadReply(QStringLiteral("\"%1\" of a streak is no number").arg(QLatin1String(key)));
        }
        Streak s{str(item, "peer"), integer(item, "count"), integer(item, "expires")};
        // insert() replaces, so when a peer is listed twice the later streak wins.
        if (!s.peer.isEmpty()) out.insert(s.peer, s);
    }
    return out;
}

namespace {

std::optional<Pair> pairFromJson(const Json& j) {
    const Json& peer = member(j, "peer");
    if (!peer.is_string() || peer.get<std::string>().empty()) return std::nullopt;
    // The values are matched to Pair's members by position. The three flags in a row would swap
    // without a compiler error if either order changed.
    Pair p{str(j, "peer"), str(j, "kind"), str(j, "since"), integer(j, "at"),
           flag(j, "public"), flag(j, "mePublic"), flag(j, "peerPublic"), std::nullopt};
    const Json& change = member(j, "pending");
    if (change.is_object()) {
        // Any "by" other than "me" counts as a change proposed by the peer.
        PairChange c{str(change, "by") == QLatin1String("me"), str(change, "kind"), str(change, "since"),
                     integer(change, "at")};
        // A change that names neither a kind nor a start date proposes nothing: {"by": "me", "at":
        // 5} leaves pending unset.
        if (!c.kind.isEmpty() || !c.since.isEmpty()) p.pending = c;
    }
    return p;
}

// userKey selects the member that names the other side, "from" for incoming and "to" for outgoing;
// either way it ends up in user.
QList<PairInvite> pairInvites(const Json& j, std::string_view listKey, std::string_view userKey) {
    QList<PairInvite> out;
    for (const Json& item : list(j, listKey)) {
        PairInvite inv{str(item, userKey), str(item, "kind"), str(item, "since"), flag(item, "public"),
                       integer(item, "at")};
        if (!inv.user.isEmpty()) out.append(inv);
    }
    return out;
}

}  // namespace

// The pointer leads into the pairs list, so it must not be used after that list changes or the
// status is gone. The first match wins.
const Pair* PairsStatus::of(const QString& user) const {
    if (user.isEmpty()) return nullptr;
    for (const Pair& p : pairs)
        if (p.peer == user) return &p;
    return nullptr;
}

bool PairsStatus::isCouple(const QString& user) const {
    const Pair* p = of(user);
    // Judged by the first pair with this user only, whereas hasOtherCouple looks through the whole
    // list.
    return p && p->kind == QLatin1String("couple");
}

QStringList PairsStatus::peers() const {
    QStringList out;
    for (const Pair& p : pairs)
        if (!out.contains(p.peer)) out << p.peer;
    return out;
}

bool PairsStatus::hasOtherCouple(const QString& user) const {
    for (const Pair& p : pairs)
        if (p.kind == QLatin1String("couple") && p.peer != user) return true;
    return false;
}

// As with of(), the pointer lasts only as long as the list it points into stays unchanged.
const PairInvite* PairsStatus::incomingFrom(const QString& user) const {
    for (const PairInvite& i : incoming)
        if (i.user == user) return &i;
    return nullptr;
}

const PairInvite* PairsStatus::outgoingTo(const QString& user) const {
    for (const PairInvite& i : outgoing)
        if (i.user == user) return &i;
    return nullptr;
}

PairsStatus PairsStatus::fromJson(const Json& j) {
    PairsStatus s;
    for (const Json& item : list(j, "pairs"))
        if (auto p = pairFromJson(item)) s.pairs.append(*p);
    s.incoming = pairInvites(j, "incoming", "from");
    s.outgoing = pairInvites(j, "outgoing", "to");
    return s;
}

QList<PublicPair> parsePublicPairs(const Json& reply) {
    QList<PublicPair> out;
    // Goes through the full pair parser for its peer check, then keeps only three fields; the
    // flags and a pending change are not passed on.
    for (const Json& item : list(reply, "pairs"))
        if (auto p = pairFromJson(item)) out.append({p->peer, p->kind, p->since});
    return out;
}

PairRecord PairRecord::fromJson(const Json& j, bool ended) {
    PairRecord r;
    r.peer = str(j, "peer");
    r.kind = str(j, "kind");
    r.since = str(j, "since");
    r.days = integer(j, "days");
    r.isPublic = flag(j, "public");
    r.canShowPeer = flag(j, "canShowPeer");
    r.milestones = list(j, "milestones");
    r.stats = object(j, "stats");
    r.id = str(j, "id");
    r.peerName = str(j, "peerName");
    r.peerFace = str(j, "peerFace");
    r.peerGone = flag(j, "peerGone");
    r.endDate = str(j, "endDate");
    r.endedBy = str(j, "endedBy");
    r.hidden = flag(j, "hidden");
    // Set by the caller, not read from the record: which list of the reply it came from decides.
    r.ended = ended;
    return r;
}

PairHistory PairHistory::fromJson(const Json& j) {
    PairHistory h;
    for (const Json& item : list(j, "active")) {
        PairRecord r = PairRecord::fromJson(item);
        // An ongoing record needs a peer, an ended one below needs an id instead and is kept even
        // when its peer is empty.
        if (!r.peer.isEmpty()) h.active.append(r);
    }
    for (const Json& item : list(j, "ended")) {
        PairRecord r = PairRecord::fromJson(item, true);
        if (!r.id.isEmpty()) h.ended.append(r);
    }
    return h;
}

}  // namespace fenk::api
