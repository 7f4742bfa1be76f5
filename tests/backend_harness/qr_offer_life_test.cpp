// Pending QR sign-in offers do not pile up: an expired offer still answers
// "expired" for one more life, then it is gone.
#include "api/biz_api.h"
#include "backend/accounts/qr_login_service.h"
#include "support/await.h"
#include "support/backend_fixture.h"

#include <gtest/gtest.h>

namespace fenk {
namespace {

TEST(QrOfferLife, ExpiredOffersAreRemovedAfterOneMoreLife) {
    test::LocalBackend backend;
    backend::AccountService accounts;
    backend::QrLoginService qr(accounts);
    qint64 now = 5'000'000;
    qr.now = [&] { return now; };
    qr.install(backend.server.routes(),
               [](const backend::HttpRequest&) -> std::variant<QString, backend::HttpReply> {
                   return QString("u1");
               });
    api::BizApi desk([] { return QString(); }, [] { return QString(); });

    const api::QrCreated first = test::await(desk.qrCreate(3, "desk-1"));
    now += qr.lifeMs;
    EXPECT_EQ(test::await(desk.qrPoll(first.token)).status, "expired");
    EXPECT_EQ(qr.pendingOffers(), 1);
    now += qr.lifeMs;
    const api::QrCreated second = test::await(desk.qrCreate(3, "desk-2"));
    EXPECT_EQ(qr.pendingOffers(), 1) << "the stale offer went when the next one came";
    EXPECT_EQ(qr.offer(first.token), nullptr);
    EXPECT_NE(qr.offer(second.token), nullptr);
    EXPECT_ANY_THROW(test::await(desk.qrPoll(first.token)));
}

}  // namespace
}  // namespace fenk
