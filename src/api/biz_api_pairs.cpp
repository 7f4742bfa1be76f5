// Pairs, the Us circle with its PIN lock, chat streaks and live-location
// shares. PINs and the account password only travel in request bodies.
#include "api/biz_api.h"
#include "api/biz_json.h"

#include <QDateTime>

namespace fenk::api {

using namespace biz_json;

// Positive east of Greenwich and negative west of it: UTC+5:30 is 19800 seconds and gives 330,
// UTC-3:30 gives -210. It is the offset at this moment, daylight saving included, so it should be
// asked for anew rather than kept.
int localUtcOffsetMinutes() {
    return QDateTime::currentDateTime().offsetFromUtc() / 60;
}

// ---- Pairs ----

QCoro::Task<PairsStatus> BizApi::pairs() {
    // A missing reply is parsed as an empty object, so it yields a status without any pairs data
    // instead of an error.
    auto job = _req("GET", QStringLiteral("/pairs"));
    const Json reply = co_await job;
    co_return PairsStatus::fromJson(objectOrEmpty(reply));
}

// An empty since leaves the key out, while public is sent whatever its value, so the server never
// has to assume a visibility.
QCoro::Task<Json> BizApi::invitePair(QString to, QString kind, bool isPublic, QString since) {
    Json body = {{"to", sstr(to)}, {"kind", sstr(kind)}};
    if (!since.isEmpty()) body["since"] = sstr(since);
    body["public"] = isPublic;
    return _send("POST", QStringLiteral("/pairs/invite"), std::move(body));
}

// Invitations are named by the other person: cancelPair by whom it was sent to, acceptPair and
// declinePair by whom it came from. There is no invitation id.
QCoro::Task<Json> BizApi::cancelPair(QString to) {
    return _send("POST", QStringLiteral("/pairs/cancel"), {{"to", sstr(to)}});
}

QCoro::Task<Json> BizApi::acceptPair(QString from, bool isPublic) {
    return _send("POST", QStringLiteral("/pairs/accept"), {{"from", sstr(from)}, {"public", isPublic}});
}

QCoro::Task<Json> BizApi::declinePair(QString from) {
    return _send("POST", QStringLiteral("/pairs/decline"), {{"from", sstr(from)}});
}

// Carries only the parts to be changed. With just a kind the body holds that one key, and with
// both empty it is {}, so a caller that wants a real change must fill at least one.
QCoro::Task<Json> BizApi::proposePair(QString peer, QString kind, QString since) {
    Json body = Json::object();
    if (!kind.isEmpty()) body["kind"] = sstr(kind);
    if (!since.isEmpty()) body["since"] = sstr(since);
    return _send("POST", _pair(peer) + QStringLiteral("/propose"), std::move(body));
}

// The proposal is identified by the peer alone, so this answers whatever is open with that peer.
// The body is an explicit empty object, as in rejectPair.
QCoro::Task<Json> BizApi::agreePair(QString peer) {
    return _send("POST", _pair(peer) + QStringLiteral("/agree"), Json::object());
}

QCoro::Task<Json> BizApi::rejectPair(QString peer) {
    return _send("POST", _pair(peer) + QStringLiteral("/reject"), Json::object());
}

QCoro::Task<Json> BizApi::endPair(QString peer) {
    return _req("DELETE", _pair(peer));
}

QCoro::Task<Json> BizApi::setPairPublic(QString peer, bool isPublic) {
    return _send("PUT", _pair(peer) + QStringLiteral("/public"), {{"public", isPublic}});
}

// Takes any user's id, unlike pairs, which sends none. The raw reply goes to parsePublicPairs, so
// handling an odd shape is left to that function.
QCoro::Task<QList<PublicPair>> BizApi::publicPairs(QString userID) {
    auto job = _req("GET", QStringLiteral("/pairs/public/") + seg(userID));
    const Json reply = co_await job;
    co_return parsePublicPairs(reply);
}

// tzMinutes has the form localUtcOffsetMinutes returns, minutes from UTC with a sign, so 330 is
// sent as tz=330 and -210 as tz=-210.
QCoro::Task<PairHistory> BizApi::pairHistory(int tzMinutes) {
    auto job = _req("GET", QStringLiteral("/pairs/history?tz=") + QString::number(tzMinutes));
    const Json reply = co_await job;
    co_return PairHistory::fromJson(objectOrEmpty(reply));
}

// Asks about one peer, where pairHistory covers them all; both need the same time offset if their
// days are to agree.
QCoro::Task<PairRecord> BizApi::pairTimeline(QString peer, int tzMinutes) {
    auto job = _req("GET", QStringLiteral("/pairs/timeline/") + seg(peer) + QStringLiteral("?tz=") + QString::number(tzMinutes));
    const Json reply = co_await job;
    co_return PairRecord::fromJson(objectOrEmpty(reply));
}

// Works both ways: hidden set to false asks for the record to be shown again.
QCoro::Task<Json> BizApi::hidePairHistory(QString recordID, bool hidden) {
    return _send("POST", QStringLiteral("/pairs/history/hide"), {{"id", sstr(recordID)}, {"hidden", hidden}});
}

// The record id goes in the body of a POST, as in hidePairHistory, and not in the path of a
// DELETE.
QCoro::Task<Json> BizApi::deletePairHistory(QString recordID) {
    return _send("POST", QStringLiteral("/pairs/history/delete"), {{"id", sstr(recordID)}});
}

// ---- The Us circle and its PIN lock ----

QCoro::Task<Json> BizApi::circle() {
    return _req("GET", QStringLiteral("/circle"));
}

// Sends the complete list of groups, so a caller must include the ones it did not change. Starting
// from an array makes an empty list go out as [] and not null.
QCoro::Task<Json> BizApi::saveCircle(QList<Json> groups) {
    Json list = Json::array();
    for (Json& g : groups) list.push_back(std::move(g));
    return _send("PUT", QStringLiteral("/circle"), {{"groups", std::move(list)}});
}

QCoro::Task<Json> BizApi::circleMoveIn(QString chat, QString group, QString name) {
    return _send("POST", QStringLiteral("/circle/chats"),
                 {{"chat", sstr(chat)}, {"group", sstr(group)}, {"name", sstr(name)}});
}

// A DELETE with a body: the path is shared with circleMoveIn, and only the body says which chat is
// meant.
QCoro::Task<Json> BizApi::circleMoveOut(QString chat) {
    return _send("DELETE", QStringLiteral("/circle/chats"), {{"chat", sstr(chat)}});
}

// One path serves the whole lock: GET reads it, POST sets the PIN, DELETE removes it and PUT
// changes its options.
QCoro::Task<Json> BizApi::usLock() {
    return _req("GET", QStringLiteral("/circle/lock"));
}

QCoro::Task<Json> BizApi::setUsPin(QString pin, std::optional<QString> current) {
    Json body = {{"pin", sstr(pin)}};
    // Depends on whether a value was given, not on its text: nullopt leaves the key out, while an
    // empty string is still sent.
    if (current) body["current"] = sstr(*current);
    return _send("POST", QStringLiteral("/circle/lock"), std::move(body));
}

QCoro::Task<Json> BizApi::usPinOff(QString pin) {
    return _send("DELETE", QStringLiteral("/circle/lock"), {{"pin", sstr(pin)}});
}

// Both arguments test for presence, not for truth, so an autoLock of 0 and a hidden of false are
// sent as real changes. An absent one is left out of the body.
QCoro::Task<Json> BizApi::updateUsLock(std::optional<qint64> autoLock, std::optional<bool> hidden) {
    Json body = Json::object();
    if (hidden) body["hidden"] = *hidden;
    if (autoLock) body["autoLock"] = *autoLock;
    return _send("PUT", QStringLiteral("/circle/lock"), std::move(body));
}

QCoro::Task<Json> BizApi::verifyUsPin(QString pin) {
    return _send("POST", QStringLiteral("/circle/lock/verify"), {{"pin", sstr(pin)}});
}

// The way past a forgotten PIN: the account password takes the place of the current PIN that
// setUsPin would send.
QCoro::Task<Json> BizApi::resetUsPin(QString password, QString pin) {
    return _send("POST", QStringLiteral("/circle/lock/reset"), {{"password", sstr(password)}, {"pin", sstr(pin)}});
}

// ---- Streaks and live location ----

QCoro::Task<QMap<QString, Streak>> BizApi::streaks() {
    // The reply goes to parseStreaks unchecked; the result is keyed by string, so a caller looks a
    // streak up rather than walking a list.
    auto job = _req("GET", QStringLiteral("/streaks"));
    const Json reply = co_await job;
    co_return parseStreaks(reply);
}

QCoro::Task<QList<LiveShare>> BizApi::liveShares() {
    auto job = _req("GET", QStringLiteral("/live-shares"));
    const Json reply = co_await job;
    co_return live::parseLiveShares(reply);
}

QCoro::Task<LiveShareDetail> BizApi::liveShare(QString shareID) {
    auto job = _req("GET", QStringLiteral("/live-shares/") + seg(shareID));
    const Json reply = co_await job;
    co_return LiveShareDetail::fromJson(reply);
}

// The result comes straight from LiveShare::fromJson, so a request that succeeded can still give
// no share, and callers must test for it.
QCoro::Task<std::optional<LiveShare>> BizApi::inviteLive(QString peer, int minutes) {
    auto job = _send("POST", QStringLiteral("/live-shares"), {{"peer", sstr(peer)}, {"minutes", minutes}});
    const Json reply = co_await job;
    co_return LiveShare::fromJson(reply);
}

QCoro::Task<Json> BizApi::liveOp(QString shareID, QString op) {
    // The op is one of a fixed set of words, sent as it is.
    return _req("POST", QStringLiteral("/live-shares/") + seg(shareID) + '/' + seg(op));
}

// No share id is sent, so one call reports the position for the account and not for a single
// share.
QCoro::Task<Json> BizApi::putLivePoint(LiveFix fix, std::optional<int> battery) {
    Json body = {{"lat", fix.lat}, {"lng", fix.lng}, {"acc", fix.acc}};
    // An unknown battery level is left out, which keeps it apart from a level of 0.
    if (battery) body["battery"] = *battery;
    return _send("PUT", QStringLiteral("/live-point"), std::move(body));
}

}  // namespace fenk::api
