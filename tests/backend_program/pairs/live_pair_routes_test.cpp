// Live-location shares, pairs and the Us lock on the fenk-backend program:
// only the two people of a share or pair see or change it, time windows end
// shares, and a wrong PIN counts down to a wait.
#include "backend_program/backend_process.h"

#include "api/auth_api.h"
#include "api/biz_api.h"
#include "backend/messaging/live_share_book.h"

#include <qcoro/qcoronetworkreply.h>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace fenk;
using fenk::test::await;

namespace {

// Plays alice, bob and carol against the running program through the app's own REST client, and
// checks which of them may see or change a share, a pair or a lock. Refusals reach the client as
// exceptions, which a helper turns into plain status numbers to compare. Shares and pairs move
// through states (invited, running, ended), so the steps within a test build on each other. Time
// windows are tested apart, on the share book alone with a clock the test moves by hand, since
// real minutes would be too long to wait.
constexpr int kLiveDeadline = 30'000;

// Gives 0 when the call succeeds and the HTTP status when the program refuses it. Any other
// exception passes through and fails the test. The task is taken as an rvalue because it can only
// be moved.
template <typename T>
int liveStatus(QCoro::Task<T>&& task) {
    try {
        await(std::move(task), kLiveDeadline);
        return 0;
    } catch (const api::BizException& e) {
        return e.status;
    }
}

class LivePairRoutesTest : public ::testing::Test {
protected:
    QString tokenOf(const char* user, const char* password) {
        api::AuthApi auth(QStringLiteral("device-live"));
        auto task = auth.loginWith({user, password, {}, {}});
        return await(std::move(task), kLiveDeadline).imToken;
    }

    // Declared before the program so that the folder exists when it starts, and is removed only
    // after the program object is gone.
    QTemporaryDir dir;
    test::BackendProcess backend{dir.path()};
};

// The address is taken by value: the coroutine keeps its own copy while suspended, where a
// reference to the caller's temporary could dangle.
QCoro::Task<std::pair<int, QByteArray>> tileGet(QString url) {
    static auto* nam = new QNetworkAccessManager;  // lives for the process
    QNetworkReply* reply = nam->get(QNetworkRequest{QUrl(url)});
    co_await reply;
    // An error status does not throw here, so a 404 can be read like a 200. With no HTTP answer at
    // all the attribute is empty and gives 0.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    co_return std::pair{status, body};
}

}  // namespace

TEST_F(LivePairRoutesTest, GeneratedTilesOnTheGridOnly) {
    const auto [status, png] = await(tileGet(backend.origin() + "/tiles/3/4/4.png"), kLiveDeadline);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(QImage::fromData(png, "PNG").size(), QSize(256, 256));
    // Zoom 3 has 2^3 = 8 columns and rows, numbered 0 to 7, so 8 is the first one outside. Tile
    // 0/0 exists at any zoom, so the first two rows are refused for their zoom alone.
    for (const char* bad : {"/tiles/2/0/0.png", "/tiles/19/0/0.png", "/tiles/3/8/0.png", "/tiles/3/-1/0.png",
                            "/tiles/3/x/0.png"})
        EXPECT_EQ(await(tileGet(backend.origin() + bad), kLiveDeadline).first, 404) << bad;
}

