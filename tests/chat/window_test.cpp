// The chat keeps a bounded window of loaded messages: reading far back lets
// the newest go, scrolling back pages them in again, live messages wait in
// the core meanwhile, and the view never moves when rows come or go.
#include "chat_fixture.h"

#include <QAbstractButton>

namespace fenk::test {
namespace {

using ui::chat::MessageList;

class WindowTest : public ChatTest {
protected:
    static constexpr int kWindow = 120;
    static constexpr int kKeepRows = 20;

    // Opens bob's chat over n messages with a small window.
    ChatPage* openOver(int n) {
        start();
        seedHistory(n);
        ChatPage* page = open(bobChat(), {480, 600});
        EXPECT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
        ChatPagePeer::setWindow(page, kWindow, kKeepRows);
        return page;
    }
    // Scrolls to the oldest loaded end, as a user reading back, until the page it asks for is in.
    static bool pageBack(ChatPage* page) {
        const std::string oldest = page->messages().front().clientMsgID();
        MessageList* list = page->list();
        list->setOffset(list->maxOffset() - 1);
        list->setOffset(list->maxOffset());
        return waitUntil([&] { return !page->listState().loading && page->messages().front().clientMsgID() != oldest; });
    }
    // Scrolls to the newest loaded end until the newer page it asks for is in.
    static bool pageDown(ChatPage* page) {
        const std::string newest = page->messages().back().clientMsgID();
        MessageList* list = page->list();
        list->setOffset(1);
        list->setOffset(0);
        return waitUntil([&] { return !page->listState().loading && page->messages().back().clientMsgID() != newest; });
    }
    // The loaded messages are m<from>..m<to> in order, each once, and each has its row.
    static void expectRun(const ChatPage* page, int from, int to, const char* when) {
        std::vector<std::string> want;
        for (int n = from; n <= to; ++n) want.push_back("m" + std::to_string(n));
        EXPECT_EQ(ids(page), want) << when;
        EXPECT_EQ(page->list()->rowCount(), int(want.size())) << when;
        for (const auto& id : want) EXPECT_TRUE(page->list()->hasRow(QString::fromStdString(id))) << when << " " << id;
    }
    static int number(const std::string& id) { return std::stoi(id.substr(1)); }
    // Where the row of key is drawn (its top within the viewport), -1 when it is not.
    static int yOf(MessageList* list, const QString& key) {
        for (int y = 0; y < list->viewport()->height(); ++y)
            if (list->keyAt(QPoint(60, y)) == key) return y;
        return -1;
    }
};

// Read back through 600 messages and down again: the window never holds more
// than its size, and the way down brings every message back once, in order,
// up to the newest, with a message that arrived on the way at the end.
TEST_F(WindowTest, ReadingBackKeepsTheWindowAndScrollingDownBringsTheNewestBack) {
    ChatPage* page = openOver(600);
    ASSERT_EQ(page->messages().size(), 40u);
    int pages = 0;
    while (!page->listState().noMore) {
        ASSERT_TRUE(pageBack(page)) << "no page after " << page->messages().front().clientMsgID();
        ASSERT_LE(page->messages().size(), size_t(kWindow)) << "after page " << ++pages;
        const auto& msgs = page->messages();
        expectRun(page, number(msgs.front().clientMsgID()), number(msgs.back().clientMsgID()), "reading back");
    }
    EXPECT_EQ(page->messages().front().clientMsgID(), "m1");
    EXPECT_TRUE(page->listState().newerLeft);
    EXPECT_TRUE(page->listState().showJumpDown) << "the way back to the newest is offered";
    EXPECT_LT(page->list()->layoutsHeld(), 40);

    // bob writes while alice reads far back: it waits in the core.
    stub().receive(textFrom("bob", 601, "while away"));
    settle();
    EXPECT_EQ(page->listState().newBelow, 1);
    EXPECT_FALSE(page->list()->hasRow("m601")) << "not put after a window that ends at "
                                               << page->messages().back().clientMsgID();

    const int reverseBefore = callCount("get_advanced_history_message_list_reverse");
    while (page->listState().newerLeft) {
        ASSERT_TRUE(pageDown(page)) << "no newer page after " << page->messages().back().clientMsgID();
        ASSERT_LE(page->messages().size(), size_t(kWindow));
        const auto& msgs = page->messages();
        expectRun(page, number(msgs.front().clientMsgID()), number(msgs.back().clientMsgID()), "scrolling down");
    }
    EXPECT_GT(callCount("get_advanced_history_message_list_reverse"), reverseBefore);
    EXPECT_EQ(page->messages().back().clientMsgID(), "m601");
    EXPECT_FALSE(page->listState().noMore) << "the oldest went again";
    page->list()->setOffset(0);
    settle();
    EXPECT_FALSE(page->listState().showJumpDown);
    EXPECT_EQ(page->listState().newBelow, 0);

    // At the newest again, live messages are put in at once.
    stub().receive(textFrom("bob", 602));
    ASSERT_TRUE(waitUntil([&] { return page->list()->hasRow("m602"); }));
    EXPECT_EQ(page->messages().back().clientMsgID(), "m602");
    EXPECT_EQ(page->list()->offset(), 0) << "at the newest end new rows scroll in";
}

// The jump-down button far back (and a message sent from there) start the
// window again from the newest page, the live message that came meanwhile in it.
TEST_F(WindowTest, JumpingDownOrSendingFromFarBackShowsTheNewest) {
    ChatPage* page = openOver(400);
    for (int n = 0; n < 6; ++n) ASSERT_TRUE(pageBack(page));
    ASSERT_TRUE(page->listState().newerLeft);
    stub().receive(textFrom("bob", 401, "while away"));
    settle();
    ASSERT_TRUE(need(page, "jumpDown")->isVisible());
    ASSERT_TRUE(click(page, "jumpDown"));
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad && !page->listState().loading; }));
    settle();
    expectRun(page, 362, 401, "after the jump down");
    EXPECT_FALSE(page->listState().newerLeft);
    EXPECT_FALSE(page->listState().showJumpDown);
    EXPECT_EQ(page->list()->offset(), 0);
    EXPECT_EQ(page->listState().newBelow, 0);

    for (int n = 0; n < 6; ++n) ASSERT_TRUE(pageBack(page));
    ASSERT_TRUE(page->listState().newerLeft);
    page->composer()->setText("back to the present");
    ui::launch(page, ChatPagePeer::sendText(page));
    ASSERT_TRUE(waitUntil([&] {
        return !page->listState().firstLoad && !page->listState().loading && !page->messages().empty() &&
               page->messages().back().status() == imsdk::kMsgSent;
    }));
    settle();
    // The newest page, then what was sent (the page may hold it already: once either way).
    const auto got = ids(page);
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[got.size() - 2], "m401");
    EXPECT_EQ(page->messages().back().sendID(), "alice");
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()).size(), got.size()) << "no duplicates";
    for (size_t k = 1; k + 1 < got.size(); ++k) EXPECT_EQ(number(got[k]), number(got[k - 1]) + 1) << got[k];
    EXPECT_FALSE(page->listState().newerLeft);
}

