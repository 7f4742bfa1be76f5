// Scheduled messages from the chat and on their page, over the local back end:
// the time window, a reply scheduled as a quote, media one by one with the
// caption on the first and a partial failure that hands back only the rest,
// and the page's send-now, reschedule and delete with its 30 s reload.
#include "chat_fixture.h"

#include "api/biz_api.h"
#include "im/pipeline/pipeline_wiring.h"
#include "im/pipeline/tr_settings.h"
#include "ui/scheduled/chat_scheduling.h"
#include "ui/scheduled/schedule_time.h"
#include "ui/scheduled/scheduled_msgs_page.h"

#include "media/video_probe.h"
#include "ui/composer/attach/send_preview.h"

#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>

namespace fenk::test {
namespace {

using backend::HttpReply;
using backend::HttpRequest;
using ui::scheduled::ScheduleItem;
namespace sm = ui::scheduled_messages;

// Puts a small scheduling service behind the chat: posted messages collect in added, the list
// request is answered from listed or added, and the time picker is replaced by a function that
// returns picked. Tests set these fields, act on the page, then read what arrived.
class ScheduledTest : public ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        Tr::resetInstance();
        // The function looks up im at the time of each call, so it can be attached before the
        // client exists and gives null until then.
        pipeline::attachBiz([this]() -> api::BizApi* { return im ? &im->biz() : nullptr; });
        // The picker is a hook shared by the whole process, so the previous one is saved here and
        // put back in TearDown.
        savedPick = sm::pickScheduleTime();
        // Answers at once without a dialog and notes the time it was asked to start from. An empty
        // picked stands for a picker closed without a choice.
        sm::pickScheduleTime() = [this](QWidget*, QDateTime start) -> QCoro::Task<std::optional<QDateTime>> {
            proposed = start;
            co_return picked;
        };
        backend.server.on("GET", "/biz/msgs/scheduled", [this](const HttpRequest&) {
            if (failList) return HttpReply::json({{"error", "down"}}, 400);
            if (listAdded) return HttpReply::json({{"scheduled", Json(added)}});
            return HttpReply::json({{"scheduled", listed}});
        });
        // The limit is tested before the record is stored, so a refused message leaves no trace in
        // added. Accepted ones are echoed with an id taken from the count, s1 for the first.
        backend.server.on("POST", "/biz/msgs/scheduled", [this](const HttpRequest& r) {
            if (failAddAfter >= 0 && added.size() >= size_t(failAddAfter)) return HttpReply::json({{"error", "full"}}, 400);
            Json record = r.json();
            record["id"] = "s" + std::to_string(added.size() + 1);
            added.push_back(record);
            return HttpReply::json(record);
        });
        // Changing, sending and deleting answer with an empty object and leave the lists as they
        // are, so tests check these actions by counting requests, not by looking at the items.
        backend.server.replyJson("PUT", "/biz/msgs/scheduled/{id}", Json::object());
        backend.server.replyJson("POST", "/biz/msgs/scheduled/{id}/send", Json::object());
        backend.server.replyJson("DELETE", "/biz/msgs/scheduled/{id}", Json::object());
    }
    // The hooks hold pointers to this fixture or to locals of a test body, so they are cleared
    // before those could be called again. The last line swaps the captured this for a function
    // that gives null.
    void TearDown() override {
        sm::pickScheduleTime() = savedPick;
        ui::scheduled::ChatScheduling::uploadHook() = nullptr;
        media::setVideoProber({});
        ChatTest::TearDown();
        Tr::resetInstance();
        pipeline::attachBiz([]() -> api::BizApi* { return nullptr; });
    }
    QDateTime now() const { return clock.clock.now(); }

    sm::PickScheduleTime savedPick;
    // Input and output of the replaced picker: the test sets picked beforehand, and proposed
    // receives the start time.
    std::optional<QDateTime> picked, proposed;
    Json listed = Json::array();
    std::vector<Json> added;
    // How many posts are accepted before the rest are refused; -1 switches the limit off.
    int failAddAfter = -1;
    bool failList = false;
    bool listAdded = false;  // the list answers what was added

    // Media dropped on the chat, for the send preview.
    QString mediaFile(const QString& name, qint64 bytes = 16) {
        const QString p = dir.filePath(name);
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(bytes, 'x'));
        return p;
    }
    // Saves a real PNG, because its width and type are read back from the scheduled message.
    QString picture(const QString& name, int side) {
        QImage image(side, side, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString p = dir.filePath(name);
        EXPECT_TRUE(image.save(p, "PNG"));
        return p;
    }
    // Closed previews may still be children of the navigator, so the open one is searched for;
    // null means that none is open.
    ui::SendPreview* preview() {
        for (auto* p : nav->findChildren<ui::SendPreview*>())
            if (ui::isOpen(p)) return p;
        return nullptr;
    }
    // Belongs to the fixture and not to a test body, so the files are still there for uploads that
    // run after a helper has returned.
    QTemporaryDir dir;
};