TEST_F(LivePairRoutesTest, OnlyTheTwoOfAShareSeeOrChangeIt) {
    const QString alice = tokenOf("alice", "alice-demo-1"), bob = tokenOf("bob", "bob-demo-2"),
                  carol = tokenOf("carol", "carol-demo-3");
    // The client asks for the token through a function that refers to the local string, so the
    // string has to outlive the client.
    api::BizApi a([&] { return alice; }, [] { return QString(); });
    api::BizApi b([&] { return bob; }, [] { return QString(); });
    api::BizApi c([&] { return carol; }, [] { return QString(); });

    const auto share = await(a.inviteLive("u1002", 60), kLiveDeadline);
    ASSERT_TRUE(share);
    EXPECT_TRUE(share->pending());
    EXPECT_EQ(share->peer, "u1002");

    EXPECT_EQ(liveStatus(c.liveShare(share->id)), 404) << "a stranger learns nothing";
    EXPECT_EQ(liveStatus(c.liveOp(share->id, "accept")), 404);
    // Alice may see this share, so she gets 403 for the wrong role where carol got 404. An action
    // that comes too early is a 409.
    EXPECT_EQ(liveStatus(a.liveOp(share->id, "accept")), 403) << "the inviter cannot accept";
    EXPECT_EQ(liveStatus(b.liveOp(share->id, "pause")), 409) << "nothing to pause before it runs";
    EXPECT_EQ(liveStatus(a.inviteLive("u1001", 15)), 400) << "not with oneself";
    // A day has 1440 minutes; this is one more.
    EXPECT_EQ(liveStatus(a.inviteLive("u1002", 1441)), 400);

    // A point sent before the share runs is not shown.
    await(b.putLivePoint({31.2, 121.4, 5}, 80), kLiveDeadline);
    await(b.liveOp(share->id, "accept"), kLiveDeadline);
    EXPECT_FALSE(await(a.liveShare(share->id), kLiveDeadline).peer);
    // Place and battery differ from the earlier point, so the checks below can tell which of the
    // two is shown.
    await(b.putLivePoint({31.25, 121.45, 5}, 79), kLiveDeadline);
    const auto detail = await(a.liveShare(share->id), kLiveDeadline);
    ASSERT_TRUE(detail.share && detail.peer);
    EXPECT_EQ(detail.share->status, "active");
    EXPECT_TRUE(detail.share->until);
    EXPECT_DOUBLE_EQ(detail.peer->lat, 31.25);
    EXPECT_EQ(detail.peer->battery, 79);

    await(b.liveOp(share->id, "pause"), kLiveDeadline);
    const auto paused = await(a.liveShare(share->id), kLiveDeadline);
    EXPECT_TRUE(paused.share->pausedPeer);
    EXPECT_FALSE(paused.peer) << "a paused peer's point is withheld";

    // Latitude ends at 90 and a battery at 100 percent; each call breaks just one of these.
    EXPECT_EQ(liveStatus(b.putLivePoint({91, 0, 1}, std::nullopt)), 400);
    EXPECT_EQ(liveStatus(b.putLivePoint({0, 0, 1}, 101)), 400);

    await(a.liveOp(share->id, "stop"), kLiveDeadline);
    // An ended share can still be opened by its id, though the list of shares no longer has it.
    EXPECT_EQ(await(b.liveShare(share->id), kLiveDeadline).share->status, "ended");
    EXPECT_TRUE(await(b.liveShares(), kLiveDeadline).isEmpty());
}

