// The group call's ways in from a group chat as start-up wires them: the
// header's call button and the banner of a running call, the banner's tap
// reaching the service, and neither in a group I am no longer in. The
// root view lays the group-call host under the one-to-one call's.
#include "app/gcall_wiring.h"
#include "calls/call_service.h"
#include "chat/chat_fixture.h"
#include "gcalls/fake_relay.h"
#include "gcalls/gcall_service.h"
#include "services/i18n.h"
#include "ui/chat/frame/chat_frame.h"
#include "ui/chat/message_list.h"
#include "ui/chat/rows/gcall_record_block.h"
#include "ui/gcalls/gcall_banner.h"
#include "ui/gcalls/gcall_entry.h"
#include "ui/groups/group_hooks.h"
#include "ui/theme/theme_controller.h"
#include "im/session/account_exit.h"

#include <QTest>

namespace fenk::test {
namespace {

class GcallChatTest : public ChatTest {
protected:
    void TearDown() override {
        ui::chat::frame::ChatFrame::groupCallHook() = {};
        ui::groups::groupHooks().groupCallAdminSwitch = {};
        app::gcallRelayEngine() = engineBefore;
        ui::chat::rows::gcallRecordStartHook() = {};
        calls::CallService::busyElsewhere = {};
        account_exit::endCalls() = {};
        ui::ThemeController::I().setMode(ui::ThemeMode::Light);
        clock.clock.advance(ui::ThemeController::kAnimationMs);
        ChatTest::TearDown();
    }
    static ImConversation groupChat(const char* id, const char* name) {
        return ImConversation(Json{{"conversationID", std::string("sg_") + id}, {"conversationType", 3},
                                   {"groupID", id}, {"showName", name}});
    }
    gcalls::GcallService service;
    gcalls::RelayEngine* engineBefore = app::gcallRelayEngine();
};

TEST_F(GcallChatTest, HeaderButtonAndBannerOfARunningCallInMyGroupOnly) {
    backend.server.replyJson("GET", "/biz/gcalls/mine", {{"call", nullptr}});
    backend.server.replyJson(
        "GET", "/biz/gcalls/group/{gid}",
        {{"call", {{"callID", "gc1"}, {"groupID", "g1"}, {"media", "video"}, {"createdAt", kT0}, {"count", 2},
                   {"participants", {{{"uid", "bob"}}, {{"uid", "carol"}}}}}},
         {"adminOnly", false}});
    Im& i = start();
    app::wireGroupCalls(i, service);
    i.hooks.callServicesReady();
    ASSERT_EQ(stub().seed({{"groups",
                            {Json{{"groupID", "g1"}, {"groupName", "Team"},
                                  {"members", {Json{{"userID", "alice"}, {"roleLevel", 20}},
                                               Json{{"userID", "bob"}, {"roleLevel", 100}}}}},
                             Json{{"groupID", "g3"}, {"groupName", "Old"},
                                  {"members", {Json{{"userID", "bob"}, {"roleLevel", 100}}}}}}}}),
              "");
    settle();
    // Each appearance on a page made under it (screens take the theme's colours when made).
    ChatPage* page = nullptr;
    ui::gcalls::GcallBanner* banner = nullptr;
    for (const bool dark : {false, true}) {
        if (page) close(page);
        ui::ThemeController::I().setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        advance(ui::ThemeController::kAnimationMs);
        page = open(groupChat("g1", "Team"), {520, 640});
        auto* frame = page->frame();
        ASSERT_TRUE(frame->groupCallButton() && frame->groupCallBanner()) << "the app sets both";
        ASSERT_TRUE(waitUntil([&] { return frame->groupCallButton()->isVisible(); }))
            << "offered once the group is known";
        banner = qobject_cast<ui::gcalls::GcallBanner*>(frame->groupCallBanner());
        ASSERT_TRUE(waitUntil([&] { return banner->isVisible(); }));
        EXPECT_EQ(banner->text(), i18n::t("gcall.banner.text", {{"n", 2}}));
        EXPECT_TRUE(grabPng(nav.get(), shotsDir() + (dark ? "/gcall-chat-dark.png" : "/gcall-chat.png")));
    }
    // A tap joins through the service; this back end has no media relay, so
    // the join fails, the failure is told and the banner asks again.
    const int loads = requestsTo("/biz/gcalls/group/g1");
    banner->join();
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/biz/gcalls/group/g1") > loads; }));
    auto* toast = find(nav.get(), "toast");
    ASSERT_TRUE(toast);
    EXPECT_FALSE(toast->accessibleName().isEmpty());
    EXPECT_EQ(service.phase, gcalls::GcallPhase::idle);
    close(page);

    ChatPage* old = open(groupChat("g3", "Old"));
    ASSERT_TRUE(waitUntil([&] { return old->groupState().notMember; }));
    settle();
    EXPECT_FALSE(old->frame()->groupCallButton()->isVisible()) << "not a member: no call";
    EXPECT_FALSE(old->bannerSlot()->isVisible());
}


// The record written into the group when a call ended: its bubble starts a
// new call of the same media in the group, through the app's wiring; this
// back end has no group-call routes, and users read what that means.
TEST_F(GcallChatTest, ACallRecordsBubbleStartsANewCallOfItsMedia) {
    FakeRelayEngine media;
    app::gcallRelayEngine() = &media;
    backend.server.replyJson("GET", "/biz/gcalls/mine", {{"call", nullptr}});
    backend.server.replyJson("GET", "/biz/gcalls/group/{gid}", {{"call", nullptr}, {"adminOnly", false}});
    Im& i = start();
    app::wireGroupCalls(i, service);
    i.hooks.callServicesReady();
    Json record = textFrom("bob", 1);
    record.erase("textElem");
    record["groupID"] = "g1";
    record["recvID"] = "";
    record["sessionType"] = 3;
    record["contentType"] = 110;
    record["customElem"] = {{"data", R"({"gcall":{"callID":"gc0","media":"video","secs":754,"count":3}})"}};
    ASSERT_EQ(stub().seed({{"groups",
                            {Json{{"groupID", "g1"}, {"groupName", "Team"},
                                  {"members", {Json{{"userID", "alice"}, {"roleLevel", 20}},
                                               Json{{"userID", "bob"}, {"roleLevel", 100}}}}}}},
                           {"messages", {record}}}),
              "");
    settle();
    ChatPage* page = open(groupChat("g1", "Team"), {520, 640});
    ASSERT_TRUE(waitUntil([&] { return page->frame()->_groupCallOffered(); }));
    EXPECT_TRUE(grabPng(nav.get(), shotsDir() + "/gcall-record-bubble.png"));
    QWidget* viewport = page->list()->viewport();
    std::optional<QPoint> at;
    for (int y = 0; y < viewport->height() && !at; y += 2)
        for (int x = 0; x < viewport->width() && !at; x += 3) {
            QString key;
            if (page->list()->hitAt({x, y}, &key).action == "gcallcard" && key == "m1") at = QPoint(x, y);
        }
    ASSERT_TRUE(at) << "the record is drawn as its own tappable bubble";
    QTest::mouseClick(viewport, Qt::LeftButton, {}, *at);
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/biz/gcalls") > 0; }));
    const auto& asked = backend.server.last();
    EXPECT_EQ(asked.rawPath, "/biz/gcalls");
    const Json body = Json::parse(asked.body.toStdString(), nullptr, false);
    EXPECT_EQ(jsafe::text(body, "groupID"), "g1");
    EXPECT_EQ(jsafe::text(body, "media"), "video") << "a new call of the record's media";
    ASSERT_TRUE(waitUntil([&] { return find(nav.get(), "toast") != nullptr; }));
    EXPECT_EQ(find(nav.get(), "toast")->accessibleName(), i18n::t("gcall.err.unavailable"));
    EXPECT_EQ(service.phase, gcalls::GcallPhase::idle);
    close(page);
}

}  // namespace
}  // namespace fenk::test
