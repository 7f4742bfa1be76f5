/*
 * Holds sign-in offers in a hash by token and moves them through pending, scanned, confirmed and
 * expired. The waiting device creates an offer and polls it without an account, while scan,
 * confirm and cancel first pass the authorize callback. A scan ties the offer to the scanning
 * account, and poll issues the tokens for that account, so the scan has to come before the
 * confirm. The handlers clear out stale offers as they start, which takes the place of a timer.
 */
#include "backend/accounts/qr_login_service.h"

#include "backend/accounts/password_hash.h"

#include <QDateTime>

namespace fenk::backend {
namespace {

HttpReply error(const char* text, int status) {
    return HttpReply::json({{"error", text}}, status);
}

// The platform names of the IM server's platform ids.
QString platformName(int id) {
    switch (id) {
    case 1: return QStringLiteral("iOS");
    case 2: return QStringLiteral("Android");
    case 3: return QStringLiteral("Windows");
    case 4: return QStringLiteral("macOS");
    case 5: return QStringLiteral("Web");
    case 7: return QStringLiteral("Linux");
    case 9: return QStringLiteral("iPad");
    default: return QStringLiteral("Unknown");
    }
}

}  // namespace

// Creation and expiry both read the time here, so a clock set in now governs them together; when
// it is unset the system clock is used.
qint64 QrLoginService::nowMs() const {
    return now ? now() : QDateTime::currentMSecsSinceEpoch();
}

// The pointer leads into the hash and holds only until the hash next changes. The status is
// returned as stored: an offer past its life can still read pending here until a poll or an action
// marks it expired.
const QrLoginService::Offer* QrLoginService::offer(const QString& token) const {
    auto it = offers_.constFind(token);
    return it == offers_.constEnd() ? nullptr : &*it;
}

void QrLoginService::install(RouteTable& routes, Authorize authorize) {
    routes.add("POST", QStringLiteral("/biz/qrlogin"), [this](const HttpRequest& r) {
        return create(r);
    });
    routes.add("GET", QStringLiteral("/biz/qrlogin/{token}"), [this](const HttpRequest& r) {
        return poll(r);
    });
    // The action name comes from the route, not from the request body, so act sees one of these
    // three words.
    for (const char* action : {"scan", "confirm", "cancel"}) {
        const QString name = QString::fromLatin1(action);
        routes.add("POST", QStringLiteral("/biz/qrlogin/{token}/") + name,
                   [this, authorize, name](const HttpRequest& r) {
                       auto who = authorize(r);
                       if (auto* refused = std::get_if<HttpReply>(&who)) return *refused;
                       return act(r, std::get<QString>(who), name);
                   });
    }
}

void QrLoginService::dropStale() {
    // An expired code still answers "expired" for one more life, then goes.
    const qint64 t = nowMs();
    // With the default life, an offer made at 0 expires at 120000 and is removed from 240000 on;
    // after that its token answers 404.
    offers_.removeIf([t, this](const auto& it) { return it.value().expiresAt + lifeMs <= t; });
}

HttpReply QrLoginService::create(const HttpRequest& r) {
    dropStale();
    const Json body = r.json();
    if (!body.is_object()) return error("the body is not a JSON object", 400);
    const auto platform = body.find("platform");
    const auto device = body.find("deviceID");
    // The end tests must run before the iterators are dereferenced. An integer platform without a
    // known name is accepted and shown as "Unknown".
    if (platform == body.end() || !platform->is_number_integer() || device == body.end() ||
        !device->is_string() || device->get<std::string>().empty())
        return error("platform and deviceID are required", 400);
    Offer o;
    o.token = QString::fromLatin1(secureRandom(24).toHex());
    o.platform = platformName(platform->get<int>());
    o.platformID = platform->get<int>();
    o.deviceID = QString::fromStdString(device->get<std::string>());
    o.ip = QStringLiteral("127.0.0.1");
    o.expiresAt = nowMs() + lifeMs;
    offers_.insert(o.token, o);
    // The life is kept in milliseconds but reported in seconds: 120000 becomes 120.
    return HttpReply::json({{"token", o.token.toStdString()},
                            {"url", (linkBase + "/ql/" + o.token).toStdString()},
                            {"expiresIn", lifeMs / 1000}});
}

HttpReply QrLoginService::poll(const HttpRequest& r) {
    dropStale();
    auto it = offers_.find(r.params.value(QStringLiteral("token")));
    if (it == offers_.end()) return error("no such code", 404);
    Offer& o = *it;
    // This applies to confirmed offers too: one that was not polled before expiresAt turns expired
    // here and releases no tokens.
    if (o.status != QLatin1String("expired") && nowMs() >= o.expiresAt)
        o.status = QStringLiteral("expired");
    // The status is copied into the reply before it changes below, so the poll that releases the
    // tokens still reads "confirmed" and the next one "expired".
    Json reply = {{"status", o.status.toStdString()}};
    if (o.status == QLatin1String("scanned") || o.status == QLatin1String("confirmed")) {
        const auto* a = accounts_.byUserID(o.userID);
        reply["nickname"] = a ? a->nickname.toStdString() : std::string();
    }
    if (o.status == QLatin1String("confirmed")) {
        // Released once: the code is used up by this answer.
        o.status = QStringLiteral("expired");
        // The tokens go to the account that scanned, for the device and platform named when the
        // offer was created.
        if (auto t = accounts_.issueTokens(o.userID, o.deviceID, o.platformID)) {
            reply["userID"] = t->userID.toStdString();
            reply["imToken"] = t->imToken.toStdString();
            reply["chatToken"] = t->chatToken.toStdString();
        }
    }
    return HttpReply::json(reply);
}

HttpReply QrLoginService::act(const HttpRequest& r, const QString& userID, const QString& action) {
    dropStale();
    auto it = offers_.find(r.params.value(QStringLiteral("token")));
    if (it == offers_.end()) return error("This QR code is invalid", 404);
    Offer& o = *it;
    // Expired also covers offers that were cancelled or already released, so acting on those gives
    // 410 as well.
    if (o.status == QLatin1String("expired") || nowMs() >= o.expiresAt) {
        o.status = QStringLiteral("expired");
        return error("This QR code has expired", 410);
    }
    // An empty userID means not scanned yet. After the first scan, other accounts are refused for
    // all three actions.
    if (!o.userID.isEmpty() && o.userID != userID)
        return error("This QR code was scanned by another account", 409);
    if (action == QLatin1String("scan")) {
        // The same account may scan again, for instance when its first answer was lost, but not
        // once it has confirmed.
        if (o.status != QLatin1String("pending") && o.status != QLatin1String("scanned"))
            return error("This QR code has already been used", 409);
        o.userID = userID;
        o.status = QStringLiteral("scanned");
        return HttpReply::json({{"platform", o.platform.toStdString()}, {"ip", o.ip.toStdString()}});
    }
    if (o.userID.isEmpty()) return error("Scan the QR code first", 409);
    // Cancelling reuses the expired status, so the waiting device learns of it at its next poll. A
    // cancel after a confirm still works as long as no poll has collected the tokens.
    o.status = action == QLatin1String("confirm") ? QStringLiteral("confirmed")
                                                  : QStringLiteral("expired");
    return HttpReply::json(Json::object());
}

}  // namespace fenk::backend
