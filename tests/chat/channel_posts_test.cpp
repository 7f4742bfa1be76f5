// Channel posts in the chat, as the app wires them: the sweep of the posts on
// screen reports only the highest one seen and never a post from before the
// conversion, the counters are asked for the posts on screen at most every
// 15 s (at once for a post without any), the tail shows them, a reaction
// shows at once and rolls back when refused, a plain subscriber gets the
// mute bar, and the comments and scheduled posts pages open from the chat.
#include "chat_fixture.h"

#include "app/channel_wiring.h"
#include "app/chat_wiring.h"
#include "engine/app_lifecycle.h"
#include "im/channels/channel_book.h"
#include "api/records/reactions.h"
#include "im/kinds/kind_hooks.h"
#include "services/i18n.h"
#include "im/social/social_stores.h"
#include "ui/channels/channel_info_page.h"
#include "ui/channels/channel_preview_page.h"
#include "ui/channels/comment_list.h"
#include "ui/channels/comments_page.h"
#include "ui/channels/scheduled_posts_page.h"
#include "ui/chat/channel/channel_posts.h"
#include "ui/chat/message_list.h"
#include "ui/chat/rows/bubble_row_painter.h"
#include "ui/chat/rows/message_row.h"
#include "ui/chat/rows/row_actions.h"
#include "ui/composer/composer.h"
#include "ui/kit/navigator.h"
#include "ui/nav/chat_of_page.h"
#include "ui/nav/nav.h"
#include "ui/kit/overlay.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/common.h"
#include "util/json_safe.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace fenk::test {
namespace {

using ui::chat::channel::ChannelPosts;

// Fixture for the tests below: it signs alice in, wires the channel screens and opens channel c9
// against a scripted back end. The back end's handlers log what the app asks and reports into
// statsAsked and viewsReported, and later answers depend on that log, so a test can tell counters
// fetched before a view report from those fetched after it. Tests call wire() first, then
// openChannel(), and then move time with advance(), since sweeps, reports and refreshes run on
// timers.
class ChannelPostsTest : public ChatTest {
protected:
    // The hooks are process-wide, so they are cleared here or the next test would find them still
    // set. The order after that follows who uses whom: the pages go first and their deferred
    // deletes are run, then the stores, which were given a bare pointer to the book, then the
    // book, and last the base fixture with the IM session both were built on.
    void TearDown() override {
        ui::chat::channel::channelPostHooks() = {};
        ui::channel_ui::ChannelInfoPage::scheduledPageHook() = nullptr;
        kinds::KindHooks::I().isChannelEx = nullptr;
        nav.reset();
        flushDeletes();
        stores.reset();
        book.reset();
        ChatTest::TearDown();
    }
    // Alice signed in with the chat and channel screens wired as start-up does.
    void wire() {
        // The book must exist before the stores, because they are handed book.get(), and the
        // stores before wireChannelScreens, which takes a reference to them. Both objects outlive
        // this call as members of the fixture, so the wired screens can go on using them.
        Im& i = start();
        app::installChatHooks();
        book = std::make_unique<channels::ChannelBook>(i, channels::ChannelBookApi::over(i), prefs);
        stores = std::make_unique<social::SocialStores>(i, prefs, book.get());
        app::wireChannelScreens(*stores);
    }
    // The app's comments page of channel "News"'s post seq, pushed as the
    // channel's post tail pushes it; null when the hook made something else.
    ui::channel_ui::CommentsPage* openComments(int seq, const Json& message) {
        // The page is made through the installed hook and not constructed here, so a test that
        // uses this also checks the app's wiring. The channel is fixed to c9; the caller registers
        // the comments reply for the post before calling, as the page loads from it.
        ui::chat::channel::CommentsArgs args;
        args.groupID = "c9";
        args.seq = seq;
        args.post = imsdk::ImMessage(message);
        args.channelName = "News";
        nav->push(ui::chat::channel::channelPostHooks().commentsPage(args));
        settle();
        return qobject_cast<ui::channel_ui::CommentsPage*>(nav->top());
    }
    // Turns a direct text from bob into a group message of c9: the group is set, the direct
    // receiver emptied and the session type made 3, the same type the conversation in openChannel
    // has. Tests find the row later as "m" plus n, so post(6) is "m6".
    static Json post(int n) {
        Json m = textFrom("bob", n);
        m["groupID"] = "c9";
        m["recvID"] = "";
        m["sessionType"] = 3;
        m["senderNickname"] = "Bob";
        return m;
    }
    // The channel c9 (converted at seq 2) with posts 1..n; alice holds role.
    ChatPage* openChannel(int role, int n = 6, bool comments = true) {
        // The channel's replies are registered before the page opens, because opening it starts
        // the loads that read them. With convertedSeq 2 and the default six messages, m1 and m2
        // date from before the conversion and m3 to m6 are channel posts.
        backend.server.replyJson("GET", "/biz/channels/c9",
                                 {{"convertedSeq", 2}, {"role", role}, {"comments", comments}, {"commentFold", false}});
        // The answer is worked out from the seqs asked and the reports received so far. Post 6
        // gets 60 views while nothing is reported and 61 once a report of 6 or more has come in. A
        // request is logged before it is answered, so a test may see the entry a moment before the
        // counters reach the page.
        backend.server.on("GET", "/biz/channels/c9/stats", [this](const backend::HttpRequest& r) {
            const QString seqs = r.queryValue("seqs");
            statsAsked << seqs;
            Json stats = Json::object();
            // Others' views, and mine once my reported mark reached the post, as the server counts them.
            for (const QString& s : seqs.split(',', Qt::SkipEmptyParts))
                stats[s.toStdString()] = {{"views", s.toInt() * 10 + (s.toInt() <= viewMark() ? 1 : 0)}, {"comments", 2},
                                          {"reactions", {{"👍", 3}}}, {"mine", ""},
                                          {"latest", {{{"id", "x"}, {"name", "Carol"}, {"text", "first!"}}}}};
            return backend::HttpReply::json({{"stats", stats}});
        });
        // Logs the seq of a view report. A report without a seq is logged as 0, which raises no
        // post's count but still makes the list non-empty, so a test expecting silence would
        // notice it.
        backend.server.on("POST", "/biz/channels/c9/views", [this](const backend::HttpRequest& r) {
            viewsReported << r.json().value("seq", qint64(0));
            return backend::HttpReply::json(Json::object());
        });
        // Alice's level here and the role in the channel's record come from the same argument.
        // They reach the page by different ways, one with the group's members and one from the
        // back end, and must agree for the screens to settle on one role.
        Json members = Json::array({Json{{"userID", "bob"}, {"nickname", "Bob"}, {"roleLevel", 100}},
                                    Json{{"userID", "alice"}, {"nickname", "Alice"}, {"roleLevel", role}}});
        Json g = {{"groupID", "c9"}, {"groupName", "News"}, {"status", 0}, {"ex", R"({"channel":true})"}, {"members", members}};
        Json messages = Json::array();
        for (int i = 1; i <= n; ++i) messages.push_back(post(i));
        EXPECT_EQ(stub().seed({{"groups", {g}}, {"messages", messages}}), "");
        ChatPage* page = open(ImConversation(Json{{"conversationID", "sg_c9"}, {"conversationType", 3},
                                                  {"groupID", "c9"}, {"showName", "News"}}));
        // Two things load independently, alice's role in the group and the first batch of
        // messages. Going on with just one of them would let a test look at rows or at the
        // composer's place before they are final.
        EXPECT_TRUE(waitUntil([&] { return page->groupState().myRole == role && !page->listState().firstLoad; }));
        posts = ChannelPosts::of(page);
        EXPECT_TRUE(posts);
        // The channel's own record arrives separately from the group. It carries the conversion
        // seq and the comment settings, so a sweep without it could not tell posts from the older
        // messages.
        EXPECT_TRUE(waitUntil([&] { return posts && posts->channel().has_value(); })) << "the channel's record";
        settle();
        return page;
    }

