// What rows show besides their message, on an open chat: the pin mark and
// its room, the burn countdown, view-once messages leaving once opened,
// countdowns starting when the app comes back; and selection mode hiding
// the pin bar and leaving dropped files alone.
#include "chat_fixture.h"

#include "im/kinds/burn.h"
#include "im/kinds/burn_rules.h"
#include "im/kinds/typing.h"
#include "services/preferences.h"
#include "ui/chat/burn/chat_burn.h"
#include "ui/chat/frame/chat_frame.h"
#include "ui/chat/frame/chat_header.h"
#include "ui/chat/pins/chat_pins.h"
#include "ui/chat/menu/chat_menu.h"
#include "ui/kit/completer.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

namespace fenk::test {
namespace {

class RowMarksTest : public ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        Preferences::setInstance(&devicePrefs);
        backend.server.on("POST", "/biz/msgs/pins/query", [this](const backend::HttpRequest&) {
            return backend::HttpReply::json(pinsReply);
        });
    }
    void TearDown() override {
        ChatTest::TearDown();
        Preferences::setInstance(nullptr);
    }
    static Json burning(const std::string& from, int n, bool once = false, bool read = false) {
        Json m = textFrom(from, n);
        m["ex"] = once ? burn::exWithOnce(std::nullopt) : burn::exWithBurn(std::nullopt, 30);
        m["isRead"] = read;
        return m;
    }
    ChatPage* openWith(const Json& messages) {
        start();
        EXPECT_EQ(stub().seed({{"messages", messages}}), "");
        settle();
        ChatPage* page = open();
        EXPECT_TRUE(waitUntil([&] { return page->messages().size() == messages.size(); }));
        settle();
        return page;
    }

    MemoryPreferences devicePrefs;
    Json pinsReply = {{"same", false}, {"version", "v1"}, {"canPinAll", true}, {"pins", Json::array()}};
};

TEST_F(RowMarksTest, PinnedRowsCarryTheMarkAndItsRoom) {
    pinsReply["pins"] = {{{"clientMsgID", "m2"}, {"seq", 2}, {"at", 100}, {"forAll", true}}};
    ChatPage* page = openWith({textFrom("bob", 1, "a line of words"), textFrom("alice", 2, "a line of words")});
    ASSERT_TRUE(waitUntil([&] { return page->frame()->pins()->pins().size() == 1; }));
    settle();
    EXPECT_TRUE(page->stateOf("m2")->pinned);
    EXPECT_FALSE(page->stateOf("m1")->pinned);

    // Unpinned elsewhere: the mark goes at the next refresh.
    pinsReply = {{"same", false}, {"version", "v2"}, {"canPinAll", true}, {"pins", Json::array()}};
    await(page->frame()->pins()->_refreshPins(true));
    settle();
    EXPECT_FALSE(page->stateOf("m2")->pinned);
}

TEST_F(RowMarksTest, BurningRowsCountDownAndOpenedViewOnceLeaves) {
    ChatPage* page = openWith({burning("bob", 1), burning("bob", 2, true), burning("alice", 3)});
    page->frame()->burn()->_burnSeen();
    const auto s1 = page->stateOf("m1");
    ASSERT_TRUE(s1 && s1->burning);
    EXPECT_EQ(s1->burnLeft, 30) << "seen on screen: counting";
    const auto s3 = page->stateOf("m3");
    ASSERT_TRUE(s3 && s3->burning);
    EXPECT_FALSE(s3->burnLeft) << "mine, not read by bob: not started";
    advance(10'000);
    EXPECT_EQ(page->stateOf("m1")->burnLeft, 20);

    // A view-once picture of bob's leaves the list once opened, before any sweep.
    ui::Completer<bool> closed;
    auto viewer = [&]() -> QCoro::Task<> {
        auto waiting = closed.future();
        co_await std::move(waiting);
    };
    ImMessage once;
    for (const auto& m : page->messages())
        if (m.clientMsgID() == "m2") once = m;
    ui::launch(page, page->frame()->burn()->_openOnce(once, viewer));
    settle();
    EXPECT_TRUE(page->list()->hasRow("m2"));
    closed.complete(true);
    settle();
    EXPECT_FALSE(page->list()->hasRow("m2"));
}

TEST_F(RowMarksTest, CountdownsStartWhenTheAppComesBack) {
    start();
    ASSERT_EQ(stub().seed({{"messages", {textFrom("bob", 1)}}}), "");
    settle();
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return page->messages().size() == 1; }));
    AppLifecycle::I().overrideState(AppLifecycleState::Paused);
    emit im->newMessages(ImMessage(burning("bob", 2)));
    settle();
    EXPECT_FALSE(im->burn().remaining("m2")) << "not seen while away";
    AppLifecycle::I().overrideState(AppLifecycleState::Resumed);
    settle();
    EXPECT_TRUE(im->burn().remaining("m2")) << "seen on coming back";
}

TEST_F(RowMarksTest, PickingHidesThePinBarAndIgnoresDrops) {
    pinsReply["pins"] = {{{"clientMsgID", "m1"}, {"seq", 1}, {"at", 100}, {"forAll", true}}};
    ChatPage* page = openWith({textFrom("bob", 1), textFrom("alice", 2)});
    ASSERT_TRUE(waitUntil([&] { return page->pinBarSlot()->isVisible(); }));
    page->frame()->menu()->_startSelect("m2");
    settle();
    EXPECT_FALSE(page->pinBarSlot()->isVisible());

    QTemporaryDir dir;
    const QString path = dir.filePath("notes.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("words");
    f.close();
    page->_onDrop({path});
    settle();
    EXPECT_EQ(nav->findChild<QWidget*>("sendPreview"), nullptr) << "no preview while picking";

    page->frame()->menu()->_stopSelect();
    settle();
    EXPECT_TRUE(page->pinBarSlot()->isVisible());
}

TEST_F(RowMarksTest, TypingTakesTheHeadersSubtitleUntilItEnds) {
    ChatPage* page = openWith(Json::array({textFrom("bob", 1)}));
    auto* typing = need<QLabel>(page, "chatHeaderTyping");
    EXPECT_FALSE(typing->isVisible());
    const Typing bob{"bob", "Bob", "typing", false};
    im->typing().show(page->cid(), bob);
    settle();
    EXPECT_TRUE(typing->isVisible());
    EXPECT_EQ(page->frame()->header()->typingText(), bob.label());
    EXPECT_FALSE(need<QLabel>(page, "chatHeaderStatus")->isVisible());
    advance(TypingBoard::kTtlMs + 100);
    EXPECT_FALSE(typing->isVisible()) << "the indicator ended";
}

}  // namespace
}  // namespace fenk::test
