// Pictures of an open chat, wide and narrow, light and dark, for a look by
// eye (FENK_SHOTS_DIR, else the test profile's "shots" folder).
#include "chat_fixture.h"

#include "im/pipeline/msg_pager.h"
#include "services/preferences.h"
#include "ui/chat/burn/chat_burn.h"
#include "ui/chat/frame/chat_frame.h"
#include "ui/chat/pins/chat_pins.h"
#include "ui/chat/search/chat_search.h"
#include "ui/chat/frame/report_sheet.h"
#include "ui/chat/mention/mention_sheet.h"
#include "ui/composer/toolbar_customize.h"
#include "ui/kit/modal.h"
#include "ui/theme/theme_controller.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace fenk::test {
namespace {

using ui::Brightness;

// Each TEST_P body runs once per Brightness. The parameter picks the theme before the body starts
// and the suffix of the file name, so the light and the dark run write separate pictures.
class ChatShots : public ChatTest, public ::testing::WithParamInterface<Brightness> {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        ui::themes().setMode(GetParam() == Brightness::Dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        // The theme change is animated, so the test clock is moved past its whole length; a
        // picture taken earlier could catch colours between the two themes.
        clock.clock.advance(ui::ThemeController::kAnimationMs);
    }
    void TearDown() override {
        // The theme controller outlives a single test, so a dark run puts Light back. This comes
        // before the base tear-down, while the fixture's clock can still finish the animation.
        ui::themes().setMode(ui::ThemeMode::Light);
        clock.clock.advance(ui::ThemeController::kAnimationMs);
        ChatTest::TearDown();
    }
    // Grabs nav and not the page, so sheets and pushed pages found under nav are in the picture
    // too. shot("wide") in the dark run writes chat_wide_dark.png. A picture that can't be written
    // fails the test without ending it.
    void shot(const QString& name) {
        processEvents();
        const QString suffix = GetParam() == Brightness::Dark ? "dark" : "light";
        EXPECT_TRUE(grabPng(nav.get(), shotsDir() + "/chat_" + name + "_" + suffix + ".png"));
    }
};

TEST_P(ChatShots, OpenChat) {
    Im& i = start();
    const std::vector<std::pair<std::string, std::string>> lines = {
        {"bob", "Hey! Are we still on for Saturday?"},
        {"alice", "Yes, of course"},
        {"bob", "Great. I found a trail up the east ridge, about 14 km with a lake halfway. "
                "We could start early and have lunch by the water."},
        {"alice", "Sounds perfect 🙂"},
        {"alice", "I'll bring the thermos and sandwiches, you bring the map?"},
        {"bob", "Deal"},
    };
    Json list = Json::array();
    // Sequence numbers start at 1, so index 0 becomes message m1 and Alice's "Yes, of course"
    // becomes m2, the id the read receipt below names.
    for (size_t n = 0; n < lines.size(); ++n)
        list.push_back(textFrom(lines[n].first, int(n) + 1, lines[n].second));
    ASSERT_EQ(stub().seed({{"messages", list}}), "");
    // A fresh page for each size: 900 pixels across is above the limit of 600 and gives "wide",
    // 420 gives "narrow".
    for (auto size : {QSize(900, 640), QSize(420, 700)}) {
        ChatPage* page = open(bobChat(), size);
        ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
        // Emits the signal by hand instead of going through the back end. It comes after the first
        // load, when the page already has m2 to mark.
        emit i.readReceipts(Json::array({Json{{"msgIDList", {"m2"}}}}));
        page->composer()->setText("See you at 7");
        shot(size.width() > 600 ? "wide" : "narrow");
        close(page);
    }
    ChatPage* empty = open(ImConversation(Json{{"conversationID", "si_alice_carol"},
                                               {"conversationType", 1},
                                               {"userID", "carol"},
                                               {"showName", "Carol"}}));
    // Without this wait the picture could show a chat still loading instead of an empty one.
    ASSERT_TRUE(waitUntil([&] { return !empty->listState().firstLoad; }));
    shot("empty");
}

// One page goes through the composer's states in turn, and each state is taken back before the
// next one would mix with it. A new state added in between has to undo itself as well.
TEST_P(ChatShots, ComposerStates) {
    start();
    seedHistory(4);
    ChatPage* page = open(bobChat(), QSize(640, 460));
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
    shot("composer_empty");
    page->composer()->setText("Let's meet at the lake at noon and bring the map");
    shot("composer_text");
    replyOf(page).setReplyTo(page->messages()[2]);
    shot("composer_reply");
    // The reply is dropped first, so the edit picture shows an edit alone.
    replyOf(page).setReplyTo(std::nullopt);
    editsOf(page)._startEdit(page->messages()[1]);
    shot("composer_edit");
    editsOf(page)._stopEditing();
    // Works on a copy of the current arguments and hands the whole set back, so whatever the page
    // had set besides the commands is kept.
    ui::ComposerArgs bot = page->composer()->args();
    bot.commands = {{"start", "Start the bot"}, {"help", "What the bot can do"}, {"weather", "Today's weather"}};
    bot.onCommand = [](QString) {};
    page->composer()->setArgs(bot);
    page->composer()->setText("/");
    shot("composer_commands");
    // Copied after the commands went in, so this set still carries them; only the reason for being
    // disabled is new.
    ui::ComposerArgs off = page->composer()->args();
    off.disabledReason = i18n::t("chat.muteMe");
    page->composer()->setArgs(off);
    shot("composer_disabled");
    // Clearing the reason and setting the arguments again makes the composer usable before the
    // toolbar sheet opens.
    off.disabledReason.reset();
    page->composer()->setArgs(off);

    // Launched and not awaited: the test has to run on while the sheet is open, to take its
    // picture and then close it.
    ui::launch(page, ui::showToolbarCustomize(page));
    // nav is what shot() grabs, so this sets the size of the next picture.
    nav->resize(640, 720);
    shot("toolbar_customize");
    ui::closeModal(nav->findChild<ui::ToolbarCustomize*>(), true);
    settle();
    close(page);

    // The group must be known to the stub before its chat opens below; groupID g1 ties the two
    // together.
    ASSERT_EQ(stub().seed({{"groups", {Json{{"groupID", "g1"}, {"groupName", "Team"},
                                            {"members", {Json{{"userID", "alice"}, {"roleLevel", 100}},
                                                         Json{{"userID", "bob"}, {"nickname", "Bob"}},
                                                         Json{{"userID", "carol"}, {"nickname", "Carol"}}}}}}}}),
              "");
    ChatPage* group = open(ImConversation(Json{{"conversationID", "sg_g1"}, {"conversationType", 3},
                                               {"groupID", "g1"}, {"showName", "Team"}}),
                           QSize(640, 560));
    ASSERT_TRUE(waitUntil([&] { return !group->listState().firstLoad; }));
    settle();
    ui::launch(group, mentionsOf(group)._pick());
    // The sheet can exist before its rows do, so the wait asks for both. A sheet not found yet
    // counts as "not ready", not as a failure.
    ASSERT_TRUE(waitUntil([&] {
        auto* sheet = nav->findChild<ui::chat::MentionSheet*>();
        return sheet && sheet->rowIDs().size() == 3;
    }));
    shot("mention_sheet");
    // An empty std::any closes the sheet with nobody picked.
    ui::closeModal(nav->findChild<ui::chat::MentionSheet*>(), std::any{});
    settle();
}

INSTANTIATE_TEST_SUITE_P(Appearances, ChatShots, ::testing::Values(Brightness::Light, Brightness::Dark));

}  // namespace
}  // namespace fenk::test