    // Matches part of an accessible name, on the toast itself or on a widget inside it, so a toast
    // that wraps the text in a longer sentence still counts. It looks at this moment alone;
    // callers put it in waitUntil because the toast comes after an answer from the server or the
    // core.
    bool toastShown(const QString& text) {
        for (QWidget* w : nav->overlay()->entries(ui::Overlay::Layer::Toast)) {
            if (w->accessibleName().contains(text)) return true;
            for (QWidget* c : w->findChildren<QWidget*>())
                if (c->accessibleName().contains(text)) return true;
        }
        return false;
    }
    // The channel's receive option as the IM core keeps it.
    int storedRecvOpt() {
        // Asks the core again instead of reading the page's copy, so a test can tell an option
        // that was really stored from one that merely shows on screen.
        return await(client->conversationManager().getOneConversation("c9", 3)).recvMsgOpt();
    }

    // Takes the highest report and not the latest, so a lower one arriving afterwards could not
    // take a counted view back. The empty case is handled first because max_element would then
    // return the end iterator, which must not be dereferenced; 0 lies below the first seq, 1.
    qint64 viewMark() const { return viewsReported.isEmpty() ? 0 : *std::max_element(viewsReported.begin(), viewsReported.end()); }

    // Declared before stores so that it is destroyed after it: members go in reverse order, and
    // stores holds a plain pointer to this object.
    std::unique_ptr<channels::ChannelBook> book;
    std::unique_ptr<social::SocialStores> stores;
    // Not owned by the fixture. openChannel takes it from the page it opened, so it is null before
    // that call.
    ChannelPosts* posts = nullptr;
    // One entry per counter request, as the raw comma-separated list, for example "3,4,5,6". Tests
    // check both how many requests were made and what each asked for.
    QStringList statsAsked;
    QList<qint64> viewsReported;
};

TEST_F(ChannelPostsTest, TheSweepReportsTheHighestPostSeenAndAsksCountersOfPostsOnly) {
    wire();
    ChatPage* page = openChannel(20);
    // Time stands still for these timers until advance() moves it, so this is what sets off the
    // first sweep over the posts on screen.
    advance(ChannelPosts::kSweepMs);
    ASSERT_TRUE(waitUntil([&] { return !statsAsked.isEmpty(); })) << "posts without counters are asked for at once";
    // Messages 1 to 6 are loaded and the conversion is at 2, so 1 and 2 are left out and a single
    // request covers the remaining four.
    EXPECT_EQ(statsAsked.front(), "3,4,5,6") << "posts up to the conversion have no counters";
    EXPECT_TRUE(viewsReported.isEmpty()) << "the report waits a second";
    // The sweep hands what it saw to the batcher, which holds it for kDelayMs. Waiting exactly
    // that long lets the one pending report go.
    advance(channels::ViewBatcher::kDelayMs);
    ASSERT_TRUE(waitUntil([&] { return !viewsReported.isEmpty(); }));
    EXPECT_EQ(viewsReported, QList<qint64>{6}) << "one report carrying only the highest seq";
    // The first answer was given while the mark was still 0, so it held 60 views for post 6. The
    // report makes that out of date, and the second request fetches the number with alice's view
    // in it.
    ASSERT_TRUE(waitUntil([&] { return statsAsked.size() == 2; })) << "counters asked before my view counted";
    EXPECT_EQ(statsAsked.back(), "3,4,5,6");
    // Scrolling again within the second reports nothing new.
    page->list()->setOffset(0);
    // Long enough for another sweep and for the report it might have queued. Scrolling back shows
    // older posts, whose seqs do not exceed the 6 already reported, so the list of reports must
    // not grow.
    advance(ChannelPosts::kSweepMs + channels::ViewBatcher::kDelayMs);
    EXPECT_EQ(viewsReported.size(), 1);

    // The tail under the newest post: views, the comment entry and the latest comment.
    const std::optional<ui::chat::RowState> s = page->list()->stateOf("m6");
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->post.shown);
    // 6 times 10 from the scripted back end, plus 1 because the mark reported is 6. A value of 60
    // would mean the row still shows the answer from before the report.
    EXPECT_EQ(s->post.views, 61) << "others' views and mine";
    EXPECT_EQ(s->post.comments, 2);
    ASSERT_EQ(s->post.latest.size(), 1u);
    EXPECT_EQ(s->post.latest[0].text, "first!");
    ASSERT_EQ(s->reactions.size(), 1u);
    // The row exists, as m2 is an ordinary message of the group, but seq 2 is not past the
    // conversion, so it gets no tail.
    EXPECT_FALSE(page->list()->stateOf("m2")->post.shown) << "a message from before the conversion";
    EXPECT_TRUE(grabPng(nav.get(), shotsDir() + "/channel-posts-chat.png"));

    // Counters are asked again only after 15 s, by the 8 s refresh.
    const int asked = int(statsAsked.size());
    // The first refresh comes with the counters about 8 s old, which is under the 15 s limit, so
    // it sends nothing. The next finds them about 16 s old and asks. Counting from a fixed number
    // taken just before keeps the earlier requests out of the comparison.
    advance(ChannelPosts::kRefreshMs);
    EXPECT_EQ(statsAsked.size(), asked) << "8 s: still fresh";
    advance(ChannelPosts::kRefreshMs);
    EXPECT_TRUE(waitUntil([&] { return int(statsAsked.size()) == asked + 1; })) << "16 s: asked again";
}

TEST_F(ChannelPostsTest, PostsShowTheChannelNotTheAdminWhoPostedThem) {
    wire();
    ChatPage* page = openChannel(60);
    // My own post as an admin, signing off.
    Json mine = post(7);
    // Only the sender changes; the message stays a post of c9 with seq 7, past the conversion. It
    // is the hard case for the rule under test, since a message from the signed-in user would
    // otherwise be drawn as her own.
    mine["sendID"] = "alice";
    mine["senderNickname"] = "Alice";
    stub().receive(mine);
    ASSERT_TRUE(waitUntil([&] { return page->list()->stateOf("m7").has_value(); }));
    const ui::chat::RowState s = *page->list()->stateOf("m7");
    EXPECT_TRUE(s.asChannel);
    EXPECT_EQ(s.channelName, "News");
    EXPECT_EQ(s.channelID, "c9");
    EXPECT_EQ(s.delivery, ui::chat::Delivery::none) << "no ticks on a post";
    EXPECT_TRUE(s.first && s.last) << "every post shows the channel's name and face";
    EXPECT_TRUE(s.post.signature.isEmpty()) << "signing is off";
    EXPECT_TRUE(page->list()->stateOf("m5")->asChannel);
    EXPECT_FALSE(page->list()->stateOf("m2")->asChannel) << "a message from before the conversion";

    // Drawn on the others' side, under the channel's face; its tap opens the channel's info.
    const imsdk::ImMessage* m7 = nullptr;
    // The lookup comes after the message has arrived, and the result is used before the revoke
    // further down changes the list. For the same reason m6 is searched for again after the
    // revoke.
    for (const auto& m : page->messages())
        if (m.clientMsgID() == "m7") m7 = &m;
    ASSERT_TRUE(m7);
    // Lays the row out without the list, so the scan below has a known width of 480 and starts at
    // the row's own origin.
    ui::chat::rows::BubbleRowPainter painter(nullptr);
    const auto layout = painter.layout(*m7, s, 480);
    // Starts at the full width, so a layout that reports no content at all leaves 480 here and
    // fails the check below instead of passing by chance.
    int leftmost = 480;
    QSet<QString> actions;
    for (int y = 0; y < layout->height(); ++y)
        for (int x = 0; x < 480; x += 2) {
            // Hit testing shows where things were really placed, which the row's state cannot. The
            // scan gathers the leftmost point of the content and the set of actions that a tap
            // somewhere on the row could give.
            const ui::chat::RowHit hit = layout->hitTest({x, y});
            if (hit.onContent) leftmost = std::min(leftmost, x);
            if (!hit.action.isEmpty()) actions << hit.action;
        }
    // The limit is a quarter of the 480 px width. A bubble placed on the sender's own side would
    // begin further to the right.
    EXPECT_LT(leftmost, 120) << "my post sits on the left like any post";
    EXPECT_TRUE(actions.contains("channelInfo"));
    EXPECT_FALSE(actions.contains("senderName"));
    EXPECT_FALSE(actions.contains("profile"));

    // A revoked post reads "Channel post revoked", not the poster's revoke.
    emit im->revoked(Json{{"clientMsgID", "m6"}, {"revokerID", "bob"}, {"revokerNickname", "Bob"}});
    settle();
    const imsdk::ImMessage* m6 = nullptr;
    for (const auto& m : page->messages())
        if (m.clientMsgID() == "m6") m6 = &m;
    ASSERT_TRUE(m6);
    // Makes sure the revoke has really turned the message into a notice. Without this stop, the
    // checks below would lay out an ordinary post as a service row.
    ASSERT_EQ(m6->contentType(), 2101);
    const ui::chat::RowState notice = *page->list()->stateOf("m6");
    EXPECT_TRUE(notice.asChannel);
    const auto noticeRow = ui::chat::rows::layoutServiceRow(*m6, notice, 480, nullptr);
    EXPECT_EQ(ui::chat::rows::serviceLineOf(*noticeRow), i18n::t("channels.postRevoked"));
    EXPECT_TRUE(grabPng(nav.get(), shotsDir() + "/channel-posts-as-channel.png"));
}