TEST_F(LivePairRoutesTest, PairsAndTheUsLock) {
    const QString alice = tokenOf("alice", "alice-demo-1"), bob = tokenOf("bob", "bob-demo-2");
    api::BizApi a([&] { return alice; }, [] { return QString(); });
    api::BizApi b([&] { return bob; }, [] { return QString(); });

    await(a.invitePair("u1002", "couple", true, "2024-02-14"), kLiveDeadline);
    ASSERT_TRUE(await(b.pairs(), kLiveDeadline).incomingFrom("u1001"));
    // Accepting looks for an invitation from the person named. Bob sent none, hence 404 and not
    // 403.
    EXPECT_EQ(liveStatus(a.acceptPair("u1002", true)), 404) << "one cannot accept one's own invitation";
    await(b.acceptPair("u1001", true), kLiveDeadline);
    const api::PairsStatus st = await(a.pairs(), kLiveDeadline);
    ASSERT_TRUE(st.of("u1002"));
    EXPECT_TRUE(st.of("u1002")->isPublic);
    EXPECT_EQ(await(b.publicPairs("u1001"), kLiveDeadline).size(), 1);

    await(a.proposePair("u1002", "", "2023-01-01"), kLiveDeadline);
    EXPECT_EQ(liveStatus(a.agreePair("u1002")), 403) << "the proposer does not answer";
    await(b.agreePair("u1001"), kLiveDeadline);
    // Bob's agreement has put the proposed day in force, in place of the one from the invitation.
    const api::PairRecord tl = await(a.pairTimeline("u1002", 480), kLiveDeadline);
    EXPECT_EQ(tl.since, "2023-01-01");
    // A lower bound, because the number of days grows with the calendar.
    EXPECT_GT(tl.days, 365);

    await(b.endPair("u1001"), kLiveDeadline);
    const api::PairHistory h = await(a.pairHistory(0), kLiveDeadline);
    ASSERT_EQ(h.ended.size(), 1);
    await(a.deletePairHistory(h.ended[0].id), kLiveDeadline);
    EXPECT_TRUE(await(a.pairHistory(0), kLiveDeadline).ended.isEmpty());
    EXPECT_EQ(await(b.pairHistory(0), kLiveDeadline).ended.size(), 1) << "deleting is per person";

    // The PIN: tries count down, then a wait.
    await(a.setUsPin("1234"), kLiveDeadline);
    EXPECT_EQ(liveStatus(a.setUsPin("9999", QString("0000"))), 403) << "changing needs the present PIN";
    await(a.verifyUsPin("1234"), kLiveDeadline);
    int last = 0;
    // Keeps only the last status: the fifth wrong try is the one that starts the wait.
    for (int i = 0; i < 5; ++i) last = liveStatus(a.verifyUsPin("0000"));
    EXPECT_EQ(last, 429);
    try {
        // Even the right PIN has to be refused during the wait; if it is taken, the line below
        // reports a failure.
        await(a.verifyUsPin("1234"), kLiveDeadline);
        ADD_FAILURE() << "locked out";
    } catch (const api::BizException& e) {
        EXPECT_EQ(e.status, 429);
        EXPECT_GT((*e.data)["wait"].get<int>(), 0);
    }
    // Bob never set a PIN, so he gets 409 rather than alice's 429.
    EXPECT_EQ(liveStatus(b.verifyUsPin("1234")), 409) << "bob's lock is his own";
}

TEST(LiveShareBook, TimeWindowsEndShares) {
    Json data = {{"friends", Json::array()}};
    qint64 now = 1'000'000;
    // The book reads the time through this function, so changing now moves its clock. Times are in
    // milliseconds.
    backend::LiveShareBook book(data, [&] { return now; });
    const auto anyone = [](const QString&) { return true; };

    const auto timed = book.invite("u1", {{"peer", "u2"}, {"minutes", 15}}, anyone);
    ASSERT_EQ(timed.status, 200);
    const QString id = QString::fromStdString(timed.body["id"].get<std::string>());
    // Bob's invitation finds the open share and returns it. Its 60 minutes do not replace the 15,
    // as the times below show.
    EXPECT_EQ(book.invite("u2", {{"peer", "u1"}, {"minutes", 60}}, anyone).body["id"], timed.body["id"])
        << "one open share per pair";
    now += 10 * 60'000;  // the time runs from the accept, not the invite
    ASSERT_EQ(book.act("u2", id, "accept").status, 200);
    // Accepted at 1,600,000, the 15 minutes end at 2,500,000. This step reaches 2,440,000, still
    // active; the next minute lands exactly on the end, which already counts as ended. Counted
    // from the invitation, the share would have ended at 1,900,000.
    now += 14 * 60'000;
    EXPECT_EQ(book.detail("u1", id).body["share"]["status"], "active");
    now += 60'000;
    EXPECT_EQ(book.detail("u1", id).body["share"]["status"], "ended");
    EXPECT_EQ(book.act("u1", id, "pause").status, 409);

    // 0 minutes runs until stopped.
    const auto open = book.invite("u1", {{"peer", "u2"}, {"minutes", 0}}, anyone);
    const QString openID = QString::fromStdString(open.body["id"].get<std::string>());
    book.act("u2", openID, "accept");
    // The LL keeps the product in 64 bits: 30 days are 2,592,000,000 ms, more than a 32-bit int
    // can hold.
    now += 30LL * 24 * 3600'000;
    EXPECT_EQ(book.detail("u2", openID).body["share"]["status"], "active");
    // An end time of 0 stands for no end.
    EXPECT_EQ(book.detail("u2", openID).body["share"]["until"], 0);
    // The function passed in decides whether the peer may be invited; its false becomes a 403.
    EXPECT_EQ(book.invite("u1", {{"peer", "u3"}, {"minutes", 5}}, [](const QString&) { return false; }).status, 403);
}
