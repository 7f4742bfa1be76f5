/*
 * Keeps location shares between two users, and each user's latest position, in data "liveShares"
 * and "livePoints". A share goes from pending to active to ended: invite makes it, act moves it
 * on, and a share whose time is up is ended the next time a method looks at it. Positions are
 * stored per user, not per share, and detail decides whether the peer may see one. Methods that
 * take a share id go through partOf, which checks that the caller takes part.
 */
#include "backend/messaging/live_share_book.h"

#include <QUuid>
#include <cmath>

namespace fenk::backend {
namespace {

LiveShareBook::Outcome liveRefusal(const char* why, int status) {
    return {status, {{"error", why}}};
}

std::string liveText(const Json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool liveIsOpen(const Json& share) {
    const std::string status = liveText(share, "status");
    return status == "pending" || status == "active";
}

}  // namespace

Json& LiveShareBook::shares() {
    Json& j = data_["liveShares"];
    if (!j.is_object()) j = Json::object();
    return j;
}

Json& LiveShareBook::points() {
    Json& j = data_["livePoints"];
    if (!j.is_object()) j = Json::object();
    return j;
}

// The stored status follows the clock only when this is called, so call it before reading the
// status. An until of 0 means no end, and a pending share does not run out.
void LiveShareBook::settle(Json& share) {
    const qint64 until = share.value("until", qint64(0));
    if (liveText(share, "status") == "active" && until > 0 && now_() >= until) share["status"] = "ended";
}

Json LiveShareBook::viewFor(const Json& share, const QString& me) const {
    const std::string mine = me.toStdString();
    // "from" stays as stored, while peer and the paused flags turn with the viewer, so the two
    // sides get different views of one share.
    const bool iAmFrom = liveText(share, "from") == mine;
    const std::string peer = iAmFrom ? liveText(share, "to") : liveText(share, "from");
    const Json& paused = share.contains("paused") ? share["paused"] : Json::object();
    return {{"id", share["id"]},
            {"peer", peer},
            {"from", share["from"]},
            {"status", share["status"]},
            {"minutes", share.value("minutes", 0)},
            {"until", share.value("until", qint64(0))},
            {"at", share.value("at", qint64(0))},
            {"pausedMe", paused.value(mine, false)},
            {"pausedPeer", paused.value(peer, false)}};
}

Json* LiveShareBook::partOf(const QString& me, const QString& id) {
    Json& all = shares();
    const auto it = all.find(id.toStdString());
    if (it == all.end()) return nullptr;
    const std::string mine = me.toStdString();
    // A stranger gets the same null as for an unknown id, so the 404 does not tell that the share
    // exists.
    if (liveText(*it, "from") != mine && liveText(*it, "to") != mine) return nullptr;
    settle(*it);
    return &*it;
}

LiveShareBook::Outcome LiveShareBook::invite(const QString& me, const Json& body,
                                             const std::function<bool(const QString&)>& mayShareWith) {
    if (!body.is_object()) return liveRefusal("the body is not a JSON object", 400);
    const QString peer = QString::fromStdString(liveText(body, "peer"));
    const Json minutes = body.value("minutes", Json());
    if (peer.isEmpty() || peer == me) return liveRefusal("a peer other than yourself is needed", 400);
    if (!minutes.is_number_integer() || minutes.get<qint64>() < 0 || minutes.get<qint64>() > kMaxMinutes)
        return liveRefusal("minutes must be a whole number from 0 to 1440", 400);
    if (!mayShareWith(peer)) return liveRefusal("you can share your location with friends only", 403);
    int open = 0;
    // One pass settles the shares, counts the caller's open ones and looks for the pair in either
    // direction. A found pair returns before the limit is checked, so a user at the limit still
    // gets it back.
    for (auto& [id, share] : shares().items()) {
        settle(share);
        if (!liveIsOpen(share)) continue;
        const std::string a = liveText(share, "from"), b = liveText(share, "to");
        if (a == me.toStdString() || b == me.toStdString()) ++open;
        // One open share per pair: a second invite ends nothing and returns the first.
        if ((a == me.toStdString() && b == peer.toStdString()) || (b == me.toStdString() && a == peer.toStdString()))
            return {200, viewFor(share, me)};
    }
    if (open >= kMaxOpenShares) return liveRefusal("too many open shares", 429);
    const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    Json share = {{"id", id},          {"from", me.toStdString()}, {"to", peer.toStdString()},
                  {"status", "pending"}, {"minutes", minutes},     {"until", 0},
                  {"at", now_()},       {"paused", Json::object()}};
    shares()[id] = share;
    return {200, viewFor(share, me), true};
}

LiveShareBook::Outcome LiveShareBook::list(const QString& me) {
    Json out = Json::array();
    const std::string mine = me.toStdString();
    for (auto& [id, share] : shares().items()) {
        if (liveText(share, "from") != mine && liveText(share, "to") != mine) continue;
        settle(share);
        // Ended shares stay stored and are only left out of the list.
        if (liveIsOpen(share)) out.push_back(viewFor(share, me));
    }
    return {200, {{"shares", out}}};
}

LiveShareBook::Outcome LiveShareBook::detail(const QString& me, const QString& id) {
    Json* share = partOf(me, id);
    if (!share) return liveRefusal("no such share", 404);
    Json out = {{"share", viewFor(*share, me)}};
    // The peer's point only while the share runs and the peer has not paused.
    const Json view = out["share"];
    if (view["status"] == "active" && !view["pausedPeer"].get<bool>()) {
        const auto it = points().find(view["peer"].get<std::string>());
        // act renews the share's "at" on accept, so a point put at 1000 stays hidden in a share
        // accepted at 5000 until the peer sends a new one.
        if (it != points().end() && it->value("at", qint64(0)) >= share->value("at", qint64(0))) out["peer"] = *it;
    }
    return {200, out};
}

LiveShareBook::Outcome LiveShareBook::act(const QString& me, const QString& id, const QString& op) {
    Json* share = partOf(me, id);
    if (!share) return liveRefusal("no such share", 404);
    const std::string mine = me.toStdString();
    const bool inviter = liveText(*share, "from") == mine;
    // Read after partOf has settled the share, so pausing one whose time just ran out answers 409.
    const std::string status = liveText(*share, "status");
    if (op == QLatin1String("accept") || op == QLatin1String("decline")) {
        if (inviter) return liveRefusal("only the invited person answers", 403);
        if (status != "pending") return liveRefusal("the invitation is no longer open", 409);
        if (op == QLatin1String("decline")) {
            (*share)["status"] = "ended";
        } else {
            // 30 minutes give an until of now plus 1,800,000 ms; 0 leaves until at 0, and the
            // share runs until someone stops it.
            const qint64 minutes = share->value("minutes", qint64(0));
            (*share)["status"] = "active";
            (*share)["at"] = now_();
            (*share)["until"] = minutes > 0 ? now_() + minutes * 60'000 : 0;
        }
    } else if (op == QLatin1String("cancel")) {
        if (!inviter) return liveRefusal("only the inviter cancels", 403);
        if (status != "pending") return liveRefusal("the invitation is no longer open", 409);
        (*share)["status"] = "ended";
    } else if (op == QLatin1String("pause") || op == QLatin1String("resume") || op == QLatin1String("stop")) {
        // Either side may pause, resume or stop. The paused flag is kept under the caller's own
        // id, so one side's pause leaves the other's point visible.
        if (status != "active") return liveRefusal("the share is not running", 409);
        if (op == QLatin1String("stop"))
            (*share)["status"] = "ended";
        else
            (*share)["paused"][mine] = op == QLatin1String("pause");
    } else {
        return liveRefusal("no such operation", 404);
    }
    return {200, viewFor(*share, me)};
}

LiveShareBook::Outcome LiveShareBook::putPoint(const QString& me, const Json& body) {
    if (!body.is_object()) return liveRefusal("the body is not a JSON object", 400);
    const Json lat = body.value("lat", Json()), lng = body.value("lng", Json()), acc = body.value("acc", Json(0));
    if (!lat.is_number() || !lng.is_number() || !acc.is_number()) return liveRefusal("lat, lng and acc are numbers", 400);
    const double la = lat.get<double>(), ln = lng.get<double>(), ac = acc.get<double>();
    // The finite test is needed because NaN compares false with every bound and would pass.
    // Exactly 90 and 180 are allowed.
    if (!std::isfinite(la) || !std::isfinite(ln) || !std::isfinite(ac) || std::abs(la) > 90 || std::abs(ln) > 180 ||
        ac < 0)
        return liveRefusal("the position is out of range", 400);
    // The time comes from the book's own clock, the same one that sets a share's "at", so detail
    // can compare the two.
    Json point = {{"lat", la}, {"lng", ln}, {"acc", ac}, {"at", now_()}};
    if (body.contains("battery")) {
        const Json& b = body["battery"];
        // Checked before anything is stored, so a wrong battery value leaves the last point as it
        // was.
        if (!b.is_number_integer() || b.get<qint64>() < 0 || b.get<qint64>() > 100)
            return liveRefusal("battery is a whole number from 0 to 100", 400);
        point["battery"] = b;
    }
    // Each user has one point, replaced every time, and it is stored even when no share is
    // running.
    points()[me.toStdString()] = point;
    return {200, Json::object()};
}

}  // namespace fenk::backend