TEST_F(ChannelPostsTest, ForwardedFromAChannelOpensItsChatItsPreviewOrSaysNotFound) {
    wire();
    Json known = textFrom("bob", 1);
    // The message carries the user name the channel had when it was forwarded, while the back end
    // below answers with "world_news". The two differ so that a stale name in the message cannot
    // be taken for the current one.
    known["ex"] = R"({"fromChannel":{"id":"c7","name":"World","username":"old_name"}})";
    Json gone = textFrom("bob", 2);
    gone["ex"] = R"({"fromChannel":{"id":"c8","name":"Gone"}})";
    Json joined = textFrom("bob", 3);
    joined["ex"] = R"({"fromChannel":{"id":"c6","name":"Local","username":"local_news"}})";
    // Alice is a member of c6 in the core as well as in the back end's reply below. The other two
    // channels are left out of the seed, so the core knows no group for them.
    const Json local = {{"groupID", "c6"}, {"groupName", "Local"}, {"status", 0}, {"ex", R"({"channel":true})"},
                        {"members", {{{"userID", "alice"}, {"nickname", "Alice"}, {"roleLevel", 20}}}}};
    ASSERT_EQ(stub().seed({{"groups", {local}}, {"messages", {known, gone, joined}}}), "");
    settle();
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return page->messages().size() == 3; }));
    settle();
    // The three replies give the three outcomes: role 0 means not a member, a 404 means the
    // channel is gone, and role 20 means alice has joined.
    backend.server.replyJson("GET", "/biz/channels/c7", {{"role", 0}, {"username", "world_news"}});
    backend.server.replyJson("GET", "/biz/channels/c8", {{"error", "gone"}}, 404);
    backend.server.replyJson("GET", "/biz/channels/c6", {{"role", 20}, {"username", "local_news"}});
    // The "forwarded from" line of a message, as drawn: where a click on it lands.
    const auto lineOf = [&](const QString& channel) -> std::optional<QPoint> {
        // Scans the viewport by hit testing, since the line's place depends on how the row was
        // laid out. The value is compared too, because all three messages have such a line. The
        // point returned is moved one pixel in from the first hit, off the edge, and the result is
        // empty when no line for that channel is on screen.
        QWidget* viewport = page->list()->viewport();
        for (int y = 0; y < viewport->height(); y += 2)
            for (int x = 0; x < viewport->width(); x += 3) {
                const ui::chat::RowHit hit = page->list()->hitAt(QPoint(x, y));
                if (hit.action == "channel" && hit.value == channel) return QPoint(x + 1, y + 1);
            }
        return std::nullopt;
    };

    // Not a member: the preview under the name the back end gives now.
    const auto c7 = lineOf("c7");
    ASSERT_TRUE(c7) << "the line names the channel and answers a click";
    QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, *c7);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ui::channel_ui::ChannelPreviewPage*>(nav->top()) != nullptr; }));
    // Goes back to the chat, because the next click needs this page's list in front and the check
    // after it compares the top page with the chat.
    nav->pop();
    settle();
    // Gone, and the message names no user name: said so.
    const auto c8 = lineOf("c8");
    ASSERT_TRUE(c8);
    QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, *c8);
    ASSERT_TRUE(waitUntil([&] { return toastShown(i18n::t("channels.notFound")); }));
    // The toast is the whole answer: no preview or empty chat may have been pushed.
    EXPECT_EQ(nav->top(), page);
    // A member: the channel's own chat, looked up in this session as start-up's lookup does in the app's.
    nav::setConversationLookup([this](QString userID, QString groupID) {
        return im->conversationFor(std::move(userID), std::move(groupID));
    });
    const auto c6 = lineOf("c6");
    ASSERT_TRUE(c6);
    QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, *c6);
    const auto shownChat = [&] {
        // Gives an empty string while the top page is not a chat, so the wait below simply goes on
        // until the right one is in front, and the failure message can still print what was there.
        const auto chat = nav::chatOfPage(nav->top());
        return chat ? chat->conversationID() : std::string();
    };
    EXPECT_TRUE(waitUntil([&] { return shownChat() == "sg_c6"; })) << "the channel's chat opens: " << shownChat();
    // Puts the lookup back on the shared session. The one set above captured this fixture and must
    // not be called once the test object is gone.
    nav::setConversationLookup([](QString userID, QString groupID) {
        return Im::I().conversationFor(std::move(userID), std::move(groupID));
    });
}

TEST_F(ChannelPostsTest, MyNewPostCountsMyViewOnceReportedNotAtTheNextRefresh) {
    wire();
    ChatPage* page = openChannel(100);
    advance(ChannelPosts::kSweepMs + channels::ViewBatcher::kDelayMs);
    // Waiting for 61 means that the report and the request following it are both finished.
    // Otherwise one of them could still arrive after the count is taken and be mistaken for
    // traffic caused by the new post.
    ASSERT_TRUE(waitUntil([&] { return page->list()->stateOf("m6") && page->list()->stateOf("m6")->post.views == 61; }));
    const qsizetype asked = statsAsked.size();
    // My post as the server numbered it (the stand-in core's own sends get no seq).
    Json mine = post(7);
    mine["sendID"] = "alice";
    mine["senderNickname"] = "Alice";
    stub().receive(mine);
    ASSERT_TRUE(waitUntil([&] { return page->list()->stateOf("m7").has_value(); }));
    // The sweep finds post 7 without counters, so it asks without waiting for the 15 s to pass.
    advance(ChannelPosts::kSweepMs);
    ASSERT_TRUE(waitUntil([&] { return statsAsked.size() == asked + 1; })) << "a post without counters, at once";
    // 7 times 10 with nothing added, because the highest report so far is still 6. After the
    // report of 7 the same post reads 71.
    EXPECT_EQ(page->list()->stateOf("m7")->post.views, 70) << "asked before my view was reported";
    advance(channels::ViewBatcher::kDelayMs);
    ASSERT_TRUE(waitUntil([&] { return viewsReported.contains(7); }));
    EXPECT_TRUE(waitUntil([&] { return page->list()->stateOf("m7")->post.views == 71; })) << "asked again once counted";
    // Skips the requests made before the post came and the first one for it. If two were made
    // before, entry 2 is the request at once and entry 3 the one after the report; no further
    // entry may follow, and that one must ask for 7 alone.
    EXPECT_EQ(statsAsked.mid(asked + 1), QStringList{"7"}) << "one more request, for the post the report covered";
    EXPECT_TRUE(grabPng(nav.get(), shotsDir() + "/channel-own-post-views.png"));
}

