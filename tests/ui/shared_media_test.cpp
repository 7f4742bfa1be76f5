// The shared media page's tabs: the empty state after the last page, paging
// near the end of the scroll (never twice at once), a repeated cursor ending
// the paging, and showing a message in its chat.
#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>
#include <QLabel>
#include <QScrollBar>

#include "im/pipeline/msg_pager.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "support/ui_helpers.h"
#include "ui/chat/chat_jump.h"
#include "ui/kit/navigator.h"
#include "ui/media/media_grid.h"
#include "ui/nav/nav.h"
#include "ui/shared_media/shared_kind_tab.h"
#include "ui/shared_media/shared_media_page.h"
#include "ui/shared_media/shared_rows.h"

namespace fenk::ui::shared_media {
namespace {

// The number gives the id and the age: picture 7 is "p7", sent 7 ms after the base time, so a
// higher number is newer. The seq is passed on its own and need not match the number.
imsdk::ImMessage sharedPicture(int n, qint64 seq) {
    return imsdk::ImMessage(Json{{"clientMsgID", "p" + std::to_string(n)},
                                 {"sendID", "bob"},
                                 {"contentType", 102},
                                 {"seq", seq},
                                 {"sendTime", 1765700000000 + n},
                                 {"pictureElem", {{"sourcePicture", {{"url", "https://cdn.example.com/p.jpg"}, {"width", 800}, {"height", 600}}}}}});
}

// Serves pages of pictures newest first: `total` in all, `size` per page.
struct FakeSearch {
    int total = 0, size = 60, calls = 0;
    bool repeatCursor = false;
    // The function holds a bare pointer to this object, so the object must stay alive and in place
    // while a fetch can run. The pointer goes to a static coroutine as a parameter, which keeps it
    // in the coroutine's own frame instead of in the lambda.
    std::function<QCoro::Task<MsgPage>(qint64)> fn() {
        return [this](qint64 cursor) { return page(this, cursor); };
    }
    static QCoro::Task<MsgPage> page(FakeSearch* self, qint64 cursor) {
        // Even a zero sleep returns to the event loop first, so a tab can be seen loading between
        // its request and the answer.
        auto later = QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await std::move(later);  // answers come later
        ++self->calls;
        // Cursor 0 starts at the newest picture; another cursor is the lowest number already
        // served. With 200 pictures and pages of 20, the first page holds 200 to 181 and gives
        // 181, and the next starts at 180.
        const int top = cursor == 0 ? self->total : int(cursor) - 1;
        MsgPage out;
        int n = top;
        for (; n > 0 && out.messages.size() < self->size; --n) out.messages.append(sharedPicture(n, n));
        // A next cursor of 0 means that nothing older is left. In repeat mode with 10 pictures,
        // cursor 0 gives 10 and cursor 10 gives 10 again, which is the repeat the pager must
        // notice.
        out.next = self->repeatCursor ? std::max<qint64>(cursor, self->total) : (n > 0 ? n + 1 : 0);
        co_return out;
    }
};

SharedTabArgs argsFor(const QString& kind, FakeSearch& search) {
    return {.kind = kind, .conversationID = "si_alice_bob", .userID = "bob", .me = "alice", .fetch = search.fn()};
}

// With a total of 0, the first answer has no messages and a next cursor of 0, so one empty page is
// also the last.
TEST(SharedTabs, AnEmptyKindSaysSoAfterTheLastPage) {
    FakeSearch none;
    SharedKindTab tab(argsFor("file", none));
    tab.resize(400, 600);
    tab.show();
    test::waitUntil([&] { return tab.pager().loaded(); });
    test::processEvents();
    auto* text = test::need<QLabel>(&tab, "sharedEmpty");
    EXPECT_TRUE(text->isVisible());
    EXPECT_EQ(text->text(), i18n::t("chatSearch.empty.file"));
}

TEST(SharedTabs, PagingNearTheEndAndNeverTwiceAtOnce) {
    FakeSearch search{.total = 200, .size = 20};
    SharedKindTab tab(argsFor("media", search));
    tab.resize(400, 600);
    tab.show();
    test::waitUntil([&] { return tab.pager().loaded() && !tab.pager().loading(); });
    // One page of 20 is short of 30, so a second follows at once and brings the count to 40.
    EXPECT_EQ(search.calls, 2) << "pages until 30 new messages arrived";
    EXPECT_EQ(tab.pager().hits().size(), 40);
    EXPECT_EQ(tab.grid()->count(), 40);
    tab.onScroll(0, 1000);
    EXPECT_FALSE(tab.pager().loading()) << "far from the end";
    // Here 399 of the 1000 remain, which is near enough to load; the call before it had the full
    // 1000 left. The load again takes two pages, giving 4 calls and 80 pictures.
    tab.onScroll(601, 1000);
    EXPECT_TRUE(tab.pager().loading());
    tab.onScroll(700, 1000);  // while it runs: nothing new
    test::waitUntil([&] { return !tab.pager().loading(); });
    EXPECT_EQ(search.calls, 4);
    EXPECT_EQ(tab.pager().hits().size(), 80);
}

TEST(SharedTabs, ARepeatedCursorEndsPaging) {
    FakeSearch search{.total = 10, .size = 10, .repeatCursor = true};
    SharedKindTab tab(argsFor("media", search));
    test::waitUntil([&] { return tab.pager().loaded() && !tab.pager().loading(); });
    EXPECT_TRUE(tab.pager().done());
    EXPECT_EQ(tab.grid()->footer(), media_pages::MediaGrid::Footer::none);
    EXPECT_EQ(search.calls, 2) << "the second answer gave the same cursor back";
    // This is the very end of the scroll, where a tab with more to load would ask again.
    tab.onScroll(1000, 1000);
    test::processEvents();
    EXPECT_EQ(search.calls, 2);
}

TEST(SharedTabs, ShowInChatOpensTheChatAndAsksForTheMessageWithSeqZero) {
    // The lookup is shared by the whole process, so the end of the test sets one that asks Im
    // again.
    nav::setConversationLookup([](QString userID, QString) -> QCoro::Task<imsdk::ImConversation> {
        co_return imsdk::ImConversation(Json{{"conversationID", "si_alice_bob"}, {"userID", userID.toStdString()}});
    });
    Navigator root;
    test::showSized(&root, 480, 700);
    FakeSearch search{.total = 1};
    auto* tab = new SharedKindTab(argsFor("media", search));
    root.push(tab);
    test::waitUntil([&] { return tab->pager().loaded(); });
    chat_jump::pendingChatJump().set(std::nullopt);
    // A row without a seq.
    const_cast<QList<imsdk::ImMessage>&>(tab->pager().hits())[0].set("seq", 0);
    // The cast above edits the pager's own list in place, so view(0) reads the picture with seq 0.
    // The total of 1 makes that picture "p1", and the request must carry its id because the seq
    // alone would not identify it.
    test::await(tab->view(0));
    ASSERT_TRUE(chat_jump::pendingChatJump().get());
    EXPECT_EQ(*chat_jump::pendingChatJump().get(), (chat_jump::ChatJumpRequest{"si_alice_bob", "p1", 0}));
    chat_jump::pendingChatJump().set(std::nullopt);
    nav::setConversationLookup([](QString userID, QString groupID) {
        return Im::I().conversationFor(std::move(userID), std::move(groupID));
    });
}

}  // namespace
}  // namespace fenk::ui::shared_media