namespace fenk::test {
namespace {

// The chat's frame: header, stranger banner and pin bar, the pinned list,
// the more menu, search mode, the burn sheet and the report sheet.
class FrameShots : public ChatShots {};

// A single page is led through seven pictures. The server's answers are set before start(), and
// each menu, list or sheet is closed and settled before the next opens, so that no picture shows
// two of them.
TEST_P(FrameShots, Frame) {
    MemoryPreferences devicePrefs;
    // Installed before start() and open(), so code asking for the preferences from then on gets
    // this empty store.
    Preferences::setInstance(&devicePrefs);
    backend.server.replyJson("POST", "/biz/msgs/pins/query",
                             {{"same", false}, {"version", "1"}, {"canPinAll", true},
                              {"pins", {{{"clientMsgID", "m3"}, {"seq", 3}, {"at", 300}, {"forAll", false}},
                                        {{"clientMsgID", "m1"}, {"seq", 1}, {"at", 100}, {"forAll", true}}}}});
    Json rows = Json::array();
    // Builds two hits, m5 and m3, both among the six seeded messages. For 5 the time is kT0 + 5000
    // and the text ends in "message 5". The search below waits for exactly these two.
    for (int n : {5, 3})
        rows.push_back({{"clientMsgID", "m" + std::to_string(n)}, {"seq", n}, {"sendID", "bob"},
                        {"senderNickname", "Bob"}, {"sendTime", kT0 + n * 1000}, {"contentType", 101},
                        {"content", {{"content", "the trail by the lake, message " + std::to_string(n)}}}});
    backend.server.replyJson("GET", "/biz/msgs/search", {{"messages", rows}, {"next", 0}});
    start();
    seedHistory(6);
    ChatPage* page = open(bobChat(), {480, 720});
    // The pin bar and the banner appear independently of each other, so both are waited for before
    // the picture that shows them together.
    ASSERT_TRUE(waitUntil([&] { return page->pinBarSlot()->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return page->bannerSlot()->isVisible(); }));
    shot("frame_pins");
    auto* frame = page->frame();

    launch(page, frame->pins()->_openPinList());
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(nav.get(), "pinned-list-page") != nullptr; }));
    shot("pinned_list");
    // The pinned list is a page on the navigation stack, not a modal, so it is popped.
    nav->pop();
    settle();

    // The menu's point is 180 pixels in from the right edge: x = 300 on a page 480 wide.
    launch(page, frame->_moreMenu(QPoint(page->width() - 180, 48)));
    processEvents();
    shot("more_menu");
    // Escape goes to the widget with the focus, or to nav when none has it, since keyClick needs a
    // widget to send to.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : nav.get(), Qt::Key_Escape);
    settle();

    frame->search()->_openSearch();
    QTest::keyClicks(frame->search()->field(), "lake");
    QTest::keyClick(frame->search()->field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return frame->search()->finder().hits().size() == 2; }));
    shot("search");
    // Hits count from 0, so this picks the second of the two.
    frame->search()->_pickResult(1);
    settle();
    shot("search_nav");
    frame->search()->_closeSearch();
    settle();

    launch(page, frame->burn()->_pickBurn());
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(nav.get(), "burnSheet") != nullptr; }));
    shot("burn_sheet");
    ui::closeModal(find<QWidget>(nav.get(), "burnSheet"), std::any{});
    settle();

    launch(page, report_sheet::showReportSheet(page, im->biz(), Json{{"type", "message"}, {"targetID", "m3"}}));
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(nav.get(), "reportSheet") != nullptr; }));
    shot("report_sheet");
    ui::closeModal(find<QWidget>(nav.get(), "reportSheet"), std::any{});
    settle();
    close(page);
    Preferences::setInstance(nullptr);
}

// FrameShots needs its own instantiation: the one for ChatShots covers only the tests registered
// under that name.
INSTANTIATE_TEST_SUITE_P(Appearances, FrameShots, ::testing::Values(Brightness::Light, Brightness::Dark));

}  // namespace
}  // namespace fenk::test