TEST_F(ChannelPostsTest, NothingIsReportedWhileTheAppIsHidden) {
    wire();
    openChannel(20);
    // Set after the channel has opened but before time moves, so the page is complete and its
    // timers are due; being hidden is the one thing that keeps them quiet.
    AppLifecycle::I().overrideState(AppLifecycleState::Hidden);
    // Adds up the sweep, the report's delay and a refresh, so each of the three had its chance to
    // send something.
    advance(ChannelPosts::kSweepMs + channels::ViewBatcher::kDelayMs + ChannelPosts::kRefreshMs);
    EXPECT_TRUE(viewsReported.isEmpty());
    EXPECT_TRUE(statsAsked.isEmpty());
}

TEST_F(ChannelPostsTest, ARefusedReactionRollsBack) {
    wire();
    ChatPage* page = openChannel(20);
    advance(ChannelPosts::kSweepMs);
    // The post needs its counters first, since they are the state the refused reaction has to fall
    // back to.
    ASSERT_TRUE(waitUntil([&] { return posts->postStats().contains(6); }));
    backend.server.replyJson("POST", "/biz/channels/c9/posts/6/reaction", {{"error", "no"}}, 403);
    // The call changes the local counters before it first waits for the network. The returned task
    // is therefore kept and awaited later, which leaves a moment to look at the state in between.
    auto reacting = posts->_reactPost(6, "🔥");
    EXPECT_EQ(posts->postStats().value(6).reactions.mine, "🔥") << "shown at once";
    await(std::move(reacting));
    EXPECT_EQ(posts->postStats().value(6).reactions.mine, "") << "taken back";
    // The whole previous state returns, not just alice's own choice: the 👍 count is 3 again, as
    // the stats gave it.
    EXPECT_EQ(posts->postStats().value(6).reactions.counts.value("👍"), 3);
    // An accepted one takes the back end's answer.
    backend.server.replyJson("POST", "/biz/channels/c9/posts/6/reaction", {{"reactions", {{"👍", 4}}}, {"mine", "👍"}});
    await(posts->_reactPost(6, "👍"));
    EXPECT_EQ(posts->postStats().value(6).reactions.counts.value("👍"), 4);
    // The check goes on to the row, because a change in the stored counters is of no use unless
    // the list is told about it.
    EXPECT_EQ(page->list()->stateOf("m6")->myReaction, "👍");
}

// One row of the role table: the level alice has in the channel, and what the chat must then show.
// muteBar and admin are expected results, not settings.
struct RoleCase {
    int role;
    bool muteBar, admin;
};
// Joins the channel fixture with a parameter, so the same test body runs once per role with the
// same wiring.
class ChannelRoleTest : public ChannelPostsTest, public ::testing::WithParamInterface<RoleCase> {};

TEST_P(ChannelRoleTest, SubscribersGetTheMuteBarAndAdminsTheScheduledEntries) {
    const RoleCase c = GetParam();
    wire();
    ChatPage* page = openChannel(c.role);
    auto* bar = page->composerSlot()->findChild<QPushButton*>("channelMuteBar");
    // An admin's page may have no bar at all or a hidden one, and both count as no bar. The check
    // after it requires the composer to be the opposite, so exactly one of the two is on show.
    EXPECT_EQ(bar && bar->isVisible(), c.muteBar);
    EXPECT_EQ(page->composer()->isVisible(), !c.muteBar);
    EXPECT_EQ(posts->_channelAdmin(), c.admin);
    // The callback is tested for being set and is not called. An empty one is how the composer
    // learns that there is nothing to schedule here.
    EXPECT_EQ(bool(page->composer()->args().onSchedule), c.admin) << "the composer's channel schedule";
    if (c.muteBar) {
        EXPECT_TRUE(grabPng(nav.get(), shotsDir() + "/channel-mute-bar.png"));
        EXPECT_EQ(bar->text(), i18n::t("channels.mute"));
    }
}

// Levels 60 and 100 expect the same result, which pins down that the admin's entries are not kept
// for the highest level alone.
INSTANTIATE_TEST_SUITE_P(Roles, ChannelRoleTest,
                         ::testing::Values(RoleCase{20, true, false}, RoleCase{60, false, true},
                                           RoleCase{100, false, true}));

// The bar mutes the channel in the IM core and unmutes it again; a refusal
// keeps the bar as it was and says why.
TEST_F(ChannelPostsTest, TheMuteBarTogglesTheChannelsNotifications) {
    wire();
    ChatPage* page = openChannel(20);
    // The channel's conversation as the core keeps it once a post arrived.
    ASSERT_EQ(stub().seed({{"conversations", Json::array({Json{{"conversationID", "sg_c9"}, {"conversationType", 3},
                                                               {"groupID", "c9"}, {"showName", "News"},
                                                               {"recvMsgOpt", 0}}})}}),
              "");
    auto* bar = page->composerSlot()->findChild<QPushButton*>("channelMuteBar");
    ASSERT_TRUE(bar);
    ASSERT_EQ(bar->text(), i18n::t("channels.mute"));
    {
        // Under the app's style sheet the bar's face is not the accent (its text is).
        qApp->setStyleSheet(ui::ThemeController::I().theme().styleSheet);
        const QImage face = bar->grab().toImage();
        qApp->setStyleSheet({});
        EXPECT_NE(face.pixelColor(8, face.height() / 2).rgb(), ui::ThemeController::I().theme().tg.accent.rgb());
    }
    bar->click();
    ASSERT_TRUE(waitUntil([&] { return bar->text() == i18n::t("channels.unmute"); }));
    // The label changing is not enough, so the option is read from the core and from the page's
    // conversation: 2 stands for muted, and 0 after the second click for notifications on.
    EXPECT_EQ(storedRecvOpt(), 2) << "muted in the core";
    EXPECT_EQ(page->conv().recvMsgOpt(), 2);
    EXPECT_TRUE(grabPng(nav.get(), shotsDir() + "/channel-mute-bar-muted.png"));
    bar->click();
    ASSERT_TRUE(waitUntil([&] { return bar->text() == i18n::t("channels.mute"); }));
    EXPECT_EQ(storedRecvOpt(), 0) << "notifications back on";

    // Makes the core's set_conversation call fail. The bar shows "mute" at this point, so a bar
    // that changed without waiting for the core's answer would be left on "unmute" below.
    stub().script("set_conversation", {{"errCode", 10005}, {"errMsg", "refused by the core"}});
    bar->click();
    ASSERT_TRUE(waitUntil([&] { return toastShown("refused by the core"); }));
    EXPECT_EQ(bar->text(), i18n::t("channels.mute"));
    EXPECT_EQ(storedRecvOpt(), 0);
}

