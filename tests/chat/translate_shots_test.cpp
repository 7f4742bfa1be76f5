// Pictures of translated rows with the draft translation bar, and of the
// scheduled messages page, light and dark, for a look by eye.
#include "chat_fixture.h"

#include "api/biz_api.h"
#include "im/pipeline/pipeline_wiring.h"
#include "im/pipeline/tr_settings.h"
#include "ui/chat/translate/chat_translation.h"
#include "ui/chat/translate/draft_translation.h"
#include "ui/scheduled/scheduled_msgs_page.h"
#include "ui/theme/theme_controller.h"

namespace fenk::test {
namespace {

using backend::HttpReply;
using backend::HttpRequest;
using ui::Brightness;

// The server's answers are fixed in SetUp, so the pictures show the same translations on each run.
// As in the other picture tests, the parameter chooses both the theme and the file suffix.
class TranslateShots : public ChatTest, public ::testing::WithParamInterface<Brightness> {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        // Tr is a single shared instance; resetting it keeps settings and translations of an
        // earlier test out of these pictures.
        Tr::resetInstance();
        // The lambda looks at im on each call and not just now, so it gives null until there is a
        // connection and the real api afterwards.
        pipeline::attachBiz([this]() -> api::BizApi* { return im ? &im->biz() : nullptr; });
        // The "auto" list names the chat with Bob, so his messages are translated without anyone
        // asking.
        backend.server.replyJson("GET", "/biz/me/translate",
                                 {{"available", true}, {"draftButton", true}, {"auto", {"si_alice_bob"}}});
        // Answers by message id so that one picture holds both outcomes: a request for m1, m3 and
        // m5 gets a text for the first and last and "failed" for m3.
        backend.server.on("POST", "/biz/msgs/translate", [](const HttpRequest& r) {
            Json items = Json::array();
            for (const Json& it : r.json().value("items", Json::array())) {
                const std::string id = it["clientMsgID"];
                Json item{{"clientMsgID", id}, {"status", id == "m3" ? "failed" : "ok"}};
                if (id == "m1") item["text"] = "嘿！我们周六还去吗？";
                if (id == "m5") item["text"] = "好的。我找到了一条沿东山脊的小路，大约14公里，中途有个湖。";
                items.push_back(item);
            }
            return HttpReply::json({{"items", items}});
        });
        backend.server.replyJson("POST", "/biz/msgs/translate/draft", {{"text", "明天见，七点在湖边"}, {"via", "demo"}});
        // One row for each look of the page: a plain text, a file with a caption, a failed message
        // with its error, and one being sent. The caption sits in "ex" as JSON inside a string, so
        // it is parsed a second time.
        backend.server.replyJson(
            "GET", "/biz/msgs/scheduled",
            {{"scheduled",
              Json::array({{{"id", "s1"}, {"at", "2030-06-01T07:30:00Z"}, {"contentType", 101},
                            {"content", {{"content", "Happy birthday! Hope you have a wonderful day 🎂"}}}},
                           {{"id", "s2"}, {"at", "2030-06-02T18:00:00Z"}, {"contentType", 105},
                            {"content", {{"fileName", "trail-map.pdf"}}}, {"ex", R"({"caption":"the route"})"}},
                           {{"id", "s3"}, {"at", "2030-06-03T09:00:00Z"}, {"contentType", 101},
                            {"content", {{"content", "Reminder: bring the thermos"}}}, {"status", "failed"},
                            {"err", "not a member of the conversation"}},
                           {{"id", "s4"}, {"at", "2030-06-04T09:00:00Z"}, {"contentType", 114},
                            {"content", {{"text", "Yes, I'll be there"}}}, {"status", "sending"}}})}});
        ui::themes().setMode(GetParam() == Brightness::Dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        clock.clock.advance(ui::ThemeController::kAnimationMs);
    }
    void TearDown() override {
        ui::themes().setMode(ui::ThemeMode::Light);
        clock.clock.advance(ui::ThemeController::kAnimationMs);
        ChatTest::TearDown();
        Tr::resetInstance();
        // The hook set in SetUp holds this fixture's address, so it is replaced before the fixture
        // is destroyed.
        pipeline::attachBiz([]() -> api::BizApi* { return nullptr; });
    }
    void shot(const QString& name) {
        processEvents();
        const QString suffix = GetParam() == Brightness::Dark ? "dark" : "light";
        EXPECT_TRUE(grabPng(nav.get(), shotsDir() + "/chat_" + name + "_" + suffix + ".png"));
    }
};

TEST_P(TranslateShots, TranslatedRowsAndTheDraftBar) {
    start();
    const std::vector<std::pair<std::string, std::string>> lines = {
        {"bob", "Hey! Are we still on for Saturday?"},
        {"alice", "Yes, of course"},
        {"bob", "Bring the map"},
        {"alice", "Sure"},
        {"bob", "Great. I found a trail up the east ridge, about 14 km with a lake halfway."},
    };
    Json list = Json::array();
    for (size_t n = 0; n < lines.size(); ++n) list.push_back(textFrom(lines[n].first, int(n) + 1, lines[n].second));
    ASSERT_EQ(stub().seed({{"messages", list}}), "");
    ChatPage* page = open(bobChat(), QSize(520, 720));
    // The messages and the translation settings come from separate requests, so both must have
    // arrived before the clock moves on.
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad && Tr::I().available; }));
    // Longer than the 250 ms that rows wait on screen before their batch is asked for.
    advance(300);
    advance(10);
    draftOf(page)._toggleDraft();
    page->composer()->setText("See you tomorrow at seven by the lake");
    // The draft bar translates 600 ms after the last change of the text, so this step brings its
    // result into the picture.
    advance(600);
    advance(10);
    shot("translated");
}

TEST_P(TranslateShots, ScheduledPage) {
    start();
    ChatPage* page = open(bobChat(), QSize(480, 560));
    auto* list = new ui::scheduled::ScheduledMsgsPage(im->biz(), page->who().cid, {});
    nav->push(list);
    // The page fetches its rows itself after it is made; a picture before that would lack them.
    ASSERT_TRUE(waitUntil([&] { return list->loaded(); }));
    settle();
    shot("scheduled");
}

// Two tests in two themes give four files, from chat_translated_light.png to
// chat_scheduled_dark.png.
INSTANTIATE_TEST_SUITE_P(Themes, TranslateShots, ::testing::Values(Brightness::Light, Brightness::Dark));

}  // namespace
}  // namespace fenk::test
