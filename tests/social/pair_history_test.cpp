// The pair history as the app wires it: the PIN gate that never unlocks the
// space, the sections of the history page, hiding and deleting an ended
// pair on this side only, the timeline of an active pair replaced by the
// back end's answer, and the card pages with their exports.
#include "us_fixture.h"

#include "engine/clock.h"
#include "im/pair_history/pair_history.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/modal.h"
#include "ui/theme/theme_controller.h"
#include "im/kinds/live_reporter.h"
#include "im/kinds/live_shares.h"
#include "im/kinds/live_tips.h"
#include "ui/moments/compose_media.h"
#include "ui/moments/compose_page.h"
#include "ui/us/cards/pair_card_page.h"
#include "ui/us/pair_distance.h"
#include "ui/us/pair_flows.h"
#include "ui/us/pair_history_page.h"
#include "ui/us/pair_timeline_list.h"

#include <QImage>
#include <QThread>

#include <atomic>

namespace fenk::test {
namespace {

using i18n::t;
using ui::us::PairHistoryPage;

// n is written even when it is 0, as for the start marks, which count no days.
Json milestone(const char* type, const char* date, int n = 0) {
    return {{"type", type}, {"date", date}, {"n", n}};
}

// The one record with stats and with canShowPeer, which the tests of the card options rely on. Day
// counts include both ends: day 100 after 2024-02-14 is 2024-05-23.
Json activeBob() {
    return {{"id", "r-bob"},        {"peer", "bob"},
            {"kind", "couple"},     {"since", "2024-02-14"},
            {"days", 420},          {"peerName", "Bob"},
            {"canShowPeer", true},  {"milestones", {milestone("start", "2024-02-14"), milestone("days", "2024-05-23", 100)}},
            {"stats", {{"messages", 1234}, {"photos", 56}}}};
}
// Runs through 2021 and 2022, the two years the ring test expects. It has neither stats nor
// canShowPeer, so the matching card options stay away.
Json endedCarol() {
    return {{"id", "r-carol"},  {"peer", "carol"},       {"kind", "bestie"},
            {"since", "2021-03-01"}, {"endDate", "2022-06-30"}, {"days", 487},
            {"peerName", "Carol"}, {"milestones", {milestone("start", "2021-03-01"), milestone("end", "2022-06-30", 487)}}};
}
// Hidden and without a peerName: the list only counts it until it is unfolded, and then titles it
// as gone. The 366 days are the whole leap year 2020.
Json endedGone() {
    return {{"id", "r-gone"},   {"peer", "zed"},   {"kind", "bro"},  {"since", "2020-01-01"},
            {"endDate", "2020-12-31"}, {"days", 366}, {"peerGone", true}, {"hidden", true}};
}

// Adds to the space fixture a history answer for alice and the way to the history page through the
// settings.
class PairHistoryTest : public UsSpaceTest {
protected:
    // The fixture answers by path; the time-zone offset rides in the query.
    QString historyPath() const { return "/biz/pairs/history"; }
    // Replaces any earlier answer, so a loop can call it for each case. It has to run before the
    // page that loads the history is shown.
    void serveHistory(Json active, Json ended) {
        replies["alice"][historyPath()] = {{"active", std::move(active)}, {"ended", std::move(ended)}};
    }
    // Taps the settings page's history row, as the app wires it.
    void openFromSettings(ui::Navigator& nav) {
        auto* settings = new ui::us::UsSettingsPage(*space);
        nav.push(settings);
        showSized(&nav, 420, 760);
        click(settings, "us-history");
        // Handles what the click has queued. A page that first asks a server may still be missing
        // afterwards, so callers wait for it.
        processEvents();
    }
    // Null as long as another page is on top, which lets it serve as a condition to wait on.
    PairHistoryPage* shownHistory(ui::Navigator& nav) {
        return qobject_cast<PairHistoryPage*>(nav.top());
    }
};

TEST_F(PairHistoryTest, PinGateAsksOnlyWhilePrivateAndNeverUnlocks) {
    wiredAlice();
    serveHistory(Json::array(), Json::array());
    ASSERT_TRUE(ui::us::pairHistoryHook()) << "the app sets the history hook";
    // A PIN is asked when the lock is on and the space is either hidden or not unlocked. An
    // unlocked space that is not hidden opens the history at once, and so does a lock that is off.
    struct Case {
        const char* name;
        bool on, hidden, unlocked;
        const char* typed;  // nullptr: no PIN asked
        bool opens;
    } cases[] = {
        {"lock off", false, false, false, nullptr, true},
        {"on, open, not hidden", true, false, true, nullptr, true},
        {"hidden while open asks", true, true, true, "2468", true},
        {"locked, right PIN", true, false, false, "2468", true},
        {"locked, wrong PIN", true, false, false, "1357", false},
        {"locked, not a PIN", true, false, false, "12", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each case, so that none starts with the tries or the state left by the one
        // before.
        lockServer.pin = "2468";
        lockServer.tries = 5;
        lockServer.state = {{"on", c.on}, {"hidden", c.hidden}, {"autoLock", 60}};
        // The server's state is loaded first and the local flag set after it, so the flag has the
        // value of the case when the row is tapped.
        await(lock().load("alice"));
        if (c.unlocked) lock().unlocked.set(true); else lock().lock();
        // Taken after the load, so that a higher count later on can only come from the PIN that
        // was typed.
        const int calls = lockServer.calls;
        ui::Navigator nav;
        openFromSettings(nav);
        if (c.typed) {
            ASSERT_TRUE(waitUntil([&] { return find<QWidget>(&nav, "usPinDialog") != nullptr; }));
            auto* field = nav.findChild<ui::us::PinField*>();
            ASSERT_TRUE(field);
            field->setText(c.typed);
            click(&nav, "pinOk");
        }
        if (c.opens) {
            ASSERT_TRUE(waitUntil([&] { return shownHistory(nav) != nullptr; }));
        } else {
            // A wrong PIN shows as one more call to the lock server. "12" makes no call, so the
            // wait lets it through at once and the check below relies on the events processed
            // here.
            ASSERT_TRUE(waitUntil([&] { return lockServer.calls > calls || std::string(c.typed) == "12"; }));
            processEvents();
            EXPECT_EQ(shownHistory(nav), nullptr);
        }
        if (c.typed && std::string(c.typed) == "12") {
            EXPECT_EQ(lockServer.calls, calls) << "text that is not a PIN is never sent";
        }
        EXPECT_EQ(lock().unlocked.get(), c.unlocked) << "the history's PIN does not open the space";
    }
}

TEST_F(PairHistoryTest, SectionsFollowTheHistoryAndItsHiddenEntries) {
    wiredAlice();
    // A section title appears only with entries under it. The hidden entry shows as a count in a
    // row of its own, and the hint comes with the ended pairs.
    struct Case {
        const char* name;
        Json active, ended;
        QStringList rows;
    } cases[] = {
        {"empty", Json::array(), Json::array(), {t("pairsHist.sub"), t("pairsHist.empty")}},
        {"one active", Json::array({activeBob()}), Json::array(),
         {t("pairsHist.sub"), t("pairsHist.active"), "Bob", t("pairsHist.makeRing")}},
        {"all kinds", Json::array({activeBob()}), Json::array({endedCarol(), endedGone()}),
         {t("pairsHist.sub"), t("pairsHist.active"), "Bob", t("pairsHist.ended"), "Carol",
          t("pairsHist.hiddenSec", {{"n", 1}}), t("pairsHist.hint"), t("pairsHist.makeRing")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serveHistory(c.active, c.ended);
        ui::Navigator nav;
        auto* page = new PairHistoryPage(*space);
        nav.push(page);
        showSized(&nav, 420, 760);
        // The page loads by itself once it is shown, so the rows are compared only when a history
        // has arrived.
        ASSERT_TRUE(waitUntil([&] { return page->history().has_value(); }));
        EXPECT_EQ(page->list()->rowTexts(), c.rows);
        // The canned answer is found by path alone, so a missing offset would go unnoticed without
        // a look at the raw request. Each match overwrites the flag, so the last history request
        // in the list decides.
        bool sentTz = false;
        for (const auto& r : backend.server.requests())
            if (r.rawPath == "/biz/pairs/history") sentTz = r.target.endsWith("?tz=" + QByteArray::number(ui::us::tzMinutes()));
        EXPECT_TRUE(sentTz) << "the local offset goes with the request";
        // Only this case has ended entries to work on. The steps build on each other: unfold, hide
        // carol, then delete the gone peer's entry.
        if (std::string(c.name) == "all kinds") {
            grabPng(&nav, shotsDir() + "/pair_history.png");
            // Unfolding shows the gone peer's entry under its section row.
            page->list()->setHistory(*page->history(), true);
            EXPECT_TRUE(page->list()->rowTexts().contains(t("pairsHist.gone")));

            // Hiding the only shown ended pair: no ended title, two hidden, folded.
            page->hideEntry("r-carol", true);
            // The request and the changed history are waited for one after the other, because the
            // rows are built from the history and not from the request.
            ASSERT_TRUE(waitUntil([&] { return hitCount("POST /biz/pairs/history/hide") == 1; }));
            ASSERT_TRUE(waitUntil([&] { return pair_history::hiddenEnded(*page->history()).size() == 2; }));
            EXPECT_EQ(page->list()->rowTexts(),
                      QStringList({t("pairsHist.sub"), t("pairsHist.active"), "Bob",
                                   t("pairsHist.hiddenSec", {{"n", 2}}), t("pairsHist.hint"), t("pairsHist.makeRing")}));

            // Deleting asks first, then drops the entry without a reload.
            const int loads = hitCount(("GET " + historyPath()).toUtf8().constData());
            page->deleteEntry("r-gone");
            ASSERT_TRUE(waitUntil([&] { return find<QWidget>(&nav, "confirmOk") != nullptr; }));
            click(&nav, "confirmOk");
            ASSERT_TRUE(waitUntil([&] { return hitCount("POST /biz/pairs/history/delete") == 1; }));
            // Both ended entries were hidden by now; with the deleted one gone, carol's is the one
            // left.
            ASSERT_TRUE(waitUntil([&] { return page->history()->ended.size() == 1; }));
            EXPECT_EQ(hitCount(("GET " + historyPath()).toUtf8().constData()), loads);
        }
    }
}

TEST_F(PairHistoryTest, FailedFirstLoadOffersRetry) {
    wiredAlice();
    // Status and body both report the failure. The handler is set before the page exists, as the
    // page sends its request without being told to.
    backend.server.on("GET", "/biz/pairs/history", [](const backend::HttpRequest&) {
        return backend::HttpReply::json({{"errCode", 500}, {"errMsg", "down"}}, 500);
    });
    ui::Navigator nav;
    auto* page = new PairHistoryPage(*space);
    nav.push(page);
    showSized(&nav, 420, 760);
    // After a failure the history stays empty, so the end of loading is the only thing to wait
    // for.
    ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
    processEvents();
    EXPECT_FALSE(page->history().has_value());
    EXPECT_TRUE(need<QPushButton>(page, "pairHistoryRetry")->isVisible());
    EXPECT_FALSE(page->list()->isVisible());
}

// An active entry names its peer as the rest of the space does: a chat's
// name at once, else the IM record's, looked up; never the raw id.
TEST_F(PairHistoryTest, ActiveEntriesNameTheirPeerAsTheSpaceDoes) {
    wiredAlice();
    // A name remembered from an earlier test would let this one pass without any lookup.
    ui::us::peer_info::forgetForTests();
    ASSERT_EQ(stub().seed({{"users", {{{"userID", "dave"}, {"nickname", "Dave"}, {"faceURL", ""}}}}}), "");
    Json dave = activeBob();
    dave["id"] = "r-dave";
    dave["peer"] = "dave";
    // Without peerName nothing in the record says "Dave", so the name has to come from the seeded
    // user.
    dave.erase("peerName");
    serveHistory(Json::array({activeBob(), dave}), Json::array());
    ui::Navigator nav;
    auto* page = new PairHistoryPage(*space);
    nav.push(page);
    showSized(&nav, 420, 760);
    ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
    const api::PairRecord* entry = page->list()->record("r-dave");
    ASSERT_TRUE(entry);
    // peerOf is asked again on every round, since the first answers may come before the lookup is
    // done.
    EXPECT_TRUE(waitUntil([&] { return page->list()->peerOf(*entry).name == "Dave"; }))
        << "the entry looks its peer up when painted";
    EXPECT_EQ(page->list()->peerOf(*page->list()->record("r-bob")).name, "Bob");
}

TEST_F(PairHistoryTest, ActiveTimelineIsReplacedByTheBackEndsAnswer) {
    wiredAlice();
    // The answer has three milestones where the record given to the page has two, so the number of
    // lines below tells which of them is shown.
    Json fresh = activeBob();
    fresh["milestones"] = {milestone("start", "2024-02-14"), milestone("friend", "2024-03-01"),
                           milestone("today", "2025-04-08", 420)};
    replies["alice"]["/biz/pairs/timeline/bob"] = fresh;
    const api::PairRecord given = api::PairRecord::fromJson(activeBob());
    ui::Navigator nav;
    auto* page = new ui::us::PairRecordPage(*space, given, "Bob", QString());
    nav.push(page);
    showSized(&nav, 420, 760);
    auto* section = page->findChild<ui::us::PairTimelineSection*>();
    ASSERT_TRUE(section);
    // The page already has a record to show, so having one proves nothing; only the end of the
    // fetch tells that the answer is in.
    ASSERT_TRUE(waitUntil([&] { return !section->fetching(); }));
    processEvents();
    ASSERT_TRUE(section->record());
    const auto content = ui::us::timelineContent(*section->record());
    ASSERT_EQ(content.lines.size(), 3);
    EXPECT_FALSE(content.lines[1].filled) << "a friend mark is hollow";
    EXPECT_TRUE(content.lines[2].filled) << "today is filled";
    // Compared with the helper's own text for the same record, so the test does not depend on the
    // wording.
    EXPECT_EQ(content.stats, pair_history::statsText(*pair_history::statsOf(*section->record())));
    grabPng(&nav, shotsDir() + "/pair_record_active.png");

    // An ended entry shows its own milestones and never asks the back end.
    const int before = hits.size();
    // The second argument of fromJson marks the record as ended. The page then builds its list
    // straight from the record, without the section that fetches.
    auto* ended = new ui::us::PairRecordPage(*space, api::PairRecord::fromJson(endedCarol(), true), "Carol", QString());
    nav.push(ended);
    processEvents();
    EXPECT_FALSE(ended->findChild<ui::us::PairTimelineSection*>());
    EXPECT_TRUE(ended->findChild<QWidget*>("pairTimelineList"));
    EXPECT_EQ(hits.size(), before);
}

// The export is drawn at the card's own size: the window it sits in changes nothing.
TEST_F(PairHistoryTest, CardExportsAreIdenticalAtAnyWindowSize) {
    wiredAlice();
    const api::PairRecord bob = api::PairRecord::fromJson(activeBob());
    for (const bool square : {false, true}) {
        SCOPED_TRACE(square ? "square" : "portrait");
        QList<QByteArray> pngs;
        for (const QSize window : {QSize(380, 700), QSize(1200, 1000)}) {
            ui::Navigator nav;
            auto* page = new ui::us::cards::PairCardPage(*space, bob, "Bob");
            nav.push(page);
            // nullopt leaves an option as it is, so only the shape changes here.
            page->setOptions(page->options().copyWith(std::nullopt, square, std::nullopt));
            showSized(&nav, window.width(), window.height());
            const auto png = await(page->preview()->render());
            // A render can come back without a picture, and the next line takes the value out
            // unchecked.
            ASSERT_TRUE(png);
            pngs << *png;
            if (window.width() == 380) grabPng(&nav, shotsDir() + (square ? "/pair_card_square.png" : "/pair_card.png"));
        }
        // The encoded files are compared byte by byte, which is stricter than comparing sizes: one
        // pixel drawn differently is enough to fail.
        EXPECT_EQ(pngs[0], pngs[1]);
        // Both exports are kept only when they differ, so that they can be laid side by side.
        if (pngs[0] != pngs[1]) {
            QImage::fromData(pngs[0], "PNG").save(shotsDir() + "/pair_card_export_a.png");
            QImage::fromData(pngs[1], "PNG").save(shotsDir() + "/pair_card_export_b.png");
        }
        const QImage image = QImage::fromData(pngs[0], "PNG");
        EXPECT_EQ(image.size(), square ? QSize(1080, 1080) : QSize(1080, 1920));
    }
}

// "Post" opens the composer as a public note on the square, the card its picture.
TEST_F(PairHistoryTest, PostingACardOpensAPublicNote) {
    wiredAlice();
    ui::Navigator nav;
    auto* page = new ui::us::cards::PairCardPage(*space, api::PairRecord::fromJson(activeBob()), "Bob");
    nav.push(page);
    showSized(&nav, 420, 760);
    click(page, "card-post");
    // Up to 30 s, because the card has to be drawn and encoded before it can become the composer's
    // picture.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ui::moments::ComposePage*>(nav.top()) != nullptr; }, 30'000));
    auto* composer = qobject_cast<ui::moments::ComposePage*>(nav.top());
    EXPECT_NE(composer->noteRows(), nullptr) << "a note, with its title and topics";
    EXPECT_EQ(composer->visibility().mode, "square");
    EXPECT_TRUE(waitUntil([&] { return composer->media().items().size() == 1; }, 30'000)) << "the card as its picture";
    // Runs the deferred deletions while the navigator and the fixture are still there.
    flushDeletes();
}

// A card is drawn and encoded on a worker, so the window keeps answering
// through an export; the faces come from the preview's avatars.
TEST(PairCardExport, IsDrawnOnAWorkerWithThePreviewsFaces) {
    ui::us::cards::CardPreview preview;
    preview.resize(300, 520);
    preview.show();
    // Atomic because the worker writes it and the test's own thread reads it.
    std::atomic<QThread*> paintedOn{nullptr};
    const QRectF face(20, 20, 60, 60);  // in card units: 3 image pixels each
    preview.setCard(
        false,
        [&](QPainter& p, const ui::us::cards::FacePainter& faces) {
            paintedOn = QThread::currentThread();
            faces(p, face.toRect(), ui::us::cards::CardPerson{{}, "bob", "Bob"});
        },
        {ui::us::cards::CardPerson{{}, "bob", "Bob"}});
    auto rendering = preview.render();
    const auto png = await(std::move(rendering));
    ASSERT_TRUE(png);
    // Checked first because a painter that never ran would leave null here, and null also differs
    // from the current thread, so the next check would pass for nothing.
    EXPECT_NE(paintedOn.load(), nullptr);
    EXPECT_NE(paintedOn.load(), QThread::currentThread());
    const QImage image = QImage::fromData(*png, "PNG");
    EXPECT_EQ(image.size(), QSize(1080, 1920));
    // Three pixels make one card unit: pixel 150, 150 is the point 50, 50, the middle of the face
    // that spans 20 to 80. Pixel 600, 600 is the point 200, 200, well outside it, and stays
    // transparent.
    EXPECT_GT(qAlpha(image.pixel(150, 150)), 0) << "bob's avatar is on the card";
    EXPECT_EQ(qAlpha(image.pixel(600, 600)), 0) << "and nothing else";
}

// The preview's card is drawn on a worker at the size it is shown and
// painted from that picture, the whole card inside the preview's card; a new
// card is drawn again.
TEST(PairCardPreview, IsDrawnOnAWorkerAtTheSizeShown) {
    ui::us::cards::CardPreview preview;
    preview.resize(300, 520);
    preview.show();
    struct Case {
        const char* name;
        QColor card, rightQuarter;
    } cases[] = {{"first card", Qt::red, Qt::green}, {"a new card", Qt::blue, Qt::yellow}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<QThread*> paintedOn{nullptr};
        std::atomic<int> widthPx{0};
        // The case is copied into the painter, while the two atomics are taken by reference
        // because they carry the results out of the worker.
        preview.setCard(false, [&paintedOn, &widthPx, c](QPainter& p, const ui::us::cards::FacePainter&) {
            paintedOn = QThread::currentThread();
            widthPx = p.device()->width();
            const QSizeF size = ui::us::cards::cardSize(false);
            p.fillRect(QRectF(QPointF(0, 0), size), c.card);
            p.fillRect(QRectF(size.width() * 0.75, 0, size.width() * 0.25, size.height()), c.rightQuarter);
        });
        // On the second round the first card had been drawn already, so this also shows that
        // setting a card drops the old picture at once.
        EXPECT_FALSE(preview.drawn());
        ASSERT_TRUE(waitUntil([&] { return preview.drawn(); }));
        EXPECT_NE(paintedOn.load(), QThread::currentThread());
        EXPECT_LT(widthPx.load(), ui::us::cards::kExportWidth) << "at the size shown, not the export's";
        // Across the middle of the preview: the card's colour, then its right quarter.
        const QImage shot = preview.grab().toImage();
        // Counts exact colour matches along one line. The surroundings of the card and blended
        // edge pixels match neither colour and fall out, so the ratio below is about the card
        // alone.
        int card = 0, right = 0;
        for (int x = 0; x < shot.width(); ++x) {
            const QColor px = shot.pixelColor(x, shot.height() / 2);
            card += px == c.card;
            right += px == c.rightQuarter;
        }
        // Without a single card pixel the test has nothing to measure, and the sum below could be
        // 0.
        ASSERT_GT(card, 0);
        // A card cut off at one side would move the share away from a quarter; the 0.03 leaves
        // room for pixels lost at the edges.
        EXPECT_NEAR(double(right) / (card + right), 0.25, 0.03);
    }
}

TEST_F(PairHistoryTest, CardOptionsFollowTheRecord) {
    wiredAlice();
    // The first record can be sent and has stats to switch on or off. The ended one can do neither
    // but gets a note about the peer.
    struct Case {
        const char* name;
        Json record;
        bool ended, send, stats, note;
    } cases[] = {
        {"active with stats", activeBob(), false, true, true, false},
        {"ended without stats", endedCarol(), true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Navigator nav;
        auto* page = new ui::us::cards::PairCardPage(*space, api::PairRecord::fromJson(c.record, c.ended));
        nav.push(page);
        showSized(&nav, 420, 900);
        EXPECT_EQ(find<QWidget>(page, "card-send") != nullptr, c.send);
        EXPECT_EQ(find<QWidget>(page, "card-stats") != nullptr, c.stats);
        EXPECT_EQ(find<QWidget>(page, "card-peer-note") != nullptr, c.note);
        // The texts are built from the page's own input, so they follow the options as the page
        // holds them at this moment.
        const auto texts = ui::us::cards::pairCardTexts(page->input());
        EXPECT_EQ(texts.heading, t(c.ended ? "pairsHist.card.headEnded" : "pairsHist.card.headCouple"));
        EXPECT_EQ(texts.stats.isEmpty(), !c.stats);
        click(page, "card-show-peer");
        // Controls that the click replaced are gone after this, so the next lookup by name cannot
        // find an old one.
        flushDeletes();
        EXPECT_EQ(page->options().showPeer, !c.ended) << "only an ongoing pair that allows it shows the peer";
        click(page, "card-style-ring");
        flushDeletes();
        // Read again after the click, since the texts above were made for the earlier style.
        const auto ring = ui::us::cards::pairCardTexts(page->input());
        EXPECT_TRUE(ring.days.isEmpty()) << "the rings carry the days";
        EXPECT_FALSE(ring.dateLine.startsWith(t("pairsHist.card.days")));
        if (c.ended) grabPng(&nav, shotsDir() + "/pair_card_ended_ring.png");
    }
}

// One day together reads "1 day", not "1 days".
TEST_F(PairHistoryTest, ACardOfOneDayCountsInTheSingular) {
    // The language in use, not the choice: an empty choice means the system's.
    const QString before = i18n::appLang();
    await(i18n::setLang("en"));
    ui::us::cards::PairCardInput in;
    in.record = api::PairRecord::fromJson(activeBob());
    // The same input serves both rounds and only the number of days changes, so a difference in
    // the text comes from that number.
    for (const int days : {1, 2}) {
        in.record.days = days;
        const auto texts = ui::us::cards::pairCardTexts(in);
        EXPECT_EQ(texts.days, QString::number(days));
        // The number stands in days and its unit at the start of dateLine. With the blank and the
        // dot after it, "day · " does not match the plural, so the check tells the two apart.
        EXPECT_TRUE(texts.dateLine.startsWith(days == 1 ? "day · " : "days · ")) << texts.dateLine.toStdString();
    }
    // The language holds for the whole program, so the one in use before is put back for later
    // tests.
    await(i18n::setLang(before));
}

TEST_F(PairHistoryTest, RelationRingOpensOnTheNewestYearWithRecords) {
    wiredAlice();
    const QList<api::PairRecord> past{api::PairRecord::fromJson(endedCarol(), true)};
    ui::Navigator nav;
    auto* page = new ui::us::cards::RelationRingPage(past);
    nav.push(page);
    showSized(&nav, 420, 900);
    EXPECT_EQ(page->year(), 2022) << "records only in past years open on the newest";
    // The newest year comes first. The one pair runs from March 2021 to June 2022 and so yields
    // two years.
    EXPECT_EQ(page->years(), QList<int>({2022, 2021}));
    const auto texts = ui::us::cards::ringCardTexts(page->ring());
    // The legend has one line for a pair, even though this one touches two years.
    EXPECT_EQ(texts.legend.size(), 1);
    grabPng(&nav, shotsDir() + "/relation_ring.png");
    // The year chips show whole inside their strip.
    auto* chip = find<QWidget>(page, "ring-year-2022");
    ASSERT_TRUE(chip);
    // The chip's parent is the content of the strip and that one's parent is the viewport; another
    // layer between them would make this measure the wrong widget.
    const QRect strip = chip->parentWidget()->parentWidget()->rect();  // the strip's viewport
    EXPECT_LE(chip->height(), strip.height()) << "the chip is cut at its foot";
    EXPECT_GE(chip->height(), QFontMetrics(chip->font()).height() + 4) << "its text has room";
    const auto png = await(page->preview()->render());
    ASSERT_TRUE(png);
    EXPECT_EQ(QImage::fromData(*png, "PNG").size(), QSize(1080, 1920));

    // With no records there is no newest year to open on, so the page falls back to the current
    // one and still offers a chip for it.
    auto* empty = new ui::us::cards::RelationRingPage({});
    nav.push(empty);
    processEvents();
    // The year is read from the app's clock, which the fixture controls, and not from the system.
    EXPECT_EQ(empty->year(), Clock::I().now().toLocalTime().date().year());
    EXPECT_EQ(ui::us::cards::ringCardTexts(empty->ring()).summary, t("pairsHist.ring.empty"));
    EXPECT_TRUE(find<QWidget>(empty, "ring-year-" + QString::number(empty->year())));
}

// Start and end days are the server's word: a day of any year draws chips
// and arcs only for the years a pair can have (1970 to now).
TEST_F(PairHistoryTest, RingYearsStayWithinThePossibleYearsWhateverTheDays) {
    wiredAlice();
    const int now = Clock::I().now().toLocalTime().date().year();
    // Still active, so its years run up to now; only the lower limit cuts it.
    Json ancient = activeBob();
    ancient["since"] = "0001-01-01";
    // The opposite case: it starts in 2021, and the end in the year 9999 has to be cut to now.
    Json farEnd = endedCarol();
    farEnd["endDate"] = "9999-12-31";
    const QList<api::PairRecord> records{api::PairRecord::fromJson(ancient, false),
                                         api::PairRecord::fromJson(farEnd, true)};
    ui::Navigator nav;
    auto* page = new ui::us::cards::RelationRingPage(records);
    nav.push(page);
    showSized(&nav, 420, 900);
    // Both ends count: from 1970 to 2026, for example, it is 2026 - 1970 + 1 = 57 years.
    EXPECT_EQ(page->years().size(), now - pair_history::kFirstPairYear + 1);
    EXPECT_EQ(page->years().front(), now);
    EXPECT_EQ(page->years().back(), pair_history::kFirstPairYear);
    // The chips are counted by name as well, since a right list of years does not show that each
    // year got exactly one button.
    EXPECT_EQ(page->findChildren<QPushButton*>(QRegularExpression("^ring-year-")).size(), page->years().size());
    EXPECT_EQ(pair_history::yearArcs(records[0], Clock::I().now()).size(), now - pair_history::kFirstPairYear + 1);
    EXPECT_FALSE(pair_history::yearArcs(records[1], Clock::I().now()).isEmpty());
    EXPECT_LE(pair_history::yearArcs(records[1], Clock::I().now()).back().year, now);
}

// Every new screen in both themes, for the eye: the history, a record, the card and the ring.
TEST_F(PairHistoryTest, ScreensInLightAndDark) {
    wiredAlice();
    serveHistory(Json::array({activeBob()}), Json::array({endedCarol(), endedGone()}));
    // The record page opened below asks for the timeline again, so it needs an answer of its own.
    replies["alice"]["/biz/pairs/timeline/bob"] = activeBob();
    auto& themes = ui::ThemeController::I();
    themes.install();
    for (const bool dark : {false, true}) {
        themes.setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        // The theme change is animated on the fake clock. Advancing by its full length lets the
        // pictures show the final colours instead of a blend.
        clock.clock.advance(ui::ThemeController::kAnimationMs);
        const QString suffix = dark ? "_dark.png" : "_light.png";
        ui::Navigator nav;
        auto* page = new PairHistoryPage(*space);
        nav.push(page);
        showSized(&nav, 420, 760);
        ASSERT_TRUE(waitUntil([&] { return page->history().has_value(); }));
        grabPng(&nav, shotsDir() + "/pair_history" + suffix);
        page->openEntry("r-bob");
        auto* record = qobject_cast<ui::us::PairRecordPage*>(nav.top());
        ASSERT_TRUE(record);
        auto* section = record->findChild<ui::us::PairTimelineSection*>();
        ASSERT_TRUE(section);
        ASSERT_TRUE(waitUntil([&] { return !section->fetching(); }));
        // Clears away what the fetched timeline has replaced before the picture is taken.
        flushDeletes();
        grabPng(&nav, shotsDir() + "/pair_record" + suffix);
        click(record, "pair-make-card");
        auto* card = qobject_cast<ui::us::cards::PairCardPage*>(nav.top());
        ASSERT_TRUE(card);
        flushDeletes();
        grabPng(&nav, shotsDir() + "/pair_card_page" + suffix);
        nav.push(new ui::us::cards::RelationRingPage(pair_history::forRings(*page->history())));
        flushDeletes();
        grabPng(&nav, shotsDir() + "/relation_ring_page" + suffix);
    }
    // The theme controller is shared by the whole program, so it goes back to light, and the
    // animation is run to its end for the tests that follow.
    themes.setMode(ui::ThemeMode::Light);
    clock.clock.advance(ui::ThemeController::kAnimationMs);
}

// The distance needs an active share with the peer, the peer's point from it
// and the user's own fix; without any of them the row says "not shared".
TEST_F(PairHistoryTest, DistanceRowNeedsShareAndBothPoints) {
    Im& i = wiredAlice();
    ui::Navigator nav;
    auto* row = new ui::us::PairDistance(i, "bob");
    nav.push(row);
    showSized(&nav, 420, 200);
    EXPECT_EQ(row->valueText(), t("us.distanceOff"));

    // Two answers are needed: the list names the share with bob, and only the reply for the single
    // share carries his point.
    replies["alice"]["/biz/live-shares/s1"] = {{"share", {{"id", "s1"}, {"peer", "bob"}, {"status", "active"}}},
                                               {"peer", {{"lat", 48.8600}, {"lng", 2.3500}}}};
    replies["alice"]["/biz/live-shares"] = {{"shares", {{{"id", "s1"}, {"peer", "bob"}, {"from", "alice"},
                                                         {"status", "active"}}}}};
    await(i.live().refresh());
    ASSERT_TRUE(waitUntil([&] { return hitCount("GET /biz/live-shares/s1") == 1; }));
    EXPECT_EQ(row->valueText(), t("us.distanceOff")) << "no own fix yet";

    // Nothing is refreshed after this line, so the row has to follow the new fix by itself.
    i.liveReporter().lastFix.set(LiveFix{48.8566, 2.3522, 5});
    // Built with the same helpers the app has, for two points some 410 m apart, so the test does
    // not fix the wording.
    const QString want = live::distanceText(live::distanceMeters(48.8566, 2.3522, 48.8600, 2.3500));
    // With an empty text here, the wait below would be satisfied by a blank row.
    ASSERT_FALSE(want.isEmpty());
    // The peer's point arrives with the share's reply.
    EXPECT_TRUE(waitUntil([&] { return row->valueText() == want; })) << row->valueText().toStdString();

    // The share ends: back to "not shared" without another fetch.
    replies["alice"]["/biz/live-shares"] = {{"shares", Json::array()}};
    await(i.live().refresh());
    processEvents();
    EXPECT_EQ(row->valueText(), t("us.distanceOff"));
    // Still the one request from before: the empty list alone is enough to end the distance.
    EXPECT_EQ(hitCount("GET /biz/live-shares/s1"), 1);
}

// The invite sheet's kind buttons take the chip look, whose checked state the theme draws.
TEST_F(PairHistoryTest, InviteSheetMarksTheChosenKind) {
    wiredAlice();
    ui::Navigator nav;
    auto* base = new QWidget;
    nav.push(base);
    showSized(&nav, 420, 760);
    // Started but not awaited, because the flow lasts until the sheet is answered or closed and
    // the test has to act on the sheet meanwhile.
    ui::launch(base, ui::us::invitePair(base, *space, "carol", "Carol"));
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(&nav, "pairInviteSheet") != nullptr; }));
    processEvents();
    auto* couple = need<QPushButton>(&nav, "kind-couple");
    EXPECT_TRUE(couple->isChecked());
    EXPECT_EQ(couple->property("variant").toString(), "chip");
    need<QPushButton>(&nav, "kind-bestie")->click();
    processEvents();
    // The kinds exclude each other, so choosing bestie has to clear the preselected couple.
    EXPECT_FALSE(couple->isChecked());
    grabPng(&nav, shotsDir() + "/pair_invite_sheet.png");
    // Dismissed: the flow ends without a request.
    ui::closeModal(need<QWidget>(&nav, "pairInviteSheet"), {});
    // The closed sheet may be hidden or already deleted, and both count. It is looked up afresh on
    // each round, as a pointer kept from before could dangle.
    ASSERT_TRUE(waitUntil([&] {
        auto* sheet = find<QWidget>(&nav, "pairInviteSheet");
        return !sheet || !sheet->isVisible();
    }));
    flushDeletes();
    EXPECT_EQ(hitCount("POST /biz/pairs/invite"), 0);
}

}  // namespace
}  // namespace fenk::test
