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

#include <QPushButton>

namespace fenk::test {
namespace {

using backend::HttpReply;
using backend::HttpRequest;
using ui::scheduled::ScheduleItem;
namespace sm = ui::scheduled_messages;

class ScheduledTest : public ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        Tr::resetInstance();
        pipeline::attachBiz([this]() -> api::BizApi* { return im ? &im->biz() : nullptr; });
        savedPick = sm::pickScheduleTime();
        sm::pickScheduleTime() = [this](QWidget*, QDateTime start) -> QCoro::Task<std::optional<QDateTime>> {
            proposed = start;
            co_return picked;
        };
        backend.server.on("GET", "/biz/msgs/scheduled", [this](const HttpRequest&) {
            if (failList) return HttpReply::json({{"error", "down"}}, 400);
            return HttpReply::json({{"scheduled", listed}});
        });
        backend.server.on("POST", "/biz/msgs/scheduled", [this](const HttpRequest& r) {
            if (failAddAfter >= 0 && added.size() >= size_t(failAddAfter)) return HttpReply::json({{"error", "full"}}, 400);
            Json record = r.json();
            record["id"] = "s" + std::to_string(added.size() + 1);
            added.push_back(record);
            return HttpReply::json(record);
        });
        backend.server.replyJson("PUT", "/biz/msgs/scheduled/{id}", Json::object());
        backend.server.replyJson("POST", "/biz/msgs/scheduled/{id}/send", Json::object());
        backend.server.replyJson("DELETE", "/biz/msgs/scheduled/{id}", Json::object());
    }
    void TearDown() override {
        sm::pickScheduleTime() = savedPick;
        ui::scheduled::ChatScheduling::uploadHook() = nullptr;
        ChatTest::TearDown();
        Tr::resetInstance();
        pipeline::attachBiz([]() -> api::BizApi* { return nullptr; });
    }
    QDateTime now() const { return clock.clock.now(); }

    sm::PickScheduleTime savedPick;
    std::optional<QDateTime> picked, proposed;
    Json listed = Json::array();
    std::vector<Json> added;
    int failAddAfter = -1;
    bool failList = false;
};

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
    ASSERT_TRUE(waitUntil([&] { return !page->firstLoad(); }));
    page->setReplyTo(page->messages().front());
    page->composer()->setText("  see you then ");
    picked = now().addSecs(7200);
    await(page->scheduling()->_scheduleText());
    settle();
    ASSERT_EQ(added.size(), 1u);
    const Json& body = added.front();
    EXPECT_EQ(body["contentType"], 114);
    EXPECT_EQ(body["content"]["text"], "see you then");
    EXPECT_EQ(body["content"]["quoteMessage"]["clientMsgID"], "m1");
    EXPECT_EQ(body["conversationID"], "si_alice_bob");
    EXPECT_EQ(page->composer()->text(), "");
    EXPECT_FALSE(page->replyTo().has_value());
    // A plain text; a time refused schedules nothing.
    page->composer()->setText("later");
    picked = now().addSecs(30);
    await(page->scheduling()->_scheduleText());
    EXPECT_EQ(added.size(), 1u);
    EXPECT_EQ(page->composer()->text(), "later");
    picked = now().addSecs(120);
    await(page->scheduling()->_scheduleText());
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added.back()["contentType"], 101);
    EXPECT_EQ(added.back()["content"]["content"], "later");
}

