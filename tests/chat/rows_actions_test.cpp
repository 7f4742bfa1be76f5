// Clicks on rows of an open chat: a revoked own text goes back into the
// composer only while the composer takes it, a quote jumps to its message, a
// picture opens the media gallery.
#include "chat_fixture.h"

#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chat/rows/bubble_row_painter.h"
#include "ui/chat/rows/row_actions.h"
#include "ui/chat/rows/row_media.h"
#include "ui/chat/rows/row_paint.h"
#include "ui/media/gallery_state.h"
#include "ui/media/media_frame.h"
#include "ui/media/media_gallery.h"
#include "api/origin.h"
#include "im/kinds/screen_guard.h"
#include "ui/chat/burn/chat_burn.h"
#include "ui/chat/frame/chat_frame.h"
#include "services/preferences.h"
#include "engine/clock.h"
#include "feed/story_reply.h"

#include <QBuffer>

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
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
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

// The action is painted DemiBold into the box it was measured for: a box
// measured at the regular weight clipped its end ("Edit agair").
TEST(RevokeLine, TheActionBoxHoldsItsBoldLabel) {
    for (const QString& label : {QString("Edit again"), QString("重新编辑"), QString("Modifier à nouveau")}) {
        const rows::PillLine pill{"You took back a message", label};
        const QRect action = pill.actionRect(QRect(0, 0, 480, 40));
        const int painted = QFontMetrics(rows::rowFont(12.5, QFont::DemiBold)).horizontalAdvance(label);
        EXPECT_LE(painted, action.width() - 12) << label.toStdString();
    }
}

TEST_F(RowActionsTest, AQuoteJumpsToTheQuotedMessage) {
    start();
    seedHistory(60);
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
    auto* media = page->findChild<rows::RowMedia*>();
    ASSERT_TRUE(page->list()->hasRow("m55"));
    rows::runRowAction(page, media, "m60", RowHit{true, {}, "quote", "m55"});
    advance(2000);
    EXPECT_EQ(page->listState().highlightID, "m55");
}

TEST_F(RowActionsTest, APictureOpensTheGalleryWhichFetchesOlderHistory) {
    start();
    // 45 messages, every fifth a picture: the chat loads m6..m45, the gallery m5 later.
    Json list = Json::array();
    for (int n = 1; n <= 45; ++n) {
        Json m = textFrom(n % 2 ? "bob" : "alice", n);
        if (n % 5 == 0) {
            m["contentType"] = 102;
            m.erase("textElem");
            const std::string url = api::Origin::get().toString().toStdString() + "/files/p" + std::to_string(n) + ".jpg";
            m["pictureElem"] = {{"sourcePicture", {{"url", url}, {"width", 800}, {"height", 600}}}};
        }
        list.push_back(m);
    }
    ASSERT_EQ(stub().seed({{"messages", list}}), "");
    settle();
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
    ASSERT_EQ(page->messages().front().clientMsgID(), "m6");
    rows::runRowAction(page, page->findChild<rows::RowMedia*>(), "m10", RowHit{true, {}, "media", {}});
    auto* gallery = nav->findChild<ui::media_pages::MediaGalleryView*>();
    ASSERT_TRUE(gallery);
    EXPECT_EQ(gallery->state()->currentId(), "m10");
    // The oldest loaded picture: older history is fetched at once.
    ASSERT_TRUE(waitUntil([&] { return gallery->state()->atStart(); }));
    EXPECT_EQ(gallery->state()->items().size(), 9);
    EXPECT_EQ(gallery->state()->items().front().id, "m5");
    EXPECT_EQ(gallery->state()->label(), "2 / 9");
}

// The real viewer inside the view-once flow: no saving, no gallery; closing
// it ends the flow, and the picture burns at the next sweep.
TEST_F(RowActionsTest, AViewOncePictureOpensAViewerWithoutSavingAndBurnsWhenClosed) {
    // The opened ids are device preferences: this test's own.
    ScopedFakePreferences devicePrefs;
    Im& i = start();
    backend.server.replyJson("POST", "/biz/msgs/delete", Json::object());
    Json m = textFrom("bob", 1);
    m["contentType"] = 102;
    m.erase("textElem");
    const std::string url = api::Origin::get().toString().toStdString() + "/files/once.jpg";
    m["pictureElem"] = {{"sourcePicture", {{"url", url}, {"width", 800}, {"height", 600}}}};
    m["ex"] = Json{{"once", true}}.dump();
    ASSERT_EQ(stub().seed({{"messages", Json::array({m})}}), "");
    settle();
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
    auto tap = [&] { rows::runRowAction(page, page->findChild<rows::RowMedia*>(), "m1", RowHit{true, {}, "media", {}}); };
    tap();
    QWidget* viewer = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (viewer = nav->findChild<ui::media_pages::MediaFrame*>()) != nullptr; }));
    EXPECT_FALSE(viewer->findChild<QWidget*>("mediaSave")) << "a view-once picture cannot be saved";
    EXPECT_EQ(nav->findChild<ui::media_pages::MediaGalleryView*>(), nullptr) << "nor browsed in the gallery";
    EXPECT_TRUE(page->frame()->burn()->viewingOnce());
    EXPECT_TRUE(SecureScreen::held()) << "screen capture is blocked while it shows";
    tap();  // a second tap while it shows opens nothing more
    settle();
    EXPECT_EQ(nav->findChildren<ui::media_pages::MediaFrame*>().size(), 1);

    ASSERT_TRUE(click(viewer, "mediaClose"));
    ASSERT_TRUE(waitUntil([&] { return !page->frame()->burn()->viewingOnce(); }));
    EXPECT_FALSE(SecureScreen::held());
    EXPECT_TRUE(i.burn().isOpened("m1"));
    advance(1'000);
    ASSERT_TRUE(waitUntil([&] { return page->messages().empty(); })) << "burned at the next sweep";
    EXPECT_EQ(requestsTo("/biz/msgs/delete"), 1);
    close(page);
    drain();
}

// A story reply keeps the thumbnail's address from the day it was sent; the
// back end has since come back on another port and serves the file there.
TEST_F(RowActionsTest, AStoryReplyShowsItsThumbnailFromTheBackEndsPortOfToday) {
    start();
    QImage picture(60, 90, QImage::Format_RGB32);
    picture.fill(QColor(200, 80, 40));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    backend.server.onRaw("GET", "/im-api/third/files/story-thumb.png", backend::raw::ranged(png, "image/png"));
    QUrl yesterday = backend.server.origin();
    yesterday.setPort(yesterday.port() == 1 ? 2 : 1);
    yesterday.setPath("/im-api/third/files/story-thumb.png");
    const Json data{{"type", "storyreply"}, {"story", "s1"}, {"thumb", yesterday.toString().toStdString()},
                    {"kind", "img"}, {"text", "nice"}};
    Json m = textFrom("bob", 1);
    m.erase("textElem");
    m["contentType"] = 110;
    m["sendTime"] = m["createTime"] = Clock::I().nowMs() - 60'000;
    m["customElem"] = {{"data", data.dump()}};
    ASSERT_EQ(stub().seed({{"messages", Json::array({m})}}), "");
    settle();
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/im-api/third/files/story-thumb.png") > 0; }))
        << "the thumbnail is fetched from today's port";
    settle();
    EXPECT_TRUE(grabPng(nav.get(), shotsDir() + "/chat-story-reply-thumb.png"));
    EXPECT_EQ(stories::parseStoryReply(page->messages().front().json())->thumb, yesterday.toString())
        << "the message keeps the address it was sent with";
}

}  // namespace
}  // namespace fenk::test
