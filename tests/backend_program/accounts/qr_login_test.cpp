// QR sign-in on the fenk-backend program: a signed-out device offers a code
// without a token, alice's signed-in client scans and confirms it, and the
// poll releases fresh tokens for alice once.
#include "backend_program/backend_process.h"

#include "api/auth_api.h"
#include "api/biz_api.h"

using namespace fenk;
using fenk::test::await;
using fenk::test::kDeadline;
using fenk::test::BackendProcess;

namespace {

// Plays both sides of a QR sign-in through the app's own API classes: desk has no tokens and
// offers the code, phone carries alice's tokens and approves it. The status desk polls moves from
// pending to scanned to confirmed, and the poll that sees the confirmation also carries the new
// tokens. That poll uses the offer up, so its result is kept and checked before polling again.
TEST(ProgramQrLogin, OfferScanConfirmAndOneRelease) {
    QTemporaryDir dir;
    BackendProcess backend{dir.path()};
    api::AuthApi auth(QStringLiteral("device-phone"));
    const api::AuthResult alice = await(auth.loginWith({"alice", "alice-demo-1", {}, {}}), kDeadline);
    api::BizApi desk([] { return QString(); }, [] { return QString(); });
    api::BizApi phone([&] { return alice.imToken; }, [&] { return alice.chatToken; });

    const api::QrCreated offer = await(desk.qrCreate(3, "device-desk"), kDeadline);
    EXPECT_TRUE(QRegularExpression("^[a-f0-9]{48}$").match(offer.token).hasMatch());
    EXPECT_TRUE(offer.url.endsWith("/ql/" + offer.token));
    EXPECT_EQ(await(desk.qrPoll(offer.token), kDeadline).status, "pending");

    // The refused scan must leave the offer as it was, because the phone scans the same token
    // next.
    try {
        await(desk.qrScan(offer.token), kDeadline);
        ADD_FAILURE() << "a scan needs a signed-in account";
    } catch (const api::BizException& e) {
        EXPECT_EQ(e.status, 401);
    }
    const api::QrScanned scanned = await(phone.qrScan(offer.token), kDeadline);
    EXPECT_EQ(scanned.platform, "Windows");
    EXPECT_EQ(await(desk.qrPoll(offer.token), kDeadline).status, "scanned");
    await(phone.qrConfirm(offer.token), kDeadline);

    const api::QrPoll released = await(desk.qrPoll(offer.token), kDeadline);
    ASSERT_TRUE(released.confirmed());
    EXPECT_EQ(released.userID, alice.userID);
    EXPECT_NE(released.imToken, alice.imToken) << "the new device has its own tokens";
    EXPECT_FALSE(released.chatToken.isEmpty());
    // The released token is put to use here, which shows that it opens alice's account and is not
    // merely different from hers.
    api::BizApi signedIn([&] { return released.imToken; }, [] { return QString(); });
    EXPECT_EQ(await(signedIn.identity(), kDeadline).username, "alice");

    const api::QrPoll after = await(desk.qrPoll(offer.token), kDeadline);
    EXPECT_EQ(after.status, "expired") << "released once";
    EXPECT_TRUE(after.imToken.isEmpty());
}

}  // namespace