TEST_F(ScheduledTest, MediaGoOneByOneCaptionFirstAndAFailureHandsBackTheRest) {
    start();
    ChatPage* page = open();
    ui::scheduled::ChatScheduling::uploadHook() = [](ScheduleItem item) -> QCoro::Task<std::pair<qint64, Json>> {
        co_return std::pair<qint64, Json>{102, Json{{"sourcePicture", {{"url", item.path.toStdString()}}}}};
    };
    const QList<ScheduleItem> three = {{ScheduleItem::Kind::image, "a.png", "a.png"},
                                       {ScheduleItem::Kind::image, "b.png", "b.png"},
                                       {ScheduleItem::Kind::image, "c.png", "c.png"}};
    auto rest = await(page->scheduling()->_scheduleMedia(three, "  the lake ", now().addSecs(600)));
    EXPECT_TRUE(rest.isEmpty());
    ASSERT_EQ(added.size(), 3u);
    EXPECT_EQ(added[0]["ex"], R"({"caption":"the lake"})");
    EXPECT_EQ(added[1]["ex"], "");
    EXPECT_EQ(added[2]["ex"], "");

    // The back end refuses the second of three: the first stays, two come back.
    added.clear();
    failAddAfter = 1;
    rest = await(page->scheduling()->_scheduleMedia(three, "again", now().addSecs(600)));
    EXPECT_EQ(added.size(), 1u);
    ASSERT_EQ(rest.size(), 2);
    EXPECT_EQ(rest.front().path, "b.png");
}

TEST_F(ScheduledTest, PageSendsNowReschedulesDeletesAndReloadsEveryThirtySeconds) {
    listed = Json::array({{{"id", "s1"}, {"conv", "si_alice_bob"}, {"at", "2030-01-01T08:00:00Z"},
                           {"contentType", 101}, {"content", {{"content", "hello"}}}, {"ex", ""}},
                          {{"id", "s2"}, {"conv", "si_alice_bob"}, {"contentType", 114},
                           {"content", {{"text", "quoted words"}}}, {"status", "failed"}, {"err", "gone"}}});
    start();
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return page->scheduling()->count() == 2; }));
    EXPECT_EQ(page->composer()->args().scheduledCount, 2);
    // Shared: a load may still answer after the test body ends.
    auto handed = std::make_shared<QList<ScheduledMsg>>();
    auto pageLoads = std::make_shared<int>(0);
    auto* list = new ui::scheduled::ScheduledMsgsPage(im->biz(), page->cid(), [handed, pageLoads](QList<ScheduledMsg> l) {
        *handed = l;
        ++*pageLoads;
    });
    nav->push(list);
    ASSERT_TRUE(waitUntil([&] { return list->loaded(); }));
    ASSERT_EQ(list->items().size(), 2);
    EXPECT_EQ(ui::scheduled::ScheduledMsgsPage::_preview(list->items()[1]), "quoted words");
    EXPECT_EQ(handed->size(), 2);

    const auto loads = [pageLoads] { return *pageLoads; };
    int before = loads();
    await(list->act("s1", "now"));
    EXPECT_EQ(requestsTo("/biz/msgs/scheduled/s1/send"), 1);
    EXPECT_EQ(loads(), before + 1) << "every action reloads";

    picked = now().addSecs(5000);
    await(list->act("s1", "time"));
    EXPECT_EQ(proposed, list->items()[0].at->toLocalTime()) << "the pickers start at the message's time";
    ASSERT_EQ(requestsTo("/biz/msgs/scheduled/s1"), 1);
    EXPECT_EQ(backend.server.requests()[backend.server.requestCount() - 2].method, "PUT");

    // Delete asks first; confirmed here through the dialog's button.
    const int beforeDelete = loads();
    ui::launch(list, list->act("s2", "delete"));
    QPushButton* ok = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (ok = nav->findChild<QPushButton*>("confirmOk")) != nullptr; }));
    ok->click();
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/biz/msgs/scheduled/s2") == 1 && loads() == beforeDelete + 1; }));

}

TEST_F(ScheduledTest, ThePageReloadsEveryThirtySeconds) {
    start();
    nav = std::make_unique<ui::Navigator>();
    nav->resize(480, 560);
    nav->show();
    auto loads = std::make_shared<int>(0);
    auto* list = new ui::scheduled::ScheduledMsgsPage(im->biz(), "si_alice_bob", [loads](QList<ScheduledMsg>) { ++*loads; });
    nav->push(list);
    ASSERT_TRUE(waitUntil([&] { return list->loaded(); }));
    EXPECT_EQ(*loads, 1);
    advance(29'999);
    EXPECT_EQ(*loads, 1);
    advance(1);
    EXPECT_TRUE(waitUntil([&] { return *loads == 2; })) << "the page reloads after 30 s";
}

}  // namespace
}  // namespace fenk::test
