// The group call's ways in from a group chat as start-up wires them: the
// header's call button and the banner of a running call, the banner's tap
// reaching the service, and neither in a group I am no longer in. The
// root view lays the group-call host under the one-to-one call's.
#include "app/gcall_wiring.h"
#include "calls/call_service.h"
#include "chat/chat_fixture.h"
#include "gcalls/gcall_service.h"
#include "services/i18n.h"
#include "ui/chat/frame/chat_frame.h"
#include "ui/gcalls/gcall_banner.h"
#include "ui/gcalls/gcall_entry.h"
#include "ui/groups/group_hooks.h"
#include "ui/theme/theme_controller.h"

namespace fenk::test {
namespace {

class GcallChatTest : public ChatTest {
protected:
    void TearDown() override {
        ui::chat::frame::ChatFrame::groupCallHook() = {};
        ui::groups::groupHooks().groupCallAdminSwitch = {};
        calls::CallService::busyElsewhere = {};
        ui::ThemeController::I().setMode(ui::ThemeMode::Light);
        clock.clock.advance(ui::ThemeController::kAnimationMs);
        ChatTest::TearDown();
    }
    static ImConversation groupChat(const char* id, const char* name) {
        return ImConversation(Json{{"conversationID", std::string("sg_") + id}, {"conversationType", 3},
                                   {"groupID", id}, {"showName", name}});
    }
    gcalls::GcallService service;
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
    ASSERT_TRUE(waitUntil([&] { return old->notMember(); }));
    settle();
    EXPECT_FALSE(old->frame()->groupCallButton()->isVisible()) << "not a member: no call";
    EXPECT_FALSE(old->bannerSlot()->isVisible());
}

}  // namespace
}  // namespace fenk::test
