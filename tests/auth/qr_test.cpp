// QR sign-in from both sides against the local back end: the signed-out
// screen's panel (create, poll 2 s after each poll, scanned, confirmed,
// expired), the signed-in confirmation page and the scan page's picture.
#include "auth_fixture.h"

#include <QLabel>
#include <QTemporaryDir>

#include "ui/auth/auth_page.h"
#include "ui/auth/qr_code.h"
#include "ui/auth/qr_confirm_page.h"
#include "ui/auth/qr_login.h"
#include "ui/auth/register_page.h"
#include "ui/auth/scan_page.h"

namespace fenk::test {
namespace {

using ui::auth::AuthPage;
using ui::auth::QrLogin;

// A second, signed-in device: its own REST client with its own tokens.
struct OtherDevice {
    // The issued tokens are dereferenced without a check, so the account has to be added to the
    // back end before an OtherDevice is built for it.
    explicit OtherDevice(backend::AccountService& accounts, const QString& userID)
        : tokens(*accounts.issueTokens(userID, "phone-1")),
          biz([this] { return tokens.imToken; }, [this] { return tokens.chatToken; }) {}
    // Declared ahead of biz so that it is filled first. The two getters capture this and read the
    // tokens at each call, so a copied or moved OtherDevice would still read them from the
    // original object.
    backend::AccountService::Tokens tokens;
    api::BizApi biz;
};

// The app plays the signed-out desktop here, and the tests read its progress from the panel's
// state and from the back end's request log.
class Qr : public AuthTest {
protected:
    QString tokenOf(const QrLogin* panel) const { return panel->url().section('/', -1); }
    // Each token has its own poll path, so polls for an older code are not mixed with those for a
    // newer one. The count adds up until clearRequests().
    int polls(const QString& token) const { return requestsTo("/biz/qrlogin/" + token); }
};

// Walks one code through its whole life. The panel learns of a scan or a confirmation only by
// polling, so each step on the phone is followed by 2000 ms on the test clock.
TEST_F(Qr, FromCreateToConfirmedKeepingTheChatToken) {
    auto& ann = accounts.addAccount("u-ann", "ann", api::md5Hex("pw"));
    ann.nickname = "Ann";
    Im& im = start();
    AuthPage* page = open(new AuthPage);
    ASSERT_TRUE(click(page, "useQr"));
    auto* panel = need<QrLogin>(page, "qrLogin");
    // Creating the code is a round trip, so the token is read only after the panel reports
    // pending.
    ASSERT_TRUE(waitUntil([&] { return panel->state() == QrLogin::State::pending; }));
    const QString token = tokenOf(panel);
    EXPECT_EQ(token.size(), 48);
    EXPECT_EQ(lastBody("/biz/qrlogin")["platform"], 3);
    EXPECT_EQ(lastBody("/biz/qrlogin")["deviceID"], im.store()->deviceID().toStdString());
    EXPECT_TRUE(shown(page, "qrSteps"));

    pump();
    EXPECT_EQ(polls(token), 0) << "never at once";
    // Tests both sides of the interval: at 1999 ms nothing has been sent, and one more millisecond
    // makes it 2000 and brings the first poll.
    clock.clock.advance(1999);
    pump();
    EXPECT_EQ(polls(token), 0);
    clock.clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return polls(token) == 1; }));
    // The counter tells only that the request arrived. Pumping lets the panel take in the reply
    // and start its next wait before the clock moves; otherwise the advance could come too early
    // to count.
    pump();
    clock.clock.advance(2000);
    ASSERT_TRUE(waitUntil([&] { return polls(token) == 2; }));
    EXPECT_EQ(panel->state(), QrLogin::State::pending);

    // The scan and the later confirmation come from a separate client with its own tokens, so
    // nothing reaches the panel except through the back end.
    OtherDevice phone(accounts, "u-ann");
    await(phone.biz.qrScan(token));
    pump();
    clock.clock.advance(2000);
    ASSERT_TRUE(waitUntil([&] { return panel->state() == QrLogin::State::scanned; }));
    EXPECT_EQ(need<QLabel>(page, "qrScannedTip")->text(), ui::auth::qrScannedTip("Ann"));
    EXPECT_FALSE(shown(page, "qrSteps"));

    await(phone.biz.qrConfirm(token));
    pump();
    clock.clock.advance(2000);
    ASSERT_TRUE(waitUntil([&] { return im.signedIn.get(); }));
    ASSERT_TRUE(im.session());
    EXPECT_EQ(im.session()->userID, "u-ann");
    // The account was added with the login name "ann" and the nickname "Ann", so the capital
    // letter shows which of the two became the label.
    EXPECT_EQ(im.session()->account, "Ann") << "the reported nickname labels the account";
    EXPECT_FALSE(im.session()->chatToken.isEmpty()) << "the released chat token is kept";
    EXPECT_EQ(accounts.userOfChatToken(im.session()->chatToken), "u-ann");
}