// Both ends of the window are inclusive: 60 seconds and 365 days pass, one second less or one
// minute more does not. The exact limits can be tested because now() reads the test clock, which
// does not move between choosing a time and checking it.
TEST_F(ScheduledTest, TheWindowRunsFromSixtySecondsToAYear) {
    start();
    ChatPage* page = open();
    struct Case {
        const char* what;
        qint64 aheadSecs;
        bool kept;
    };
    for (const Case& c : {Case{"59 s", 59, false}, Case{"60 s", 60, true},
                          Case{"365 days", 365LL * 24 * 3600, true},
                          Case{"365 days and a minute", 365LL * 24 * 3600 + 60, false}}) {
        picked = now().addSecs(c.aheadSecs);
        const auto answer = await(sm::askScheduleTime(page));
        EXPECT_EQ(answer.has_value(), c.kept) << c.what;
    }
    EXPECT_EQ(proposed, now().addSecs(3600)) << "without a time, now plus one hour is proposed";
}

TEST_F(ScheduledTest, AReplyIsScheduledAsAQuoteAndTheComposerKeepsNewText) {
    start();
    seedHistory(2);
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
    replyOf(page).setReplyTo(page->messages().front());
    // The spaces around the text are there to be trimmed, as the check on the quote's text shows.
    page->composer()->setText("  see you then ");
    picked = now().addSecs(7200);
    await(schedulingOf(page)._scheduleText());
    settle();
    ASSERT_EQ(added.size(), 1u);
    // This refers to an element of a vector that grows with the next post and may move its
    // storage, so it is read in full before anything else is scheduled.
    const Json& body = added.front();
    EXPECT_EQ(body["contentType"], 114);
    EXPECT_EQ(body["content"]["text"], "see you then");
    EXPECT_EQ(body["content"]["quoteMessage"]["clientMsgID"], "m1");
    EXPECT_EQ(body["conversationID"], "si_alice_bob");
    // Once the message is accepted, the text and the pending reply are cleared together. If the
    // reply stayed, the next text would be scheduled as a quote too.
    EXPECT_EQ(page->composer()->text(), "");
    EXPECT_FALSE(replyOf(page).replyTo().has_value());
    // A plain text; a time refused schedules nothing.
    page->composer()->setText("later");
    // Thirty seconds are below the minimum of 60, so no request is made and the text stays for
    // another try.
    picked = now().addSecs(30);
    await(schedulingOf(page)._scheduleText());
    EXPECT_EQ(added.size(), 1u);
    EXPECT_EQ(page->composer()->text(), "later");
    picked = now().addSecs(120);
    await(schedulingOf(page)._scheduleText());
    ASSERT_EQ(added.size(), 2u);
    // With the reply gone the same action yields type 101, whose text lies under content, where a
    // quote has type 114 and keeps it under text.
    EXPECT_EQ(added.back()["contentType"], 101);
    EXPECT_EQ(added.back()["content"]["content"], "later");
}

TEST_F(ScheduledTest, MediaGoOneByOneCaptionFirstAndAFailureHandsBackTheRest) {
    start();
    ChatPage* page = open();
    // Replaces the upload by a fixed answer made of content type and content. The named files need
    // not exist, and the test is left with the order, the caption and the handling of failures.
    ui::scheduled::ChatScheduling::uploadHook() = [](ScheduleItem item) -> QCoro::Task<std::pair<qint64, Json>> {
        co_return std::pair<qint64, Json>{102, Json{{"sourcePicture", {{"url", item.path.toStdString()}}}}};
    };
    const QList<ScheduleItem> three = {{ScheduleItem::Kind::image, "a.png", "a.png"},
                                       {ScheduleItem::Kind::image, "b.png", "b.png"},
                                       {ScheduleItem::Kind::image, "c.png", "c.png"}};
    auto rest = await(schedulingOf(page)._scheduleMedia(three, "  the lake ", now().addSecs(600)));
    EXPECT_TRUE(rest.isEmpty());
    ASSERT_EQ(added.size(), 3u);
    // The caption is trimmed and goes with the first item alone; the others get an empty ex, so it
    // does not show up three times.
    EXPECT_EQ(added[0]["ex"], R"({"caption":"the lake"})");
    EXPECT_EQ(added[1]["ex"], "");
    EXPECT_EQ(added[2]["ex"], "");

    // The back end refuses the second of three: the first stays, two come back.
    added.clear();
    // The limit compares with the size of added, which was emptied just before. So a.png is
    // accepted, b.png is refused, and the returned list starts at the item that failed.
    failAddAfter = 1;
    rest = await(schedulingOf(page)._scheduleMedia(three, "again", now().addSecs(600)));
    EXPECT_EQ(added.size(), 1u);
    ASSERT_EQ(rest.size(), 2);
    EXPECT_EQ(rest.front().path, "b.png");
}

