#pragma once
// Replies of the pair, pair-history and streak endpoints.
#include "util/json.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace fenk::api {

// A chat streak with one peer: days in a row and when it runs out (ms).
struct Streak {
    QString peer;
    qint64 count = 0, expires = 0;
};
// Peer user id -> streak, from the reply's "streaks"; entries without a peer skipped.
QMap<QString, Streak> parseStreaks(const Json& reply);

// A change of kind or start date proposed by one side of a pair.
struct PairChange {
    bool byMe = false;  // "by" == "me"
    QString kind, since;
    qint64 at = 0;
};

struct Pair {
    QString peer, kind, since;
    qint64 at = 0;
    bool isPublic = false, mePublic = false, peerPublic = false;
    std::optional<PairChange> pending;
};

// An invitation in (user = inviter) or out (user = invitee).
struct PairInvite {
    QString user, kind, since;
    bool isPublic = false;
    qint64 at = 0;
};

struct PairsStatus {
    QList<Pair> pairs;
    QList<PairInvite> incoming, outgoing;

    const Pair* of(const QString& user) const;
    bool has(const QString& user) const { return of(user) != nullptr; }
    bool isCouple(const QString& user) const;
    // Every pair peer, in list order.
    QStringList peers() const;
    // A couple with someone other than user.
    bool hasOtherCouple(const QString& user) const;
    bool isEmpty() const { return pairs.isEmpty() && incoming.isEmpty() && outgoing.isEmpty(); }
    const PairInvite* incomingFrom(const QString& user) const;
    const PairInvite* outgoingTo(const QString& user) const;
    static PairsStatus fromJson(const Json& j);
};

// A pair another user shows on their profile.
struct PublicPair {
    QString peer, kind, since;
};
QList<PublicPair> parsePublicPairs(const Json& reply);

// One pair as the history and timeline show it, ongoing or ended.
struct PairRecord {
    QString id, peer, kind, since, peerName, peerFace, endDate, endedBy;
    qint64 days = 0;
    bool isPublic = false, canShowPeer = false, peerGone = false, hidden = false;
    bool ended = false;
    Json milestones = Json::array();
    Json stats = Json::object();
    static PairRecord fromJson(const Json& j, bool ended = false);
};

struct PairHistory {
    QList<PairRecord> active, ended;
    static PairHistory fromJson(const Json& j);
};

}  // namespace fenk::api