// The chips under a latest comment react to that comment: at once, and taken
// back with a toast when the back end refuses.
TEST_F(ChannelPostsTest, TheLatestCommentsReactFromTheChat) {
    wire();
    ChatPage* page = openChannel(20);
    advance(ChannelPosts::kSweepMs);
    ASSERT_TRUE(waitUntil([&] { return posts->postStats().contains(6); }));
    std::optional<ui::chat::RowState> s = page->list()->stateOf("m6");
    ASSERT_TRUE(s && s->post.latest.size() == 1u);
    EXPECT_EQ(s->post.latest[0].likes, 0) << "the bare like chip";

    QByteArray asked;
    // The reply holds something the request did not: two 🔥 from others. Seeing them in the
    // counters proves that the server's answer was taken over and not just the local guess.
    backend.server.on("POST", "/biz/channels/c9/comments/x/reaction", [&](const backend::HttpRequest& r) {
        asked = QByteArray::fromStdString(r.json().value("emoji", ""));
        return backend::HttpReply::json({{"reactions", {{"👍", 1}, {"🔥", 2}}}, {"mine", "👍"}});
    });
    // The action a tap on the chip hands to the feature.
    ASSERT_TRUE(posts->rowAction("m6", ui::chat::RowHit{false, {}, "latestReact", "x\n👍"}));
    EXPECT_EQ(posts->postStats().value(6).latest[0].reactions.mine, "👍") << "shown at once";
    ASSERT_TRUE(waitUntil([&] { return !asked.isEmpty(); }));
    EXPECT_EQ(asked, QByteArray("👍"));
    ASSERT_TRUE(waitUntil([&] { return posts->postStats().value(6).latest[0].reactions.counts.value("🔥") == 2; }));
    s = page->list()->stateOf("m6");
    // The like emoji is counted apart in likes, and the rest go into others. With 👍 1 and 🔥 2 that
    // gives likes 1 and a single entry in others.
    EXPECT_EQ(s->post.latest[0].likes, 1);
    ASSERT_EQ(s->post.latest[0].others.size(), 1u);
    EXPECT_EQ(s->post.latest[0].others[0], (std::pair<QString, int>{"🔥", 2}));
    EXPECT_EQ(s->post.latest[0].mine, "👍");
    EXPECT_TRUE(grabPng(nav.get(), shotsDir() + "/channel-latest-reactions.png"));

    backend.server.replyJson("POST", "/biz/channels/c9/comments/x/reaction", {{"error", "banned"}}, 403);
    // Here the starting point is not empty: alice's 👍 was accepted before. The refused 🔥 must fall
    // back to that, not to having no reaction.
    await(posts->_reactLatest(6, "x", "🔥"));
    EXPECT_EQ(posts->postStats().value(6).latest[0].reactions.mine, "👍") << "taken back";
    EXPECT_TRUE(waitUntil([&] { return toastShown("banned"); }));
}

// The pointer on a latest comment's reactions offers the rest of the set as
// bare chips there only; holding its like chip opens the set, the release
// likes nothing, and the pick reacts to that comment. Without a right to
// react neither happens. Drawn light and dark.
struct HoldCase {
    // Level 0 is the case without the right to react; the other cases use an ordinary subscriber.
    int role;
    bool dark;
};
class LatestHoldTest : public ChannelPostsTest, public ::testing::WithParamInterface<HoldCase> {
protected:
    // The theme is shared by the whole process, so it goes back to light. The change is animated,
    // and the time is moved on so that the animation ends before the base teardown takes the pages
    // apart.
    void TearDown() override {
        ui::themes().setMode(ui::ThemeMode::Light);
        advance(ui::ThemeController::kAnimationMs);
        ChannelPostsTest::TearDown();
    }
};