TEST_F(ScheduledTest, ThePreviewUploadsAndSchedulesMediaThatTheListShows) {
    start();
    ChatPage* page = open();
    // The list request now returns what was posted, so the wait for three scheduled messages below
    // also proves that the chat loaded its list again.
    listAdded = true;
    // The probe reports no result, which makes the .mp4 take the path of a video without a frame.
    media::setVideoProber([](QString) -> QCoro::Task<std::optional<media::VideoProbe>> { co_return std::nullopt; });
    picked = now().addSecs(3600);
    page->composer()->setText("  for tomorrow ");
    // A picture, a video and a text file are dropped together to follow three kinds through one
    // preview, in this order.
    attachOf(page)._onDrop({picture("sky.png", 12), mediaFile("clip.mp4", 64), mediaFile("notes.txt")});
    ASSERT_TRUE(waitUntil([&] { return preview() != nullptr; }));
    ASSERT_TRUE(preview()->schedulable());
    preview()->schedule();
    ASSERT_TRUE(waitUntil([&] { return schedulingOf(page).scheduled().size() == 3; }));
    EXPECT_EQ(page->composer()->text(), "");
    EXPECT_TRUE(page->messages().empty()) << "nothing is sent now";
    ASSERT_EQ(added.size(), 3u);
    const Json& pic = added[0];
    EXPECT_EQ(pic["contentType"], 102);
    // value() takes a default for an absent key, so a field that was not filled in fails the
    // comparison instead of throwing.
    EXPECT_EQ(pic["content"]["sourcePicture"].value("width", 0), 12);
    EXPECT_EQ(pic["content"]["sourcePicture"].value("type", std::string()), "image/png");
    EXPECT_NE(pic["content"]["sourcePicture"].value("url", std::string()), "");
    EXPECT_EQ(pic["content"]["bigPicture"], pic["content"]["sourcePicture"]);
    EXPECT_EQ(pic["ex"], R"({"caption":"for tomorrow"})");
    EXPECT_EQ(added[1]["contentType"], 105) << "a video without a frame is scheduled as a file";
    EXPECT_EQ(added[1]["content"].value("fileName", std::string()), "clip.mp4");
    EXPECT_EQ(added[2]["contentType"], 105);
    // 16 is the default length written by mediaFile.
    EXPECT_EQ(added[2]["content"].value("fileSize", 0), 16);
    EXPECT_EQ(added[2]["ex"], "");
    EXPECT_EQ(callCount("upload_file"), 3);
}

TEST_F(ScheduledTest, APartlyFailedScheduleOffersOnlyTheRestAgain) {
    start();
    ChatPage* page = open();
    listAdded = true;
    int uploads = 0;
    // Counts uploads and fails the second by throwing, so a succeeds and b stops the round before
    // c is tried. The counter is captured by reference, and TearDown drops the hook after the
    // test.
    ui::scheduled::ChatScheduling::uploadHook() = [&uploads](ScheduleItem item) -> QCoro::Task<std::pair<qint64, Json>> {
        if (++uploads == 2) throw std::runtime_error("disk full");
        co_return std::pair<qint64, Json>{105, Json{{"fileName", item.name.toStdString()}, {"sourceUrl", "x"}}};
    };
    picked = now().addSecs(600);
    page->composer()->setText("three notes");
    attachOf(page)._onDrop({mediaFile("a.txt"), mediaFile("b.txt"), mediaFile("c.txt")});
    ASSERT_TRUE(waitUntil([&] { return preview() != nullptr; }));
    preview()->schedule();
    // Waits for a preview with two items, since the first one held three and may still be open
    // when the upload fails.
    ASSERT_TRUE(waitUntil([&] { return uploads == 2 && preview() && preview()->items().size() == 2; }));
    EXPECT_EQ(preview()->items().front().name, "b.txt");
    EXPECT_EQ(preview()->caption(), "") << "the caption went with the first, which was scheduled";
    EXPECT_EQ(added.size(), 1u);
    picked = now().addSecs(600);  // the stand-in picker hands its answer over once
    preview()->schedule();
    ASSERT_TRUE(waitUntil([&] { return added.size() == 3; })) << uploads << " uploads";
    // The first round made two uploads, a and the failed b; the second adds b and c, which gives
    // four. Five would mean that a was uploaded again and scheduled twice.
    EXPECT_EQ(uploads, 4) << "only b and c were uploaded again";
    EXPECT_EQ(added[1]["content"]["fileName"], "b.txt");
}

