#pragma once
// QR sign-in on the local back end ("/biz/qrlogin"): a signed-out device asks
// for a one-time code and polls it; a signed-in device scans it, then
// confirms or cancels. A confirmed code releases fresh tokens once; after
// that, and after its life, it reads as expired.
#include "backend/accounts/account_service.h"
#include "backend/route_table.h"

#include <QHash>
#include <functional>
#include <variant>

namespace fenk::backend {

class QrLoginService {
public:
    // The signed-in user of a request, or the reply refusing it.
    using Authorize = std::function<std::variant<QString, HttpReply>(const HttpRequest&)>;

    explicit QrLoginService(AccountService& accounts) : accounts_(accounts) {}

    void install(RouteTable& routes, Authorize authorize);

    // Milliseconds since the epoch (tests may hand in their clock).
    std::function<qint64()> now;
    qint64 lifeMs = 120'000;
    // The scanned link is this followed by "/ql/" and the token.
    QString linkBase = QStringLiteral("https://zolva.app");

    struct Offer {
        QString token, platform, deviceID, ip;
        int platformID = 0;
        QString status = QStringLiteral("pending");  // scanned, confirmed, expired
        QString userID;                              // the scanning account
        qint64 expiresAt = 0;
    };
    const Offer* offer(const QString& token) const;
    qsizetype pendingOffers() const { return offers_.size(); }

private:
    HttpReply create(const HttpRequest& r);
    HttpReply poll(const HttpRequest& r);
    HttpReply act(const HttpRequest& r, const QString& userID, const QString& action);
    qint64 nowMs() const;
    void dropStale();

    AccountService& accounts_;
    QHash<QString, Offer> offers_;
};

}  // namespace fenk::backend