TEST_P(LatestHoldTest, TheLatestCommentsOfferTheSetOnHoverAndOnAHold) {
    const HoldCase c = GetParam();
    const bool reacts = c.role > 0;
    // The theme is chosen before the page is built and its animation run to the end, so the
    // pictures are not taken halfway between two colours.
    ui::themes().setMode(c.dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
    advance(ui::ThemeController::kAnimationMs);
    wire();
    ChatPage* page = openChannel(c.role);
    advance(ChannelPosts::kSweepMs);
    ASSERT_TRUE(waitUntil([&] { return posts->postStats().contains(6); }));
    ui::chat::MessageList* list = page->list();
    // Hit testing works on what is in view, so the row is first brought to the middle, without
    // animation, so that its place is final at once.
    ASSERT_TRUE(list->centerOn("m6", false));
    processEvents();
    const QString like = channels::reactionSet().front();
    // The like chip under the newest post's latest comment, found by hit testing.
    QPoint chip(-1, -1);
    for (int y = 0; y < list->viewport()->height() && chip.x() < 0; y += 2)
        for (int x = 0; x < list->viewport()->width(); x += 2) {
            QString key;
            const ui::chat::RowHit hit = list->hitAt({x, y}, &key);
            // The row's key has to match as well, because the scripted back end puts a comment
            // with the id "x" under each post it is asked about. Without it the scan could stop at
            // the chip of an older post higher up.
            if (key == "m6" && hit.action == "latestReact" && hit.value == "x\n" + like) {
                // Moved 4 px in from the first hit to land inside the chip. The break leaves just
                // the inner loop; the outer one ends because chip.x() is no longer negative. If
                // nothing is found the point stays at -1.
                chip = {x + 4, y + 4};
                break;
            }
        }
    const auto pointTo = [list](QPoint pos) {
        // Sent straight to the viewport, with no button down, so the hover does not depend on
        // where the real pointer of the machine is.
        QMouseEvent move(QEvent::MouseMove, pos, list->viewport()->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &move);
    };
    const auto extras = [&] {
        const auto s = page->list()->stateOf("m6");
        return s && !s->post.latest.empty() ? s->post.latest[0].extras.size() : size_t(0);
    };
    if (!reacts) {
        EXPECT_EQ(chip.x(), -1) << "the chips take no taps";
        // The pointer is led over the whole viewport, since without chips there is no known spot
        // to try. No point of it may bring up the set.
        for (int y = 0; y < list->viewport()->height(); y += 4)
            for (int x = 0; x < list->viewport()->width(); x += 24) pointTo({x, y});
        EXPECT_EQ(extras(), 0u) << "no hover chips";
        EXPECT_TRUE(posts->hoveredComment().isEmpty());
        return;
    }
    ASSERT_GE(chip.x(), 0) << "the like chip";
    EXPECT_EQ(extras(), 0u) << "only the like chip before any hover";
    pointTo(chip);
    // The key joins the message id and the comment id with a line break. The comment id alone
    // would not do, as posts may hold comments with equal ids, as they do here.
    ASSERT_EQ(posts->hoveredComment(), "m6\nx");
    // The like chip is already drawn, so the extras are the set without its first emoji: 10 less
    // 1.
    EXPECT_EQ(extras(), channels::reactionSet().size() - 1) << "the other nine emoji";
    EXPECT_EQ(page->list()->stateOf("m6")->post.latest[0].extras.front(), channels::reactionSet()[1]) << "in the set's order";
    processEvents();
    EXPECT_TRUE(grabPng(nav.get(), shotsDir() + QString("/channel-latest-hover-%1.png").arg(c.dark ? "dark" : "light")));
    {
        // The first extra stands right of the like chip, so a step of 50 px from the chip's point
        // should land on it and give the second emoji of the set with the same comment id.
        const ui::chat::RowHit next = list->hitAt(chip + QPoint(50, 0));
        EXPECT_EQ(next.action, "latestReact") << "a hover chip beside the like chip reacts";
        EXPECT_EQ(next.value, "x\n" + channels::reactionSet()[1]);
    }
    pointTo({2, 2});
    EXPECT_TRUE(posts->hoveredComment().isEmpty());
    EXPECT_EQ(extras(), 0u) << "the chips go with the pointer";

    QByteArray asked;
    // Answers 🔥 whatever was sent. When alice's reaction turns to 🔥 after a tap on 👍, it can
    // therefore only have come from this reply, which tells the test that the request is finished.
    backend.server.on("POST", "/biz/channels/c9/comments/x/reaction", [&](const backend::HttpRequest& r) {
        asked = QByteArray::fromStdString(r.json().value("emoji", ""));
        return backend::HttpReply::json({{"reactions", {{"🔥", 1}}}, {"mine", "🔥"}});
    });
    const auto mouse = [list](QEvent::Type type, QPoint pos) {
        // Qt reports the buttons held after the event: the left one on a press and none on a
        // release. The button that caused the event is the left one in both.
        QMouseEvent e(type, pos, list->viewport()->mapToGlobal(pos), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &e);
    };
    // The set opens as a modal entry of the overlay, outside the list. The function returns null
    // while it is closed and looks it up afresh on each call, so no pointer to a closed sheet is
    // kept.
    const auto pickerRow = [&]() -> QWidget* {
        for (QWidget* w : nav->overlay()->entries(ui::Overlay::Layer::Modal))
            if (auto* row = w->findChild<QWidget*>("reactionSheet")) return row;
        return nullptr;
    };
    // A short press is a tap: no set, a like.
    mouse(QEvent::MouseButtonPress, chip);
    // Stops 100 ms short of the hold, so the release that follows still counts as a tap.
    advance(ChannelPosts::kHoldMs - 100);
    EXPECT_FALSE(pickerRow());
    mouse(QEvent::MouseButtonRelease, chip);
    ASSERT_TRUE(waitUntil([&] { return asked == like.toUtf8(); })) << "the tap liked";
    ASSERT_TRUE(waitUntil([&] { return posts->postStats().value(6).latest[0].reactions.mine == "🔥"; }));
    // Emptied so that what is found here later can only come from the hold or from the pick.
    asked.clear();

    mouse(QEvent::MouseButtonPress, chip);
    advance(ChannelPosts::kHoldMs);
    ASSERT_TRUE(waitUntil([&] { return pickerRow() != nullptr; })) << "the hold opened the set";
    // The release lands on the same chip as the tap did before. The feature has to remember that
    // the hold was used up, or this would send a second like.
    mouse(QEvent::MouseButtonRelease, chip);
    settle();
    EXPECT_TRUE(asked.isEmpty()) << "the release after the hold likes nothing";
    EXPECT_TRUE(grabPng(nav.get(), shotsDir() + QString("/channel-latest-hold-%1.png").arg(c.dark ? "dark" : "light")));
    // The whole set as a sheet of 52 x 52 tiles.
    const auto tiles = pickerRow()->findChildren<QToolButton*>();
    ASSERT_EQ(tiles.size(), 10);
    for (QToolButton* tile : tiles) EXPECT_EQ(tile->size(), QSize(52, 52));
    // Tiles are named by their place in the set, counted from 0, so react-6 is the seventh. The
    // emoji that reaches the back end confirms below that it is 🎉.
    auto* party = pickerRow()->findChild<QToolButton*>("react-6");
    ASSERT_TRUE(party);
    party->click();
    ASSERT_TRUE(waitUntil([&] { return !asked.isEmpty(); }));
    EXPECT_EQ(asked, QByteArray("🎉")) << "the pick reacts to the held comment";
    // The pick first shows 🎉 and the reply then turns it to 🔥. Waiting for that lets the request
    // end while the handler's local variable still exists.
    ASSERT_TRUE(waitUntil([&] { return posts->postStats().value(6).latest[0].reactions.mine == "🔥"; }));
}

// The two cases that may react run in both themes for the pictures. The case without the right
// returns before any picture is taken, so one theme is enough.
INSTANTIATE_TEST_SUITE_P(Looks, LatestHoldTest,
                         ::testing::Values(HoldCase{20, false}, HoldCase{20, true}, HoldCase{0, false}));

// A latest comment that quotes others shows the quoted lines under its name.
TEST_F(ChannelPostsTest, TheLatestCommentsShowTheirQuoteChain) {
    wire();
    ChatPage* page = openChannel(20);
    // Replaces the handler openChannel installed, before the first sweep has asked anything, so
    // the first counters the page gets already carry the quotes.
    backend.server.on("GET", "/biz/channels/c9/stats", [](const backend::HttpRequest& r) {
        Json stats = Json::object();
        for (const QString& seq : r.queryValue("seqs").split(',', Qt::SkipEmptyParts))
            stats[seq.toStdString()] = {
                {"views", 1}, {"comments", 2}, {"reactions", Json::object()}, {"mine", ""},
                {"latest", {{{"id", "x"}, {"name", "Carol"}, {"text", "yes"},
                             {"chain", {{{"name", "Bob"}, {"text", "first?"}}, {{"name", "Dan"}, {"text", ""}, {"deleted", true}}}}}}}};
        return backend::HttpReply::json({{"stats", stats}});
    });
    advance(ChannelPosts::kSweepMs);
    ASSERT_TRUE(waitUntil([&] {
        const auto s = page->list()->stateOf("m6");
        return s && !s->post.latest.empty() && !s->post.latest[0].chain.isEmpty();
    }));
    // The quoted lines are numbered from 1 in the order given. A quote that still stands shows
    // name, number and text; a deleted one shows the notice and its number, and leaves Dan's name
    // out.
    EXPECT_EQ(page->list()->stateOf("m6")->post.latest[0].chain,
              QStringList({"Bob #1: first?", i18n::t("channels.commentDeleted") + "  #2"}));
    EXPECT_TRUE(grabPng(nav.get(), shotsDir() + "/channel-latest-quote.png"));
}

// The owner turns comments on while a subscriber's chat is open: the posts
// there offer comments within one refresh, without reopening the chat.
TEST_F(ChannelPostsTest, CommentsTurnedOnElsewhereReachAnOpenChat) {
    wire();
    // The last argument turns comments off in the channel's record, while the stats handler still
    // sends reactions and a latest comment. The row must therefore hide them because of the record
    // and not because there are none.
    ChatPage* page = openChannel(20, 6, false);
    advance(ChannelPosts::kSweepMs);
    ASSERT_TRUE(waitUntil([&] { return posts->postStats().contains(6); }));
    std::optional<ui::chat::RowState> s = page->list()->stateOf("m6");
    ASSERT_TRUE(s && s->post.shown);
    EXPECT_FALSE(s->post.showComments) << "comments are off";
    // Interactions off: no reaction chips and no add-reaction button either,
    // though the post has reactions from before.
    EXPECT_TRUE(s->reactions.empty());
    EXPECT_FALSE(s->post.canReact);
    EXPECT_TRUE(s->post.latest.empty());
    // The tap is still reported as handled, so it is not passed on to anything else, although the
    // feature does nothing with it. An attempt would show in the counters at once, which the next
    // line rules out.
    EXPECT_TRUE(posts->rowAction("m6", ui::chat::RowHit{false, {}, "react", "👍"}));
    EXPECT_TRUE(posts->postStats().value(6).reactions.mine.isEmpty()) << "a reaction is not even tried";

    backend.server.replyJson("GET", "/biz/channels/c9",
                             {{"convertedSeq", 2}, {"role", 20}, {"comments", true}, {"commentFold", false}});
    // The refresh runs every 8 s and lets counters rest for 15 s. Adding one refresh to that
    // limit, 23 s in all, makes sure that at least one refresh falls after it, wherever the timer
    // stood.
    advance(ChannelPosts::kStatsEveryMs + ChannelPosts::kRefreshMs);
    EXPECT_TRUE(waitUntil([&] {
        const auto now = page->list()->stateOf("m6");
        return now && now->post.canReact && !now->reactions.empty() && !now->post.latest.empty();
    })) << "the chat still draws the posts without comments";
    // With the latest comments under the post their box counts them: the
    // footer carries no second count link.
    EXPECT_FALSE(page->list()->stateOf("m6")->post.showComments);

    // Folded comments: the count link in the footer, no preview.
    backend.server.replyJson("GET", "/biz/channels/c9",
                             {{"convertedSeq", 2}, {"role", 20}, {"comments", true}, {"commentFold", true}});
    advance(ChannelPosts::kStatsEveryMs + ChannelPosts::kRefreshMs);
    // Both parts are needed: the link must appear and the preview must go. Between the two answers
    // the page may for a moment meet neither.
    EXPECT_TRUE(waitUntil([&] {
        const auto now = page->list()->stateOf("m6");
        return now && now->post.showComments && now->post.latest.empty();
    }));
}

TEST_F(ChannelPostsTest, TheSchedulePageTakesTheComposersTextAsItsDraft) {
    wire();
    ChatPage* page = openChannel(100);
    backend.server.replyJson("GET", "/biz/channels/c9/scheduled", {{"scheduled", Json::array()}});
    // The spaces around the text are there to show that the draft is trimmed on its way into the
    // editor.
    page->composer()->setText("  hello later  ");
    page->composer()->args().onSchedule();
    settle();
    // Both outcomes are accepted at this point: the editor may already be on top, or the list may
    // still be in front with the editor about to follow once it has loaded.
    auto* list = qobject_cast<ui::channel_ui::ScheduledPostsPage*>(nav->top());
    auto* editor = qobject_cast<ui::channel_ui::ScheduleEditorPage*>(nav->top());
    if (!editor) {
        ASSERT_TRUE(list);
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<ui::channel_ui::ScheduleEditorPage*>(nav->top()); }))
            << "a draft opens the editor at once";
        editor = qobject_cast<ui::channel_ui::ScheduleEditorPage*>(nav->top());
    }
    EXPECT_EQ(editor->text()->toPlainText(), "hello later");
    EXPECT_TRUE(grabPng(nav.get(), shotsDir() + "/channel-schedule-editor.png"));
    // A time gone by is refused before anything is sent.
    editor->setWhen(QDateTime::fromMSecsSinceEpoch(Clock::I().nowMs() - 60'000));
    await(editor->_submit());
    // The count covers the path whatever the method, so the 1 is the list being read; a POST for
    // the past time would have made it 2.
    EXPECT_EQ(requestsTo("/biz/channels/c9/scheduled"), 1) << "only the list was read";
    QByteArray sentAt;
    backend.server.on("POST", "/biz/channels/c9/scheduled", [&](const backend::HttpRequest& r) {
        sentAt = QByteArray::fromStdString(r.json().value("at", ""));
        return backend::HttpReply::json(Json::object());
    });
    // An hour ahead by the same clock the editor is checked against. The machine's own time could
    // differ from it, as the tests move theirs.
    editor->setWhen(QDateTime::fromMSecsSinceEpoch(Clock::I().nowMs() + 3'600'000));
    await(editor->_submit());
    settle();
    EXPECT_FALSE(sentAt.isEmpty());
    // The time is sent as text in UTC, marked by the final Z, so the server needs no knowledge of
    // the sender's time zone.
    EXPECT_TRUE(sentAt.endsWith('Z'));
    EXPECT_TRUE(waitUntil([&] { return page->composer()->text().isEmpty(); })) << "the scheduled draft leaves the composer";
}

// The scheduled posts' add button is a plain "+": the page's title names the
// list, and the button's tooltip and accessible name say what it does.
TEST_F(ChannelPostsTest, TheScheduledListsAddButtonIsAPlainPlus) {
    wire();
    ChatPage* page = openChannel(100);
    backend.server.replyJson("GET", "/biz/channels/c9/scheduled", {{"scheduled", Json::array()}});
    page->composer()->args().onSchedule();  // nothing typed: the list opens
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ui::channel_ui::ScheduledPostsPage*>(nav->top()) != nullptr; }));
    // The button is found by its object name, since a bare "+" would not identify it. That is also
    // why the tooltip and the accessible name carry the wording.
    auto* add = need<QPushButton>(nav->top(), "scheduledPosts-add");
    EXPECT_EQ(add->text(), "+");
    EXPECT_EQ(add->toolTip(), i18n::t("channels.schedule"));
    EXPECT_EQ(add->accessibleName(), i18n::t("channels.schedule"));
}

