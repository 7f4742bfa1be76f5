/*
 * Runs the life of a pair of users: invitation, acceptance, proposed changes, public switches,
 * ending, and the history kept afterwards. The state is three arrays in the server's data. An
 * invitation leaves "pairInvites" when it is answered or cancelled, an accepted one becomes an
 * entry in "pairs", and ending a pair moves it to "pairHistory". Records are shared by both
 * people, and pairViewFor turns one into the view of a single side. Successful changes to
 * invitations and running pairs are announced through tellPairChange, while hiding or deleting a
 * past pair is not, as it concerns one side only.
 */
#include "backend/pairs/pair_routes.h"

#include <algorithm>

#include "util/json_safe.h"

#include "backend/program/local_server.h"
#include "backend/pairs/pair_notices.h"
#include "backend/program/route_reply.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QUuid>

namespace fenk::backend {
namespace {

// A missing key and a value that is not a string both read as empty, which callers treat as "not
// given".
std::string pairText(const Json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool goodPairKind(const std::string& kind) {
    // Static, so the expression is compiled once and reused by later calls.
    static const QRegularExpression re(QStringLiteral("^[a-z]{1,20}$"));
    return re.match(QString::fromStdString(kind)).hasMatch();
}

// Empty, or a date "yyyy-MM-dd" from the first day the app's date picker
// offers up to today (a day's grace for the zones ahead of the server's).
// Earlier days would only make every client draw centuries of years.
bool goodPairSince(const std::string& since) {
    if (since.empty()) return true;
    const QString text = QString::fromStdString(since);
    // Also turns away days that do not exist, such as "2024-02-30", which give an invalid QDate.
    const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    return d.isValid() && d >= QDate(1970, 1, 1) && d <= QDate::currentDate().addDays(1);
}

// Returns the stored array itself, creating it when it is absent or of another type. Changes
// through the reference change the server's data, and pointers to its elements last only until
// something is added or removed.
Json& pairList(LocalServer& s, const char* key) {
    Json& j = s.data[key];
    if (!j.is_array()) j = Json::array();
    return j;
}

// Order does not matter: "a" is the one who invited and "b" the one who accepted, but either may
// be asking.
bool pairHas(const Json& p, const std::string& a, const std::string& b) {
    const std::string x = pairText(p, "a"), y = pairText(p, "b");
    return (x == a && y == b) || (x == b && y == a);
}

// Expects me to be one of the two; for anyone else it would simply give "a".
std::string pairPeerOf(const Json& p, const std::string& me) {
    return pairText(p, "a") == me ? pairText(p, "b") : pairText(p, "a");
}

Json* pairBetween(LocalServer& s, const std::string& a, const std::string& b) {
    for (Json& p : pairList(s, "pairs"))
        if (pairHas(p, a, b)) return &p;
    return nullptr;
}

// Looks at running pairs only. An ended couple sits in "pairHistory" and does not stand in the way
// of a new one.
bool hasCouple(LocalServer& s, const std::string& user) {
    for (const Json& p : pairList(s, "pairs"))
        if ((pairText(p, "a") == user || pairText(p, "b") == user) && pairText(p, "kind") == "couple") return true;
    return false;
}

Json pairViewFor(const Json& p, const std::string& me) {
    const std::string peer = pairPeerOf(p, me);
    // Each side has its own switch, and one without an entry counts as private. The pair is public
    // only when both are on, so either person can withdraw it alone.
    const bool mePublic = p["publicBy"].value(me, false), peerPublic = p["publicBy"].value(peer, false);
    Json v = {{"peer", peer},       {"kind", p["kind"]},       {"since", p["since"]},
              {"at", p["at"]},      {"public", mePublic && peerPublic},
              {"mePublic", mePublic}, {"peerPublic", peerPublic}};
    if (p.contains("pending") && p["pending"].is_object()) {
        // Works on a copy, because the proposer's id is rewritten for the reader: "me" if the
        // reader proposed, otherwise the peer's id.
        Json c = p["pending"];
        c["by"] = pairText(c, "by") == me ? "me" : peer;
        v["pending"] = c;
    }
    return v;
}

// Minutes ahead of UTC as sent by the client, held within 14 hours either way. A missing or
// unreadable value becomes 0, which is UTC.
int pairTz(const HttpRequest& r) {
    const int tz = r.queryValue(QStringLiteral("tz")).toInt();
    return qBound(-14 * 60, tz, 14 * 60);
}

// The start, every hundredth day and every year passed, and today (or the end
// day, for a pair that ended: "endDate" set), at most a few dozen marks.
Json pairMilestones(const Json& p, const QDate& since, const QDate& today) {
    Json out = Json::array();
    if (!since.isValid()) return out;
    const QDate end = QDate::fromString(QString::fromStdString(pairText(p, "endDate")), Qt::ISODate);
    // A running pair has no "endDate", so the parse gives an invalid date and the marks run up to
    // today.
    const QDate last = end.isValid() ? end : today;
    const auto day = [](const QDate& d) { return d.toString(Qt::ISODate).toStdString(); };
    out.push_back({{"type", "start"}, {"date", day(since)}, {"kind", p.value("kind", Json(""))}});
    // The first day counts as day 1, hence n - 1: day 100 of a pair from 2024-01-01 is 2024-04-09,
    // 99 days later. Marks on the last day itself are left out, as the closing entry below stands
    // for that day.
    for (int n = 100; n <= 3000; n += 100)
        if (const QDate d = since.addDays(n - 1); d < last) out.push_back({{"type", "days"}, {"date", day(d)}, {"n", n}});
    // Qt moves a date that the target year lacks to the end of the month, so one year after
    // 2024-02-29 is 2025-02-28.
    for (int y = 1; y <= 30; ++y)
        if (const QDate d = since.addYears(y); d < last) out.push_back({{"type", "years"}, {"date", day(d)}, {"n", y}});
    // Merges the two runs by date while the start entry stays in front. ISO dates sort correctly
    // as text, and the stable sort leaves the day mark before the year mark when both fall on one
    // date.
    std::stable_sort(out.begin() + 1, out.end(),
                     [](const Json& a, const Json& b) { return pairText(a, "date") < pairText(b, "date"); });
    // Never below 1: a start date one day ahead, which goodPairSince permits, still counts as the
    // first day.
    const qint64 days = qMax<qint64>(0, since.daysTo(last)) + 1;
    out.push_back({{"type", end.isValid() ? "end" : "today"}, {"date", day(last)}, {"n", days}});
    return out;
}

Json pairRecordFor(LocalServer& s, const Json& p, const std::string& me, int tz) {
    const std::string peer = pairPeerOf(p, me);
    // Today is the reader's day, not the server's. With tz 120, 23:30 UTC is already 01:30 on the
    // next date, and the day count goes up by one.
    const QDate today = QDateTime::currentDateTimeUtc().addSecs(qint64(tz) * 60).date();
    const QDate since = QDate::fromString(QString::fromStdString(pairText(p, "since")), Qt::ISODate);
    const auto* account = s.accounts.byUserID(QString::fromStdString(peer));
    Json r = pairViewFor(p, me);
    // Both ends are included, so a pair that began today shows 1; 0 means that no valid start date
    // is known.
    r["days"] = since.isValid() ? qMax<qint64>(0, since.daysTo(today)) + 1 : 0;
    // The peer's face and name go on a card only when both sides made the pair public.
    r["canShowPeer"] = account != nullptr && r.value("public", false);
    // The account may be gone while the pair remains. The name is then empty and "peerGone" tells
    // the client why.
    r["peerName"] = account ? account->nickname.toStdString() : std::string();
    r["peerFace"] = "";
    r["peerGone"] = account == nullptr;
    r["milestones"] = pairMilestones(p, since, today);
    r["stats"] = Json::object();
    return r;
}

void installPairInvites(LocalServer& server) {
    LocalServer* s = &server;
    server.addAuthed("GET", QStringLiteral("/biz/pairs"), [s](const HttpRequest&, const QString& meQ) {
        const std::string me = meQ.toStdString();
        Json pairs = Json::array(), incoming = Json::array(), outgoing = Json::array();
        for (const Json& p : pairList(*s, "pairs"))
            if (pairText(p, "a") == me || pairText(p, "b") == me) pairs.push_back(pairViewFor(p, me));
        // Iterates by value on purpose: the reader's own side is erased from the copy, while the
        // stored invitation keeps both ids.
        for (Json inv : pairList(*s, "pairInvites")) {
            if (pairText(inv, "to") == me) {
                inv.erase("to");
                incoming.push_back(inv);
            } else if (pairText(inv, "from") == me) {
                inv.erase("from");
                outgoing.push_back(inv);
            }
        }
        return HttpReply::json({{"pairs", pairs}, {"incoming", incoming}, {"outgoing", outgoing}});
    });
    server.addAuthed("POST", QStringLiteral("/biz/pairs/invite"), [s](const HttpRequest& r, const QString& meQ) {
        const Json body = r.json();
        const std::string me = meQ.toStdString(), to = pairText(body, "to"), kind = pairText(body, "kind"),
                          since = pairText(body, "since");
        // An empty id, the caller's own id and an unknown one get the same answer.
        if (to.empty() || to == me || !s->accounts.byUserID(QString::fromStdString(to)))
            return routeRefusal("no such user", 404);
        // An empty since passes this check; the date is then filled in when the invitation is
        // accepted.
        if (!goodPairKind(kind) || !goodPairSince(since)) return routeRefusal("a kind and a past date are needed");
        if (pairBetween(*s, me, to)) return routeRefusal("you are already paired", 409);
        // A user may have many pairs but one couple, so both sides are checked before the
        // invitation is stored.
        if (kind == "couple" && (hasCouple(*s, me) || hasCouple(*s, to)))
            return routeRefusal("one of you already has a couple", 409);
        Json& invites = pairList(*s, "pairInvites");
        // Only an invitation in the same direction counts as a repeat.
        for (const Json& inv : invites)
            if (pairText(inv, "from") == me && pairText(inv, "to") == to) return routeRefusal("already invited", 409);
        // "public" holds the inviter's own choice, which becomes their switch in "publicBy" once
        // the pair exists.
        invites.push_back({{"from", me}, {"to", to}, {"kind", kind}, {"since", since},
                           {"public", jsafe::flag(body, "public")}, {"at", QDateTime::currentMSecsSinceEpoch()}});
        tellPairChange(*s, me, to, {"invite", kind, since});
        return HttpReply::json(Json::object());
    });
    // Takes my invitation out (cancel) or one to me (accept, decline).
    auto takeInvite = [s](const std::string& from, const std::string& to) -> std::optional<Json> {
        Json& invites = pairList(*s, "pairInvites");
        for (auto it = invites.begin(); it != invites.end(); ++it)
            if (pairText(*it, "from") == from && pairText(*it, "to") == to) {
                // Copied out before the erase, which destroys the element and makes the iterator
                // unusable; hence the return right after it. The handlers capture this lambda by
                // value, as it is local to the install function.
                Json inv = *it;
                invites.erase(it);
                return inv;
            }
        return std::nullopt;
    };
    server.addAuthed("POST", QStringLiteral("/biz/pairs/cancel"), [s, takeInvite](const HttpRequest& r, const QString& me) {
        const std::string to = pairText(r.json(), "to");
        // The direction tells the routes apart: here the caller is the sender, while in decline
        // and accept the caller is the receiver. Nobody can therefore answer an invitation they
        // sent.
        const auto inv = takeInvite(me.toStdString(), to);
        if (!inv) return routeRefusal("no such invitation", 404);
        tellPairChange(*s, me.toStdString(), to, {"cancel", pairText(*inv, "kind")});
        return HttpReply::json(Json::object());
    });
    server.addAuthed("POST", QStringLiteral("/biz/pairs/decline"), [s, takeInvite](const HttpRequest& r, const QString& me) {
        const std::string from = pairText(r.json(), "from");
        const auto inv = takeInvite(from, me.toStdString());
        if (!inv) return routeRefusal("no such invitation", 404);
        tellPairChange(*s, me.toStdString(), from, {"decline", pairText(*inv, "kind")});
        return HttpReply::json(Json::object());
    });
    server.addAuthed("POST", QStringLiteral("/biz/pairs/accept"), [s, takeInvite](const HttpRequest& r, const QString& meQ) {
        const Json body = r.json();
        const std::string me = meQ.toStdString(), from = pairText(body, "from");
        const auto inv = takeInvite(from, me);
        if (!inv) return routeRefusal("no such invitation", 404);
        // Checked at inviting too, but either person may have paired with someone in the meantime.
        if (pairBetween(*s, me, from)) return routeRefusal("you are already paired", 409);
        if (pairText(*inv, "kind") == "couple" && (hasCouple(*s, me) || hasCouple(*s, from)))
            return routeRefusal("one of you already has a couple", 409);
        std::string since = pairText(*inv, "since");
        // Without a date from the inviter the pair starts on the day of acceptance, by the
        // server's calendar.
        if (since.empty()) since = QDate::currentDate().toString(Qt::ISODate).toStdString();
        // Each switch comes from its owner: the inviter's from the stored invitation, the
        // accepter's from this request.
        pairList(*s, "pairs").push_back(
            {{"a", from}, {"b", me}, {"kind", (*inv)["kind"]}, {"since", since},
             {"at", QDateTime::currentMSecsSinceEpoch()},
             {"publicBy", {{from, jsafe::flag(*inv, "public")}, {me, jsafe::flag(body, "public")}}}});
        tellPairChange(*s, me, from, {"accept", pairText(*inv, "kind"), since});
        return HttpReply::json(Json::object());
    });
}

void installPairChanges(LocalServer& server) {
    LocalServer* s = &server;
    // Wraps a change to one running pair: finds the pair from the path, applies the change in
    // place, and tells both sides if it succeeded. The change must not add or remove entries in
    // "pairs", because the pointer p is read again after it returns.
    auto withPair = [s](auto change) {
        return [s, change](const HttpRequest& r, const QString& me) {
            Json* p = pairBetween(*s, me.toStdString(), r.params.value("peer").toStdString());
            if (!p) return routeRefusal("no such pair", 404);
            const std::string peer = r.params.value("peer").toStdString();
            // A copy from before the change, as the change edits the pair itself and the old
            // proposal could not be compared otherwise.
            const Json pending = p->contains("pending") ? (*p)["pending"] : Json();
            HttpReply reply = change(*p, r, me.toStdString());
            if (reply.status == 200) {
                // A new proposal is told as a tip; answers and the public switch as the notice.
                const bool proposed = p->contains("pending") && (*p)["pending"] != pending;
                tellPairChange(*s, me.toStdString(), peer,
                               proposed ? PairChange{"propose", pairText((*p)["pending"], "kind"),
                                                     pairText((*p)["pending"], "since")}
                                        : PairChange{});
            }
            return reply;
        };
    };
    server.addAuthed("POST", QStringLiteral("/biz/pairs/{peer}/propose"),
                     withPair([](Json& p, const HttpRequest& r, const std::string& me) {
                         const Json body = r.json();
                         const std::string kind = pairText(body, "kind"), since = pairText(body, "since");
                         // Either field may be left empty, but not both; an empty one means that
                         // part of the pair stays as it is.
                         if ((kind.empty() && since.empty()) || (!kind.empty() && !goodPairKind(kind)) || !goodPairSince(since))
                             return routeRefusal("a new kind or date is needed");
                         // A pair holds one proposal at a time, so a new one replaces whatever was
                         // pending, whoever made it. Its time stamp also sets it apart from an
                         // earlier one with the same content.
                         p["pending"] = {{"by", me}, {"kind", kind}, {"since", since},
                                         {"at", QDateTime::currentMSecsSinceEpoch()}};
                         return HttpReply::json(Json::object());
                     }));
    // Only the other side answers a proposal.
    auto answer = [](bool agree) {
        return [agree](Json& p, const HttpRequest&, const std::string& me) {
            if (!p.contains("pending") || !p["pending"].is_object()) return routeRefusal("nothing proposed", 404);
            if (pairText(p["pending"], "by") == me) return routeRefusal("the other side answers", 403);
            if (agree) {
                // Empty fields were not part of the proposal: with kind "" and since "2024-05-01"
                // only the date changes.
                if (!pairText(p["pending"], "kind").empty()) p["kind"] = p["pending"]["kind"];
                if (!pairText(p["pending"], "since").empty()) p["since"] = p["pending"]["since"];
            }
            // Cleared after either answer, and only after the values above have been read from it.
            p.erase("pending");
            return HttpReply::json(Json::object());
        };
    };
    server.addAuthed("POST", QStringLiteral("/biz/pairs/{peer}/agree"), withPair(answer(true)));
    server.addAuthed("POST", QStringLiteral("/biz/pairs/{peer}/reject"), withPair(answer(false)));
    server.addAuthed("PUT", QStringLiteral("/biz/pairs/{peer}/public"),
                     withPair([](Json& p, const HttpRequest& r, const std::string& me) {
                         const Json flag = r.json().value("public", Json());
                         // A missing or non-boolean value is refused rather than read as false,
                         // which would switch the pair to private unasked.
                         if (!flag.is_boolean()) return routeRefusal("public is true or false");
                         // Touches the caller's switch alone; pairViewFor combines it with the
                         // peer's.
                         p["publicBy"][me] = flag;
                         return HttpReply::json(Json::object());
                     }));
    // Not built with withPair, which reads the pair again after the change, whereas this route
    // removes it from the list.
    server.addAuthed("DELETE", QStringLiteral("/biz/pairs/{peer}"), [s](const HttpRequest& r, const QString& meQ) {
        const std::string me = meQ.toStdString(), peer = r.params.value("peer").toStdString();
        Json& pairs = pairList(*s, "pairs");
        for (auto it = pairs.begin(); it != pairs.end(); ++it)
            if (pairHas(*it, me, peer)) {
                // The record is copied and completed before the original is erased. An open
                // proposal is dropped with the pair.
                Json ended = *it;
                ended.erase("pending");
                // Running pairs are found by their two people, but the same two can pair and part
                // repeatedly, so a past record needs an id of its own.
                ended["id"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
                ended["endDate"] = QDate::currentDate().toString(Qt::ISODate).toStdString();
                ended["endedBy"] = me;
                // Both maps must exist even while empty: the history route indexes them on a const
                // record, which requires the key to be there.
                ended["hiddenBy"] = Json::object();
                ended["deletedBy"] = Json::object();
                pairList(*s, "pairHistory").push_back(ended);
                pairs.erase(it);
                tellPairChange(*s, me, peer, {"end", pairText(ended, "kind")});
                return HttpReply::json(Json::object());
            }
        return routeRefusal("no such pair", 404);
    });
}

void installPairHistory(LocalServer& server) {
    LocalServer* s = &server;
    server.addAuthed("GET", QStringLiteral("/biz/pairs/public/{user}"), [s](const HttpRequest& r, const QString&) {
        const std::string user = r.params.value("user").toStdString();
        Json out = Json::array();
        for (const Json& p : pairList(*s, "pairs")) {
            if (pairText(p, "a") != user && pairText(p, "b") != user) continue;
            // The view is built for the user in the path, not for the caller. That does not affect
            // the combined "public" value, but it makes "peer" the other person in that user's
            // pair.
            const Json v = pairViewFor(p, user);
            // Only these three fields go out; proposals and the separate switches stay between the
            // two people.
            if (v["public"] == true) out.push_back({{"peer", v["peer"]}, {"kind", v["kind"]}, {"since", v["since"]}});
        }
        return HttpReply::json({{"pairs", out}});
    });
    server.addAuthed("GET", QStringLiteral("/biz/pairs/history"), [s](const HttpRequest& r, const QString& meQ) {
        const std::string me = meQ.toStdString();
        const int tz = pairTz(r);
        Json active = Json::array(), ended = Json::array();
        for (const Json& p : pairList(*s, "pairs"))
            if (pairText(p, "a") == me || pairText(p, "b") == me) active.push_back(pairRecordFor(*s, p, me, tz));
        for (const Json& p : pairList(*s, "pairHistory")) {
            // A record the caller deleted is skipped here but kept in storage, since the other
            // person may still see it.
            if ((pairText(p, "a") != me && pairText(p, "b") != me) || p["deletedBy"].value(me, false)) continue;
            Json rec = pairRecordFor(*s, p, me, tz);
            rec["id"] = p["id"];
            rec["endDate"] = p["endDate"];
            // Here the other side is given as the word "peer", unlike a proposal's "by", which
            // carries their id.
            rec["endedBy"] = pairText(p, "endedBy") == me ? "me" : "peer";
            // Hidden records are still sent, with the flag set, and the client decides how to show
            // them.
            rec["hidden"] = p["hiddenBy"].value(me, false);
            ended.push_back(rec);
        }
        return HttpReply::json({{"active", active}, {"ended", ended}});
    });
    server.addAuthed("GET", QStringLiteral("/biz/pairs/timeline/{peer}"), [s](const HttpRequest& r, const QString& me) {
        // Searches running pairs only; an ended pair appears with its milestones in the history
        // answer instead.
        const Json* p = pairBetween(*s, me.toStdString(), r.params.value("peer").toStdString());
        if (!p) return routeRefusal("no such pair", 404);
        return HttpReply::json(pairRecordFor(*s, *p, me.toStdString(), pairTz(r)));
    });
    // Hiding or deleting an ended pair changes only my own view of it.
    auto mark = [s](const char* key, bool fromBody) {
        return [s, key, fromBody](const HttpRequest& r, const QString& meQ) {
            const Json body = r.json();
            const std::string me = meQ.toStdString(), id = pairText(body, "id");
            const Json flag = fromBody ? body.value("hidden", Json()) : Json(true);
            if (!flag.is_boolean()) return routeRefusal("hidden is true or false");
            for (Json& p : pairList(*s, "pairHistory"))
                if (pairText(p, "id") == id && (pairText(p, "a") == me || pairText(p, "b") == me)) {
                    p[key][me] = flag;
                    return HttpReply::json(Json::object());
                }
            return routeRefusal("no such record", 404);
        };
    };
    server.addAuthed("POST", QStringLiteral("/biz/pairs/history/hide"), mark("hiddenBy", true));
    server.addAuthed("POST", QStringLiteral("/biz/pairs/history/delete"), mark("deletedBy", false));
}

}  // namespace

void installPairRoutes(LocalServer& server) {
    // Later routes win: the fixed "/pairs/history..." paths go after "{peer}".
    installPairInvites(server);
    installPairChanges(server);
    installPairHistory(server);
}

}  // namespace fenk::backend