// An expired code stops the polling by itself, and only a tap on the code asks for a new one.
TEST_F(Qr, AfterExpiryNothingIsSentUntilTheCodeIsTapped) {
    start();
    qr.lifeMs = 5000;
    AuthPage* page = open(new AuthPage);
    ASSERT_TRUE(click(page, "useQr"));
    auto* panel = need<QrLogin>(page, "qrLogin");
    ASSERT_TRUE(waitUntil([&] { return panel->state() == QrLogin::State::pending; }));
    const QString first = tokenOf(panel);
    // The code lives 5000 ms: the polls at 2000 and 4000 fall within that time and the one at 6000
    // after it, so three rounds are enough. The state check ends the loop early if expiry is
    // reported sooner.
    for (int i = 0; i < 3 && panel->state() == QrLogin::State::pending; ++i) {
        clock.clock.advance(2000);
        ASSERT_TRUE(waitUntil([&] { return polls(first) == i + 1; }));
        pump();
    }
    ASSERT_EQ(panel->state(), QrLogin::State::expired);
    EXPECT_TRUE(shown(page, "qrRetry"));
    // Ten more seconds would hold five polls at the normal pace, so an unchanged count shows that
    // the timer has stopped.
    const int sent = polls(first);
    clock.clock.advance(10'000);
    pump();
    EXPECT_EQ(polls(first), sent);

    ASSERT_TRUE(click(page, "qrRetry"));
    ASSERT_TRUE(waitUntil([&] { return panel->state() == QrLogin::State::pending; }));
    // The retry creates a new offer and does not revive the old token.
    EXPECT_NE(tokenOf(panel), first);
}

// Polling depends on the code being in view: it pauses under another page, resumes when that page
// closes, and ends for good with the panel.
TEST_F(Qr, NoPollWhileAnotherPageCoversTheScreenOrAfterLeavingQrMode) {
    start();
    AuthPage* page = open(new AuthPage);
    ASSERT_TRUE(click(page, "useQr"));
    auto* panel = need<QrLogin>(page, "qrLogin");
    ASSERT_TRUE(waitUntil([&] { return panel->state() == QrLogin::State::pending; }));
    const QString token = tokenOf(panel);
    ASSERT_TRUE(click(page, "register"));
    // Three full intervals pass under the registration page, each pumped so that a poll would have
    // had its chance to go out.
    for (int i = 0; i < 3; ++i) {
        clock.clock.advance(2000);
        pump();
    }
    EXPECT_EQ(polls(token), 0) << "the registration page covers the code";
    nav->pop();
    clock.clock.advance(2000);
    // The count is one, not four: the intervals spent under the other page are not made up for.
    ASSERT_TRUE(waitUntil([&] { return polls(token) == 1; })) << "resumes within 2 s";

    // Lets the reply to that poll be handled before the panel is taken down.
    pump();
    ASSERT_TRUE(click(page, "usePassword"));
    // The panel is removed by a deferred delete, so the lookup below finds nothing only after this
    // has run.
    flushDeletes();
    EXPECT_EQ(find<QrLogin>(page, "qrLogin"), nullptr);
    clock.clock.advance(10'000);
    pump();
    EXPECT_EQ(polls(token), 1) << "the panel is gone with its timer";
    // The first code was created through the same path, so the log is emptied to let the count of
    // one stand for the new code alone.
    backend.server.clearRequests();
    ASSERT_TRUE(click(page, "useQr"));
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/biz/qrlogin") == 1; })) << "a new code";
}

// Canned replies give two answers the panel must cope with: a scan that names nobody, and a
// confirmation with an empty imToken.
TEST_F(Qr, ScannedWithoutANameAndAConfirmedStatusWithoutToken) {
    start();
    int poll = 0;
    backend.server.replyJson("POST", "/biz/qrlogin", {{"token", "t1"}, {"url", "https://zolva.app/ql/t1"}});
    // The first poll answers scanned and each later one confirmed, so the counter also tells how
    // far the panel has got.
    backend.server.on("GET", "/biz/qrlogin/{token}", [&poll](const backend::HttpRequest&) {
        ++poll;
        if (poll == 1) return backend::HttpReply::json({{"status", "scanned"}});
        return backend::HttpReply::json(
            {{"status", "confirmed"}, {"userID", "u-x"}, {"imToken", ""}});
    });
    AuthPage* page = open(new AuthPage);
    ASSERT_TRUE(click(page, "useQr"));
    auto* panel = need<QrLogin>(page, "qrLogin");
    ASSERT_TRUE(waitUntil([&] { return panel->state() == QrLogin::State::pending; }));
    clock.clock.advance(2000);
    ASSERT_TRUE(waitUntil([&] { return panel->state() == QrLogin::State::scanned; }));
    // With no nickname in the reply, the translated word for an unnamed user fills the name's
    // place in the tip.
    EXPECT_EQ(need<QLabel>(page, "qrScannedTip")->text(),
              tr("components.qrLogin.scanned", {{"name", tr("components.qrLogin.other")}}));
    pump();
    clock.clock.advance(2000);
    ASSERT_TRUE(waitUntil([&] { return poll == 2; }));
    pump();
    // A third poll shows that the confirmed reply was taken for an unfinished one: it neither
    // signed the user in nor stopped the timer.
    clock.clock.advance(2000);
    ASSERT_TRUE(waitUntil([&] { return poll == 3; })) << "no sign-in: polling goes on";
    EXPECT_FALSE(im->signedIn.get());
}

// A failed creation ends in the expired state too, so the user gets the same retry as for a code
// that ran out, along with the server's own text as a toast.
TEST_F(Qr, ACreationFailureShowsTheErrorAndOffersARetry) {
    start();
    backend.server.replyJson("POST", "/biz/qrlogin", {{"error", "QR sign-in is off"}}, 503);
    AuthPage* page = open(new AuthPage);
    ASSERT_TRUE(click(page, "useQr"));
    auto* panel = need<QrLogin>(page, "qrLogin");
    ASSERT_TRUE(waitUntil([&] { return panel->state() == QrLogin::State::expired; }));
    EXPECT_EQ(toast(), "QR sign-in is off");
    EXPECT_TRUE(shown(page, "qrRetry"));
}

// Turns the roles round: the app under test is the signed-in device and the desktop is a plain
// REST client.
class QrConfirm : public AuthTest {
protected:
    // A code offered by a signed-out desktop.
    QString offer() {
        // Both token getters return empty strings, as a desktop has no session before it signs in.
        api::BizApi anon([] { return QString(); }, [] { return QString(); });
        // The 3 is the platform the desktop reports, which the confirmation page shows as
        // "Windows".
        return await(anon.qrCreate(3, "desk-9")).token;
    }
    // Tokens are issued by the back end rather than made up, so it recognises the app's requests.
    // Add the account first, because the result is dereferenced unchecked.
    void signInAs(const QString& userID) {
        const auto t = *accounts.issueTokens(userID, "phone-1");
        start({Session{.userID = userID, .imToken = t.imToken, .chatToken = t.chatToken,
                       .account = userID}});
    }
};

TEST_F(QrConfirm, ScanShowsTheRequesterThenConfirmReleasesTheSignIn) {
    accounts.addAccount("u-ann", "ann", api::md5Hex("pw")).nickname = "Ann";
    signInAs("u-ann");
    const QString token = offer();
    nav->push(new QWidget);  // the screen that opened the scanner
    auto* page = open(new ui::auth::QrConfirmPage(token));
    // The scan may have finished by the time open() returns, so either the reading state or a
    // result is accepted.
    EXPECT_TRUE(shown(page, "qrReading") || page->scanned());
    ASSERT_TRUE(waitUntil([&] { return page->scanned().has_value(); }));
    EXPECT_EQ(need<QLabel>(page, "qrAsk")->text(), tr("qrConfirm.ask", {{"platform", "Windows"}}));
    EXPECT_EQ(need<QLabel>(page, "qrFrom")->text(), tr("qrConfirm.from", {{"ip", "127.0.0.1"}}));
    // Opening the page is what marks the offer as scanned; no button has been pressed yet.
    EXPECT_EQ(qr.offer(token)->status, "scanned");

    // Made in advance so that the page on top can be compared by pointer with the one the hook
    // hands out.
    QWidget* devices = new QWidget;
    devices->setObjectName("devicesPage");
    ui::auth::hooks().devicesPage = [devices] { return devices; };
    ASSERT_TRUE(click(page, "qrConfirm"));
    ASSERT_TRUE(waitUntil([&] { return nav->top() == devices; }));
    // hooks() is shared beyond this test, so the lambda is removed before its captured pointer
    // goes stale.
    ui::auth::hooks().devicesPage = nullptr;
    EXPECT_EQ(toast(), tr("qrConfirm.signedIn"));
    // Two entries remain, the opener and the devices page: the confirmation page gave up its place
    // instead of staying underneath.
    EXPECT_EQ(nav->depth(), 2) << "back from the devices page leads to the opener";
    EXPECT_EQ(qr.offer(token)->status, "confirmed");
}

// The first account to scan a code holds it. Bo scans before the page opens, so the scan that the
// page makes for Ann is refused and no confirm button is offered.
TEST_F(QrConfirm, ACodeScannedByAnotherAccountCannotBeUsed) {
    accounts.addAccount("u-ann", "ann", api::md5Hex("pw"));
    accounts.addAccount("u-bo", "bo", api::md5Hex("pw"));
    signInAs("u-ann");
    const QString token = offer();
    OtherDevice bo(accounts, "u-bo");
    await(bo.biz.qrScan(token));
    auto* page = open(new ui::auth::QrConfirmPage(token));
    ASSERT_TRUE(waitUntil([&] { return !page->error().isEmpty(); }));
    EXPECT_TRUE(shown(page, "qrCannot"));
    EXPECT_EQ(need<QLabel>(page, "qrError")->text(), "This QR code was scanned by another account");
    EXPECT_FALSE(shown(page, "qrConfirm"));
    nav->push(new QWidget);
}

// Cancelling does more than close the page: the offer ends as expired at the back end, so the code
// cannot be left waiting as scanned.
TEST_F(QrConfirm, CancelTellsTheBackEndAndCloses) {
    accounts.addAccount("u-ann", "ann", api::md5Hex("pw"));
    signInAs("u-ann");
    const QString token = offer();
    nav->push(new QWidget);
    auto* page = open(new ui::auth::QrConfirmPage(token));
    ASSERT_TRUE(waitUntil([&] { return page->scanned().has_value(); }));
    ASSERT_TRUE(click(page, "qrCancel"));
    ASSERT_TRUE(waitUntil([&] { return nav->depth() == 1; }));
    EXPECT_EQ(qr.offer(token)->status, "expired");
}

// Takes offer() and signInAs() from QrConfirm and adds picture files for the album route.
class Scan : public QrConfirm {
protected:
    // QImage::save picks the format from the file name's suffix, so the name needs one such as
    // ".png". The returned path has the form the picture hook gives.
    QString picture(const QString& name, const QImage& image) {
        const QString path = dir.filePath(name);
        image.save(path);
        return path;
    }
    // The folder and its pictures are deleted with the fixture, after the test body has finished.
    QTemporaryDir dir;
};

TEST_F(Scan, APictureOfASignInCodeOpensTheConfirmation) {
    accounts.addAccount("u-ann", "ann", api::md5Hex("pw"));
    signInAs("u-ann");
    const QString token = offer();
    const QString link = "https://zolva.app/ql/" + token;
    QString chosen = picture("code.png", ui::auth::qrImage(link));
    // Answers in place of a file dialog. A coroutine lambda keeps its captures in the lambda
    // object, so both the hook and chosen have to stay alive until the picture has been picked.
    ui::auth::hooks().pickPicture = [&chosen](QWidget*) -> QCoro::Task<QString> {
        co_return chosen;
    };
    nav->push(new QWidget);
    auto* scan = open(new ui::auth::ScanPage);
    ASSERT_TRUE(click(scan, "scanAlbum"));
    ASSERT_TRUE(waitUntil([&] {
        return qobject_cast<ui::auth::QrConfirmPage*>(nav->top()) != nullptr;
    }));
    // The opener and the confirmation make two; a scanner left on the stack would make three.
    EXPECT_EQ(nav->depth(), 2) << "the confirmation replaces the scanner";
    auto* confirm = qobject_cast<ui::auth::QrConfirmPage*>(nav->top());
    ASSERT_TRUE(waitUntil([&] { return confirm->scanned().has_value(); }));
    ui::auth::hooks().pickPicture = nullptr;
}

// Text that is no sign-in code is offered to the share-link hook first, and only when that
// declines does the page show its hint and go on scanning.
TEST_F(Scan, PicturesAndTextsThatAreNoSignInCode) {
    start();
    QStringList routed;
    // Records what it is offered and declines it by returning false.
    ui::auth::hooks().openShareLink = [&routed](QString link, QWidget*) -> QCoro::Task<bool> {
        routed << link;
        co_return false;
    };
    QImage blank(320, 320, QImage::Format_RGB32);
    blank.fill(Qt::white);
    QString chosen = picture("blank.png", blank);
    ui::auth::hooks().pickPicture = [&chosen](QWidget*) -> QCoro::Task<QString> {
        co_return chosen;
    };
    auto* scan = open(new ui::auth::ScanPage);
    ASSERT_TRUE(click(scan, "scanAlbum"));
    // The photo is read on a worker.
    EXPECT_TRUE(waitUntil([&] { return toast() == tr("scan.noQrInImage"); })) << toast().toStdString();

    // Each link breaks one rule: the first has 47 characters where a token has 48, the second has
    // the right length but capital letters.
    const QString short47 = "https://zolva.app/ql/" + QString(47, 'a');
    const QString upper = "https://zolva.app/ql/" + QString(48, 'A');
    for (const QString& text : {short47, upper, QString("just words")}) {
        await(scan->handle(text));
        EXPECT_EQ(scan->hint(), tr("scan.notOurs")) << text.toStdString();
        EXPECT_FALSE(scan->busy()) << "scanning resumes";
    }
    // One entry for each of the three texts; the blank picture held no text to pass on.
    EXPECT_EQ(routed.size(), 3);
    EXPECT_EQ(nav->top(), scan);
    ui::auth::hooks().pickPicture = nullptr;
    ui::auth::hooks().openShareLink = nullptr;
}

// A camera can report one code in several frames. Both calls are made before either is awaited, so
// the second arrives while the first may still be running, and still only one page opens.
TEST_F(Scan, TheSameCodeTwiceOpensOneConfirmation) {
    accounts.addAccount("u-ann", "ann", api::md5Hex("pw"));
    signInAs("u-ann");
    const QString link = "https://zolva.app/ql/" + offer();
    nav->push(new QWidget);
    auto* scan = open(new ui::auth::ScanPage);
    auto first = scan->handle(link);
    auto second = scan->handle(link);
    // Both tasks are awaited before the depth is checked, so a late second page could not slip
    // past.
    await(std::move(first));
    await(std::move(second));
    EXPECT_EQ(nav->depth(), 2);
    EXPECT_TRUE(qobject_cast<ui::auth::QrConfirmPage*>(nav->top()));
}

}  // namespace
}  // namespace fenk::test