// The editor may close while its attachment uploads: the post is scheduled
// all the same, with what the page held when Schedule was pressed.
TEST_F(ChannelPostsTest, APostScheduledAsItsEditorClosesStillGoesOut) {
    wire();
    // Stays null until the POST arrives, so is_object() below tells whether the post was sent at
    // all.
    Json sent;
    backend.server.on("POST", "/biz/channels/c9/scheduled", [&](const backend::HttpRequest& r) {
        sent = r.json();
        return backend::HttpReply::json(Json::object());
    });
    QTemporaryDir dir;
    const QString file = dir.filePath("plan.txt");
    {
        // The inner block closes the file, which writes its content to disk before the upload
        // reads it. The directory is declared outside, as it deletes the file when it goes and
        // must last until the upload is over.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the plan");
    }
    auto* editor = new ui::channel_ui::ScheduleEditorPage(*im, "c9", {});
    nav = std::make_unique<ui::Navigator>();
    // A plain page lies beneath, so the editor is a pushed page as it is in the app, not the root
    // of the navigator. No channel has to be open for this.
    nav->push(new QWidget);
    nav->push(editor);
    showSized(nav.get(), 480, 720);
    editor->setAttachment(file, true);
    editor->setWhen(QDateTime::fromMSecsSinceEpoch(Clock::I().nowMs() + 3'600'000));
    auto running = editor->_submit();
    // If the task were finished already, the page would be closed after the work and the test
    // would prove nothing about closing it midway.
    ASSERT_FALSE(running.isReady()) << "the file is on its way";
    // Destroys the editor together with the navigator, and the flush runs any deletes that were
    // put off. From here on the task has to live on the values it copied when it was started.
    nav.reset();  // the editor goes during the upload
    flushDeletes();
    await(std::move(running));
    ASSERT_TRUE(waitUntil([&] { return sent.is_object(); }));
    EXPECT_EQ(jsafe::integer(sent, "contentType"), 105);
    EXPECT_EQ(jsafe::text(jsafe::member(sent, "content"), "fileName"), "plan.txt");
}

TEST_F(ChannelPostsTest, TheCommentsPageOffersWhatEachRoleMay) {
    wire();
    ChatPage* page = openChannel(20);
    Json comments = Json::array();
    // Newest first, from floor 50 down to 1, with the newest written by alice. Fifty is a full
    // page for the feed, which is why it must not consider itself finished below.
    for (int i = 50; i >= 1; --i)
        comments.push_back({{"id", "6." + std::to_string(i)}, {"userID", i == 50 ? "alice" : "bob"},
                            {"name", i == 50 ? "Alice" : "Bob"}, {"text", "c" + std::to_string(i)}, {"floor", i}});
    // A long quote chain, folded around a marker.
    for (int k = 1; k <= 8; ++k)
        comments[1]["chain"].push_back({{"name", "Carol"}, {"text", "floor " + std::to_string(k)}, {"deleted", k == 2}});
    Json pageReply = {{"comments", comments}, {"open", true}, {"role", 20}};
    // The reply is captured by reference, so the cases further down change what the server says by
    // assigning to pageReply, without registering a new handler.
    backend.server.on("GET", "/biz/channels/c9/posts/6/comments",
                      [&pageReply](const backend::HttpRequest&) { return backend::HttpReply::json(pageReply); });
    advance(ChannelPosts::kSweepMs);
    ASSERT_TRUE(waitUntil([&] { return posts->postStats().contains(6); }));
    const imsdk::ImMessage* six = nullptr;
    for (const auto& m : page->messages())
        if (m.clientMsgID() == "m6") six = &m;
    ASSERT_TRUE(six);
    posts->_openComments(*six);
    settle();
    auto* comments6 = qobject_cast<ui::channel_ui::CommentsPage*>(nav->top());
    ASSERT_TRUE(comments6) << "the app's comments page";
    ASSERT_TRUE(waitUntil([&] { return comments6->loaded(); }));
    EXPECT_EQ(comments6->feed().items().size(), 50);
    EXPECT_FALSE(comments6->feed().done()) << "a full page leaves room for another";
    EXPECT_TRUE(grabPng(nav.get(), shotsDir() + "/channel-comments.png"));

    struct Case {
        int role;
        const char* author;
        QStringList entries;
    };
    // Someone's own comment can be deleted but not reported, whatever the role. On another's
    // comment a subscriber may only reply and report, while an admin may also delete and ban. The
    // order of the entries is part of what is compared.
    const Case cases[] = {
        {20, "me", {"reply", "delete"}},
        {20, "bob", {"reply", "report"}},
        {60, "me", {"reply", "delete"}},
        {60, "bob", {"reply", "delete", "ban", "report"}},
    };
    for (const Case& c : cases) {
        // "me": whoever the page takes for the signed-in user.
        const std::string author = c.author == std::string("me") ? comments6->me().toStdString() : c.author;
        Json one = {{"id", "6.1"}, {"userID", author}, {"name", c.author}, {"text", "one"}, {"floor", 1}};
        // The role comes with the comments, so one reload changes both the list and what alice may
        // do; the page does not have to be opened again.
        pageReply = {{"comments", Json::array({one})}, {"open", true}, {"role", c.role}};
        await(comments6->_load());
        ASSERT_EQ(comments6->feed().items().size(), 1);
        EXPECT_EQ(comments6->menuEntries(comments6->feed().items()[0]), c.entries) << c.role << " on " << c.author << " (me " << comments6->me().toStdString() << ", author "
            << comments6->feed().items()[0].userID.toStdString() << ")";
        // One comment is less than a full page, so there is nothing more to fetch. This is the
        // counterpart of the check with 50.
        EXPECT_TRUE(comments6->feed().done()) << "a short page ends the feed";
    }
    // Blank text is not sent; closing the page asks the counters again at once.
    comments6->field()->setText("   ");
    await(comments6->_send());
    // One read when the page opened and one for each of the four cases. The path is the one a new
    // comment would be posted to, so a sixth request would mean the blank text went out.
    EXPECT_EQ(requestsTo("/biz/channels/c9/posts/6/comments"), 5) << "no POST: only the five reads";
    const int asked = int(statsAsked.size());
    // The page is closed as a user would close it. The flush makes sure it is really destroyed, in
    // case the request for new counters is tied to that.
    nav->maybePop();
    flushDeletes();
    EXPECT_TRUE(waitUntil([&] { return int(statsAsked.size()) == asked + 1; })) << "the comment count is fetched again";
}