// A jump far back pages past the window while the view is at the newest;
// once the message is found, only the window around it stays.
TEST_F(WindowTest, AJumpFarBackKeepsTheWindowAroundTheMessage) {
    ChatPage* page = openOver(600);
    auto jump = im_async::share<std::optional<bool>>(page->jumpTo("m50", 50));
    ASSERT_TRUE(waitUntil([&] { return jump->done; }, 60'000));
    EXPECT_EQ(*jump->value, std::optional<bool>(true));
    const auto got = ids(page);
    ASSERT_FALSE(got.empty());
    EXPECT_LE(got.size(), size_t(kWindow));
    EXPECT_EQ(got.front(), "m1");
    expectRun(page, 1, number(got.back()), "after the jump");
    EXPECT_TRUE(page->listState().newerLeft);
    EXPECT_TRUE(page->list()->hasRow("m50"));
}

// Rows let go at either end of the window do not move what the user sees:
// the row at the viewport's top stays at the same pixel while a page comes
// in at one end and rows go at the other.
TEST_F(WindowTest, TheViewStaysWhileRowsGoAtTheFarEnd) {
    ChatPage* page = openOver(600);
    for (int n = 0; n < 4; ++n) ASSERT_TRUE(pageBack(page));
    MessageList* list = page->list();
    struct Case {
        const char* what;
        bool newer;
        const char* core;
    };
    const std::vector<Case> cases = {
        {"an older page lets the newest rows go", false, "get_advanced_history_message_list"},
        {"a newer page lets the oldest rows go", true, "get_advanced_history_message_list_reverse"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Two pages that way first: the window is full on both sides.
        for (int n = 0; n < 2; ++n) ASSERT_TRUE(c.newer ? pageDown(page) : pageBack(page));
        stub().script(c.core, {{"hold", true}});
        // Within reach of the end, not at it: the oldest row loses its day
        // divider to an older page, which moves the rows right below it.
        list->setOffset(c.newer ? 300 : list->maxOffset() - 300);
        settle();
        ASSERT_TRUE(page->listState().loading);
        const QString key = list->keyAt(QPoint(60, 200));
        const int y = yOf(list, key);
        ASSERT_GE(y, 0);
        const auto before = ids(page);
        stub().release(c.core);
        ASSERT_TRUE(waitUntil([&] { return !page->listState().loading; }));
        settle();
        const auto after = ids(page);
        ASSERT_LE(after.size(), size_t(kWindow));
        EXPECT_NE(after.front(), before.front());
        EXPECT_NE(after.back(), before.back()) << "rows went at the far end";
        EXPECT_EQ(yOf(list, key), y) << "the view did not move";
        EXPECT_EQ(list->rowCount(), int(after.size()));
    }
}

}  // namespace
}  // namespace fenk::test