TEST_F(ScheduledTest, PageSendsNowReschedulesDeletesAndReloadsEveryThirtySeconds) {
    // The two entries cover different shapes: s1 is a text with a time, s2 a failed quote without
    // one. They are set before start() so that the first load already returns them, and the failed
    // one counts too.
    listed = Json::array({{{"id", "s1"}, {"conv", "si_alice_bob"}, {"at", "2030-01-01T08:00:00Z"},
                           {"contentType", 101}, {"content", {{"content", "hello"}}}, {"ex", ""}},
                          {{"id", "s2"}, {"conv", "si_alice_bob"}, {"contentType", 114},
                           {"content", {{"text", "quoted words"}}}, {"status", "failed"}, {"err", "gone"}}});
    start();
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return schedulingOf(page).count() == 2; }));
    EXPECT_EQ(page->composer()->args().scheduledCount, 2);
    // Shared: a load may still answer after the test body ends.
    auto handed = std::make_shared<QList<ScheduledMsg>>();
    auto pageLoads = std::make_shared<int>(0);
    auto* list = new ui::scheduled::ScheduledMsgsPage(im->biz(), page->who().cid,
                                                      [handed, pageLoads](QList<ScheduledMsg> l) {
                                                          *handed = l;
                                                          ++*pageLoads;
                                                      });
    nav->push(list);
    ASSERT_TRUE(waitUntil([&] { return list->loaded(); }));
    ASSERT_EQ(list->items().size(), 2);
    // The words of a quote lie under text and not under content as in a plain message, so the
    // preview has to choose by content type.
    EXPECT_EQ(ui::scheduled::ScheduledMsgsPage::_preview(list->items()[1]), "quoted words");
    EXPECT_EQ(handed->size(), 2);

    const auto loads = [pageLoads] { return *pageLoads; };
    // Loads are compared with a count taken just before the action, because the page has already
    // loaded at least once.
    int before = loads();
    await(list->act("s1", "now"));
    EXPECT_EQ(requestsTo("/biz/msgs/scheduled/s1/send"), 1);
    EXPECT_EQ(loads(), before + 1) << "every action reloads";

    picked = now().addSecs(5000);
    await(list->act("s1", "time"));
    EXPECT_EQ(proposed, list->items()[0].at->toLocalTime()) << "the pickers start at the message's time";
    // This path does not include the earlier request to s1/send, so the one hit is the change of
    // time.
    ASSERT_EQ(requestsTo("/biz/msgs/scheduled/s1"), 1);
    // The reload that follows the action is the last request, which makes the PUT the one before
    // it.
    EXPECT_EQ(backend.server.requests()[backend.server.requestCount() - 2].method, "PUT");

    // Delete asks first; confirmed here through the dialog's button.
    const int beforeDelete = loads();
    // The action is launched and not awaited: it waits for the answer to the dialog, and awaiting
    // it here would block before the button could be clicked.
    ui::launch(list, list->act("s2", "delete"));
    QPushButton* ok = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (ok = nav->findChild<QPushButton*>("confirmOk")) != nullptr; }));
    ok->click();
    // Both the request and one further reload are awaited, so the test does not end between the
    // two.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/biz/msgs/scheduled/s2") == 1 && loads() == beforeDelete + 1; }));

}

TEST_F(ScheduledTest, ThePageReloadsEveryThirtySeconds) {
    start();
    // A fresh navigator holds the list page alone. No chat is opened, so the count covers the
    // loads of this page.
    nav = std::make_unique<ui::Navigator>();
    nav->resize(480, 560);
    nav->show();
    auto loads = std::make_shared<int>(0);
    auto* list = new ui::scheduled::ScheduledMsgsPage(im->biz(), "si_alice_bob", [loads](QList<ScheduledMsg>) { ++*loads; });
    nav->push(list);
    ASSERT_TRUE(waitUntil([&] { return list->loaded(); }));
    EXPECT_EQ(*loads, 1);
    // One millisecond short of 30 s must not reload, and the next step completes 30,000 ms.
    // Testing both sides pins the interval.
    advance(29'999);
    EXPECT_EQ(*loads, 1);
    advance(1);
    // The timer fires during advance, but the answer from the local back end arrives later, so the
    // second load is waited for and not checked at once.
    EXPECT_TRUE(waitUntil([&] { return *loads == 2; })) << "the page reloads after 30 s";
}

}  // namespace
}  // namespace fenk::test