// The comments page shows a picture post as its picture (loaded from the
// back end), and a click on it opens the gallery.
TEST_F(ChannelPostsTest, TheCommentsPageShowsThePostAsTheChatDrawsIt) {
    wire();
    openChannel(20);
    // A real picture is encoded in memory, so the page has something to download and decode, with
    // the same size as the message declares below.
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    backend.server.onRaw("GET", "/media/post.png", backend::raw::ranged(png, "image/png"));
    backend.server.replyJson("GET", "/biz/channels/c9/posts/7/comments",
                             {{"comments", Json::array()}, {"open", true}, {"role", 20}});
    Json m = post(7);
    // Makes the text post a picture message. Its size is given in the message, so the row can take
    // its height before the picture has loaded.
    m["contentType"] = 102;
    m["pictureElem"] = {{"sourcePicture", {{"url", (backend.server.origin().toString() + "/media/post.png").toStdString()},
                                           {"width", 320}, {"height", 200}}}};
    auto* page = openComments(7, m);
    ASSERT_TRUE(page) << "the app's comments page";
    ASSERT_TRUE(waitUntil([&] { return page->loaded(); }));
    ui::channel_ui::CommentList* list = page->list();
    ASSERT_TRUE(list->card()->isMedia());
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/media/post.png") > 0; })) << "the picture is fetched";
    settle();
    EXPECT_TRUE(grabPng(nav.get(), shotsDir() + "/channel-comments-picture-post.png"));
    // Row 0 is the post itself, and the comments come after it. There are none here, so it is the
    // only content that matters.
    const QRect row = list->rowRect(0);
    EXPECT_GT(row.height(), 150) << "the picture, not a one-line summary";
    // A point well inside the picture, a third of the way across and halfway down. Here the hit's
    // comment field does not hold a comment's id but names the part of the post that was hit.
    const ui::channel_ui::CommentHit onPicture = list->hitAt(row.topLeft() + QPoint(row.width() / 3, row.height() / 2));
    EXPECT_EQ(onPicture.action, "postPart");
    EXPECT_EQ(onPicture.comment, "media");

    // The add-reaction entry: the picked emoji reaches the back end as itself.
    QByteArray sent;
    backend.server.on("POST", "/biz/channels/c9/posts/7/reaction", [&](const backend::HttpRequest& r) {
        sent = QByteArray::fromStdString(r.json().value("emoji", ""));
        return backend::HttpReply::json({{"reactions", {{"🔥", 1}}}, {"mine", "🔥"}});
    });
    // Emits the signal that a click on the add button would cause, so the test need not find the
    // button. The position is a global one, near the list's corner, for the picker to open at.
    emit list->hitClicked(ui::channel_ui::CommentHit{"postAdd", {}, {}}, list->mapToGlobal(QPoint(40, 40)));
    QToolButton* fire = nullptr;
    // The assignment inside the condition is meant: the tile is kept once it turns up. The search
    // covers the whole window because the picker is not a child of the comments page.
    ASSERT_TRUE(waitUntil([&] { return (fire = nav->window()->findChild<QToolButton*>("react-5")) != nullptr; }));
    fire->click();
    ASSERT_TRUE(waitUntil([&] { return !sent.isEmpty(); }));
    EXPECT_EQ(sent, QByteArray("🔥"));
    EXPECT_TRUE(waitUntil([&] { return page->stat().reactions.mine == "🔥"; }));
}

// The full reaction set opens on the comment under the pointer only: it
// follows the pointer to another comment and closes when the pointer goes
// below the last one.
TEST_F(ChannelPostsTest, TheFullReactionSetFollowsThePointer) {
    wire();
    openChannel(20);
    Json comments = Json::array();
    // Newest first again, so row 1 is comment 5.2 and row 2 is comment 5.1, below the post in row
    // 0.
    for (int i = 2; i >= 1; --i)
        comments.push_back({{"id", "5." + std::to_string(i)}, {"userID", "bob"}, {"name", "Bob"},
                            {"text", "c" + std::to_string(i)}, {"floor", i}});
    backend.server.replyJson("GET", "/biz/channels/c9/posts/5/comments",
                             {{"comments", comments}, {"open", true}, {"role", 20}});
    auto* page = openComments(5, post(5));
    ASSERT_TRUE(page) << "the app's comments page";
    ASSERT_TRUE(waitUntil([&] { return page->loaded(); }));
    ui::channel_ui::CommentList* list = page->list();
    ASSERT_EQ(page->feed().items().size(), 2);
    const auto reactChips = [list](int row) {
        int n = 0;
        // Counts the pieces of a row that react when tapped, each comparison adding 0 or 1. The
        // layout is asked for at the current width, so the count is what would be drawn at this
        // moment.
        for (const auto& piece : list->pieces(row, list->viewport()->width()))
            n += piece.hit.action == QLatin1String("react");
        return n;
    };
    const auto pointTo = [list](QPoint pos) {
        QMouseEvent move(QEvent::MouseMove, pos, list->viewport()->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &move);
    };
    const int full = int(channels::reactionSet().size());
    ASSERT_EQ(reactChips(1), 1) << "only the like chip before any hover";

    pointTo(list->rowRect(1).center());
    ASSERT_TRUE(waitUntil([&] { return reactChips(1) == full; })) << "the hovered comment offers the whole set";
    EXPECT_TRUE(grabPng(nav.get(), shotsDir() + "/channel-comment-hover.png"));
    pointTo(list->rowRect(2).center());
    // Both rows are checked in one condition, because the set must have left the first comment by
    // the time the second has it.
    ASSERT_TRUE(waitUntil([&] { return reactChips(2) == full && reactChips(1) == 1; })) << "it moves with the pointer";

    // 20 px under the last row's edge. The next check makes sure the spot is still inside the
    // viewport, as a point outside it would test something else.
    const int below = list->rowRect(list->count() - 1).bottom() + 20;
    ASSERT_LT(below, list->viewport()->height()) << "room below the last row";
    pointTo(QPoint(list->viewport()->width() / 2, below));
    // -1 means that no row is under the pointer. It is set as the move is handled, while the chips
    // are given time to follow.
    EXPECT_EQ(list->hovered(), -1);
    EXPECT_TRUE(waitUntil([&] { return reactChips(2) == 1; })) << "no comment keeps the set without the pointer on it";
    EXPECT_EQ(reactChips(1), 1);
}

}  // namespace
}  // namespace fenk::test
