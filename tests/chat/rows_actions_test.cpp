// Clicks on rows of an open chat: a revoked own text goes back into the
// composer only while the composer takes it, a quote jumps to its message.
#include "chat_fixture.h"

#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chat/rows/bubble_row_painter.h"
#include "ui/chat/rows/row_actions.h"
#include "ui/chat/rows/row_media.h"
#include "ui/chat/rows/row_paint.h"

namespace fenk::test {
namespace {

using ui::chat::RowHit;
using ui::chat::RowState;
namespace rows = ui::chat::rows;

class RowActionsTest : public ChatTest {};

TEST_F(RowActionsTest, RevokedOwnTextGoesBackIntoTheComposerWhileItIsEnabled) {
    Im& i = start();
    seedHistory(2);
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return !page->firstLoad(); }));
    auto* media = page->findChild<rows::RowMedia*>();
    ASSERT_TRUE(media);
    const imsdk::ImMessage notice(Json{{"clientMsgID", "gone"}, {"sendID", "alice"}, {"contentType", 2101},
                                       {"sendTime", kT0}, {"notificationElem", {{"detail", "{}"}}}});
    rows::BubbleRowPainter painter(media);
    RowState s;
    s.me = "alice";
    s.mine = true;
    const int width = 480;
    auto hitOnAction = [&] {
        auto row = painter.layout(notice, s, width);
        rows::PillLine pill{i18n::t("im.serviceText.revokedMine"), i18n::t("chat.reEdit")};
        const QRect action = pill.actionRect(QRect(0, 0, width, row->height()));
        return row->hitTest(action.center());
    };
    EXPECT_TRUE(hitOnAction().action.isEmpty());  // nothing held for it
    i.revokedTexts.insert("gone", "the text I took back");
    const RowHit hit = hitOnAction();
    ASSERT_EQ(hit.action, "reEdit");
    rows::runRowAction(page, media, "gone", hit);
    EXPECT_EQ(page->composer()->text(), "the text I took back");
    page->composer()->setEnabled(false);
    EXPECT_TRUE(hitOnAction().action.isEmpty());
}

TEST_F(RowActionsTest, AQuoteJumpsToTheQuotedMessage) {
    start();
    seedHistory(60);
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return !page->firstLoad(); }));
    auto* media = page->findChild<rows::RowMedia*>();
    ASSERT_TRUE(page->list()->hasRow("m55"));
    rows::runRowAction(page, media, "m60", RowHit{true, {}, "quote", "m55"});
    advance(2000);
    EXPECT_EQ(page->highlightID(), "m55");
}

}  // namespace
}  // namespace fenk::test
