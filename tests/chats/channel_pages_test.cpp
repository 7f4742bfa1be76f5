// The channel screens as the app wires them (app::wireChannelScreens) over a
// signed-in Im (stand-in core) and the local back end: every hook the app
// sets, the directory's pages of 20, the preview's subscription, the new
// channel form's rules and the info page's rows for a subscriber (20), an
// admin (60) and the owner (100).
#include "chats_fixture.h"

#include "app/channel_wiring.h"
#include "backend/raw_connection.h"
#include "im/channels/channel_book.h"
#include "im/social/social_stores.h"
#include "support/held_workers.h"
#include "ui/channels/channel_directory.h"
#include "ui/channels/channel_info_page.h"
#include "ui/channels/channel_post_rows.h"
#include "ui/channels/channel_preview_page.h"
#include "ui/channels/comment_list.h"
#include "ui/media/media_gallery.h"
#include "ui/channels/new_channel_page.h"
#include "ui/contacts/person_list.h"
#include "ui/groups/group_hooks.h"
#include "ui/groups/group_info_page.h"
#include "ui/kit/page.h"
#include "ui/groups/join_group_page.h"
#include "ui/home/home_services.h"
#include "ui/nav/links.h"
#include "ui/nav/nav.h"
#include "util/json_safe.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <functional>
#include <memory>

namespace fenk::test {
namespace {

// One channel as the back end describes it in lists and look-ups. The name and intro follow from
// the id. An empty username makes a card that cannot be opened by name, which the directory test
// relies on.
Json channelCard(const std::string& id, const std::string& username, bool subscribed = false) {
    return {{"id", id}, {"name", "Channel " + id}, {"faceURL", ""}, {"intro", "About " + id},
            {"username", username}, {"members", 12}, {"subscribed", subscribed}};
}

// The hooks are shared by the whole process, so the fixture copies them before a test wires its
// own and puts the copies back afterwards. Without that, a later test would call hooks that point
// at stores already gone.
class ChannelPagesTest : public ChatsTest {
protected:
    // The copies are taken before wired() runs, while the hooks still hold what was there before
    // the test.
    void SetUp() override {
        ChatsTest::SetUp();
        groupHooks_ = ui::groups::groupHooks();
        directory_ = ui::groups::channelDirectoryHook();
        newChannel_ = ui::HomeServices::I().openNewChannel;
        wait_ = ui::channel_ui::ChannelPreviewPage::waitJoinedHook();
        // Opening a channel's chat finds its conversation at once.
        nav::setConversationLookup([](QString, QString groupID) -> QCoro::Task<imsdk::ImConversation> {
            co_return imsdk::ImConversation(Json{{"conversationID", "sg_" + groupID.toStdString()},
                                                 {"conversationType", 3},
                                                 {"groupID", groupID.toStdString()},
                                                 {"showName", "Channel"}});
        });
    }
    // The hooks go back first, so nothing can reach the stores through them while those are taken
    // down. The base class comes last, because the book and the stores were built over its Im and
    // prefs.
    void TearDown() override {
        ui::groups::groupHooks() = groupHooks_;
        ui::groups::channelDirectoryHook() = directory_;
        ui::HomeServices::I().openNewChannel = newChannel_;
        ui::channel_ui::ChannelPreviewPage::waitJoinedHook() = wait_;
        // No copy of the conversation look-up was taken in SetUp, so it is set again to ask Im
        // directly.
        nav::setConversationLookup([](QString userID, QString groupID) { return Im::I().conversationFor(userID, groupID); });
        drain();
        // The stores were given a plain pointer to the book, so they must go before it.
        stores.reset();
        book.reset();
        ChatsTest::TearDown();
    }
    // Signed in as alice, with the channel screens wired as start-up does.
    Im& wired() {
        Im& i = start();
        // The book comes first because the stores take a pointer to it, and the wiring then takes
        // the stores by reference, so the fixture keeps both alive for the test. A test that
        // replaces a hook must do so after wired(), or the wiring would set it again.
        book = std::make_unique<channels::ChannelBook>(i, channels::ChannelBookApi::over(i), prefs);
        stores = std::make_unique<social::SocialStores>(i, prefs, book.get());
        app::wireChannelScreens(*stores);
        return i;
    }
    // Puts channel c1 into the core as a group whose "ex" marks it as a channel. Bob's role
    // follows from alice's so that there is one owner: with myRole 100 he is a subscriber (20),
    // with 20 or 60 he is the owner (100).
    void seedChannel(int myRole, const std::string& intro = "Daily news") {
        Json members = {{{"userID", "alice"}, {"nickname", "Alice"}, {"roleLevel", myRole}},
                        {{"userID", "u2"}, {"nickname", "Bob"}, {"roleLevel", myRole == 100 ? 20 : 100}}};
        stub().seed({{"groups", {{{"groupID", "c1"}, {"groupName", "Zolva News"}, {"introduction", intro},
                                  {"ex", R"({"channel":true})"}, {"members", members}}}}});
    }
    // Serves the back end's side of c1. The role must be the same number that seedChannel was
    // given, as the core and the back end both report one. The invite request is served for each
    // role, so a page without its row has hidden it by its own rule and not for lack of data.
    void serveInfo(int role, bool isPublic = true, const std::string& username = "zolva_news") {
        backend.server.replyJson("GET", "/biz/channels/c1",
                                 {{"username", username}, {"public", isPublic}, {"sign", false}, {"comments", true},
                                  {"commentFold", false}, {"convertedSeq", 0}, {"role", role}});
        backend.server.replyJson("GET", "/biz/channels/c1/invite-requests",
                                 {{"requests", {{{"id", "r1"}, {"inviterName", "Bob"}, {"inviteeName", "Carol"},
                                                 {"invitee", "u3"}}}}});
    }
    // Later matches replace earlier ones, so the latest request wins; null when the path was never
    // asked for. The path leaves out the query, which the caller can read from target.
    const backend::HttpRequest* lastTo(const QString& path) const {
        const backend::HttpRequest* found = nullptr;
        for (const auto& r : backend.server.requests())
            if (r.path() == path) found = &r;
        return found;
    }
    QWidget* top() const { return nav->top(); }

    // Declared before the stores so that plain member destruction, too, ends the stores first.
    std::unique_ptr<channels::ChannelBook> book;
    std::unique_ptr<social::SocialStores> stores;

private:
    // What SetUp found in the hooks, for TearDown to put back.
    ui::groups::GroupHooks groupHooks_;
    std::function<QWidget*()> directory_;
    std::function<void(QWidget*)> newChannel_;
    std::function<QCoro::Task<>(QString)> wait_;
};

TEST_F(ChannelPagesTest, TheAppSetsEveryChannelHook) {
    wired();
    backend.server.replyJson("GET", "/biz/channels/public", {{"channels", Json::array()}});
    // These pages are only made and never pushed on the nav, so the test owns them. The cast gives
    // null for a page of another type, which shows a hook wired to the wrong screen.
    std::unique_ptr<QWidget> directory(ui::groups::channelDirectoryHook()());
    EXPECT_TRUE(qobject_cast<ui::channel_ui::ChannelDirectory*>(directory.get()));
    std::unique_ptr<QWidget> info(ui::groups::groupHooks().channelInfoPage("c1"));
    EXPECT_TRUE(qobject_cast<ui::channel_ui::ChannelInfoPage*>(info.get()));
    std::unique_ptr<QWidget> made(ui::chats::hooks().pageFor(ui::chats::Screen::newChannel, {}));
    EXPECT_TRUE(qobject_cast<ui::channel_ui::NewChannelPage*>(made.get()));
    std::unique_ptr<QWidget> linked(links::pageFor("channel", "zolva_news"));
    EXPECT_TRUE(qobject_cast<ui::channel_ui::ChannelPreviewPage*>(linked.get())) << "the \"channel\" link page";
    // This hook takes the whole card as JSON text, where the link page above takes just the user
    // name.
    std::unique_ptr<QWidget> found(ui::chats::hooks().pageFor(ui::chats::Screen::channel,
                                                              QString::fromStdString(channelCard("c1", "zolva_news").dump())));
    EXPECT_TRUE(qobject_cast<ui::channel_ui::ChannelPreviewPage*>(found.get())) << "the add-friend page's find";
    ASSERT_TRUE(ui::chats::hooks().channelsEnabled);
    ASSERT_TRUE(ui::channel_ui::ChannelPreviewPage::waitJoinedHook());

    // The add-friend look-up: a card, or none for a name the back end does not know.
    backend.server.replyJson("GET", "/biz/channel-names/zolva_news", channelCard("c1", "zolva_news"));
    // The 404 must come out as an empty optional and not as an error thrown through the await.
    backend.server.replyJson("GET", "/biz/channel-names/nobody", {{"error", "no such channel"}}, 404);
    const auto card = await(ui::chats::hooks().channelByName("zolva_news"));
    ASSERT_TRUE(card.has_value());
    EXPECT_EQ(card->value("id", ""), "c1");
    EXPECT_FALSE(await(ui::chats::hooks().channelByName("nobody")).has_value());

    // The header's new-channel button.
    open(new ui::Page("home"));
    // The hook is handed a widget that is already on the nav, so a page has to be open before the
    // button can push the form over it.
    ui::HomeServices::I().openNewChannel(top());
    processEvents();
    EXPECT_TRUE(qobject_cast<ui::channel_ui::NewChannelPage*>(top()));
}

TEST_F(ChannelPagesTest, TheDirectoryPagesByTwentyAndOpensCards) {
    wired();
    // Offset 0 gets a full page of 20 and any other offset gets 3, so the second page holds c20 to
    // c22. The card at index 1 of each page has no user name, for the choose(1) below. The query
    // is ignored, so a search gets the same first page.
    backend.server.on("GET", "/biz/channels/public", [](const backend::HttpRequest& r) {
        const int offset = r.queryValue("offset").toInt();
        Json cards = Json::array();
        const int n = offset == 0 ? 20 : 3;
        for (int i = 0; i < n; ++i) cards.push_back(channelCard("c" + std::to_string(offset + i), i == 1 ? "" : "name_" + std::to_string(offset + i)));
        return backend::HttpReply::json({{"channels", cards}});
    });
    auto* page = new ui::Page("directory");
    auto* directory = new ui::channel_ui::ChannelDirectory;
    page->bodyLayout()->addWidget(directory);
    open(page);
    ASSERT_TRUE(waitUntil([&] { return !directory->loading(); }));
    EXPECT_EQ(directory->cards().size(), 20);
    EXPECT_FALSE(directory->ended()) << "a full page keeps the footer";
    // Twenty cards and the footer make 21 rows, which puts the footer at index 20.
    EXPECT_EQ(directory->list()->items().size(), 21u);
    directory->choose(20);  // the footer
    ASSERT_TRUE(waitUntil([&] { return !directory->loading(); }));
    // 20 + 3 = 23. The second page is shorter than 20, so the directory knows that it was the
    // last.
    EXPECT_EQ(directory->cards().size(), 23);
    EXPECT_TRUE(directory->ended());
    EXPECT_EQ(directory->list()->items().size(), 23u) << "no footer after the last page";

    // A search starts again from offset 0 with the text trimmed. In the target a space becomes a
    // plus and the ampersand %26, which would otherwise end the q value early.
    directory->search("  news & more ");
    ASSERT_TRUE(waitUntil([&] { return !directory->loading(); }));
    ASSERT_TRUE(lastTo("/biz/channels/public"));
    EXPECT_EQ(lastTo("/biz/channels/public")->target, "/biz/channels/public?q=news+%26+more&offset=0");
    EXPECT_EQ(directory->query(), "news & more");

    directory->choose(1);  // no user name, not subscribed: nothing opens
    processEvents();
    EXPECT_EQ(top(), page);
    directory->choose(0);
    processEvents();
    EXPECT_TRUE(qobject_cast<ui::channel_ui::ChannelPreviewPage*>(top()));
}

TEST_F(ChannelPagesTest, ThePreviewSubscribesOnceAndShowsWhatIsMissing) {
    wired();
    backend.server.replyJson("GET", "/biz/channel-names/zolva_news", channelCard("c1", "zolva_news"));
    // The back end sends the newest post first: 9, then 8. The page turns them round, so
    // posts()[0] is m8.
    Json rows = Json::array();
    for (int seq : {9, 8})
        rows.push_back({{"clientMsgID", "m" + std::to_string(seq)}, {"seq", seq}, {"sendID", "u2"},
                        {"sendTime", 1'700'000'000'000 + seq}, {"contentType", 101},
                        {"content", {{"content", "post " + std::to_string(seq)}}}});
    backend.server.replyJson("GET", "/biz/channel-names/zolva_news/preview", {{"messages", rows}, {"next", ""}});
    backend.server.on("POST", "/biz/channels/c1/subscribe", [](const backend::HttpRequest&) {
        return backend::HttpReply::json(Json::object());
    });
    int waited = 0;
    // Counts only calls with the right channel id, so waited == 1 shows both that the page waited
    // for c1 and that it did so once.
    ui::channel_ui::ChannelPreviewPage::waitJoinedHook() = [&waited](QString id) -> QCoro::Task<> {
        waited += id == "c1";
        co_return;
    };
    auto* page = open(new ui::channel_ui::ChannelPreviewPage("zolva_news"));
    ASSERT_TRUE(waitUntil([&] { return page->loaded(); }));
    ASSERT_TRUE(page->card().has_value());
    ASSERT_EQ(page->posts().size(), 2);
    EXPECT_EQ(page->posts()[0].clientMsgID(), "m8") << "shown in the reverse of the back end's order";
    EXPECT_TRUE(find<QWidget>(page, "recentPosts"));
    page->press();
    page->press();  // busy: the second press starts nothing
    // Waiting for the idle page and for the hook means the whole subscription has run before its
    // requests are counted.
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && waited == 1; }));
    EXPECT_EQ(requestsTo("/biz/channels/c1/subscribe"), 1);

    // An unknown name is "not found", never the retry button; a failing look-up offers retry.
    backend.server.replyJson("GET", "/biz/channel-names/gone", {{"error", "no"}}, 404);
    backend.server.replyJson("GET", "/biz/channel-names/broken", {{"error", "down"}}, 500);
    auto* gone = open(new ui::channel_ui::ChannelPreviewPage("gone"));
    ASSERT_TRUE(waitUntil([&] { return gone->loaded(); }));
    EXPECT_TRUE(find<QWidget>(gone, "notFound"));
    EXPECT_FALSE(find<QWidget>(gone, "retry"));
    EXPECT_FALSE(find<QWidget>(gone, "subscribe"));
    auto* broken = open(new ui::channel_ui::ChannelPreviewPage("broken"));
    ASSERT_TRUE(waitUntil([&] { return broken->loaded(); }));
    EXPECT_TRUE(find<QWidget>(broken, "retry"));
}

// The preview's recent posts are drawn as the chat draws posts: a picture
// post shows its picture, and a click on it opens the gallery.
TEST_F(ChannelPagesTest, ThePreviewsPostsShowTheirPicturesWhichOpenInTheGallery) {
    wired();
    // A real PNG is encoded in memory, of the same 320 by 200 that the post states, so that the
    // list has something to decode and draw.
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(QColor(40, 140, 90));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    backend.server.onRaw("GET", "/media/post.png", backend::raw::ranged(png, "image/png"));
    backend.server.replyJson("GET", "/biz/channel-names/zolva_news", channelCard("c1", "zolva_news"));
    // The address is built from the local back end's origin, so the picture's load reaches the
    // route set above.
    const std::string url = (backend.server.origin().toString() + "/media/post.png").toStdString();
    // Rows as the back end sends them: each post's element under "content".
    Json rows = Json::array({{{"clientMsgID", "p1"}, {"seq", 3}, {"sendID", "u2"}, {"sendTime", 1'700'000'000'000},
                              {"contentType", 102},
                              {"content", {{"sourcePicture", {{"url", url}, {"width", 320}, {"height", 200}}}}}},
                             {{"clientMsgID", "t1"}, {"seq", 2}, {"sendID", "u2"}, {"sendTime", 1'700'000'000'000},
                              {"contentType", 101}, {"content", {{"content", "hello"}}}}});
    backend.server.replyJson("GET", "/biz/channel-names/zolva_news/preview", {{"messages", rows}, {"next", ""}});
    auto* page = open(new ui::channel_ui::ChannelPreviewPage("zolva_news"));
    ASSERT_TRUE(waitUntil([&] { return page->loaded(); }));
    auto* list = find<ui::channel_ui::RecentPostList>(page, "recentPostList");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 2);
    // The page may turn the order of the rows round, so the picture is found by its kind and not
    // by a fixed index. If card 0 is not media it must be card 1, which the next check confirms.
    const int pictureRow = list->card(0)->isMedia() ? 0 : 1;
    ASSERT_TRUE(list->card(pictureRow)->isMedia()) << "the picture post is drawn as a picture";
    EXPECT_GT(list->rowRect(pictureRow).height(), 120) << "the picture, not a one-line summary";
    settle();
    EXPECT_TRUE(grabPng(nav.get(), shotsDir() + "/channel-preview-posts.png"));
    // The click goes to the list's viewport at a point 40 pixels in from the card's top left
    // corner, well inside the picture and clear of the card's edge.
    const QRect box = list->cardRect(pictureRow);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.topLeft() + QPoint(40, 40));
    EXPECT_TRUE(waitUntil([&] { return nav->findChild<ui::media_pages::MediaGalleryView*>() != nullptr; }))
        << "the picture opens in the gallery";
}

TEST_F(ChannelPagesTest, TheNewChannelFormKeepsTheRules) {
    wired();
    // Holds the body of the latest creation only; each further create() overwrites it.
    QByteArray sent;
    backend.server.on("POST", "/biz/channels", [&sent](const backend::HttpRequest& r) {
        sent = r.body;
        return backend::HttpReply::json({{"id", "c9"}});
    });
    // Returns at once. The core in this test is never told of c9, so there is no joining to wait
    // for.
    ui::channel_ui::ChannelPreviewPage::waitJoinedHook() = [](QString) -> QCoro::Task<> { co_return; };
    auto* page = open(new ui::channel_ui::NewChannelPage);
    struct Case {
        const char* what;
        QString name, username;
        bool isPublic;
        const char* toast;
    };
    // Each row breaks one rule. The blank name is tried as a private channel, so that the user
    // name has no part in the refusal; the other three have a good name and are public, so that
    // only the user name can be at fault.
    const std::vector<Case> refused = {
        {"a name of spaces", "   ", "", false, "channels.nameRequired"},
        {"four characters", "News", "abcd", true, "channels.usernamePh"},
        {"a hyphen", "News", "ab-cde", true, "channels.usernamePh"},
        {"a letter outside ASCII", "News", "abcdé", true, "channels.usernamePh"},
    };
    for (const Case& c : refused) {
        page->nameField()->setText(c.name);
        page->usernameField()->setText(c.username);
        page->setPublic(c.isPublic);
        await(page->create());
        EXPECT_EQ(toast(), tr(c.toast)) << c.what;
    }
    // Checked once for all the refused rows: each was stopped on the form, before a request was
    // made.
    EXPECT_EQ(requestsTo("/biz/channels"), 0);
    // The field takes the rule's 32 characters, with one leading at sign dropped.
    const QString longest = "@" + QString(32, 'x');
    page->usernameField()->setText(longest);
    // The at sign and 32 letters are 33 characters, and the field must hold them all. A field cut
    // at 32 would send only 31 letters once the at sign is dropped.
    EXPECT_EQ(page->usernameField()->text(), longest);
    page->setPublic(true);
    page->nameField()->setText("  Zolva News ");
    page->introField()->setPlainText(" Daily ");
    await(page->create());
    // The whole body is compared, so a key too many fails as well as a wrong value. The name and
    // the intro arrive trimmed.
    EXPECT_EQ(Json::parse(sent.toStdString()), (Json{{"name", "Zolva News"}, {"faceURL", ""}, {"intro", "Daily"},
                                                     {"username", std::string(32, 'x')}, {"public", true}}));
    // A private channel sends no user name, whatever the hidden field holds.
    page->setPublic(false);
    await(page->create());
    // The fallbacks "?" and true differ from what is expected, so a key left out of the body fails
    // the check instead of passing for an empty or false one.
    EXPECT_EQ(Json::parse(sent.toStdString()).value("username", "?"), "");
    EXPECT_EQ(Json::parse(sent.toStdString()).value("public", true), false);
}

// The form may close while its picture uploads: the channel is made all the
// same, with the texts the form held when Create was pressed.
TEST_F(ChannelPagesTest, AChannelMadeAsItsFormClosesKeepsTheTexts) {
    wired();
    QByteArray sent;
    backend.server.on("POST", "/biz/channels", [&sent](const backend::HttpRequest& r) {
        sent = r.body;
        return backend::HttpReply::json({{"id", "c9"}});
    });
    ui::channel_ui::ChannelPreviewPage::waitJoinedHook() = [](QString) -> QCoro::Task<> { co_return; };
    QTemporaryDir dir;
    const QString png = dir.filePath("face.png");
    QImage face(64, 64, QImage::Format_RGB32);
    face.fill(Qt::darkGreen);
    ASSERT_TRUE(face.save(png, "PNG"));
    auto* page = open(new ui::channel_ui::NewChannelPage);
    {
        // With the workers held, a small picture cannot be read before the check.
        HeldWorkers held;
        page->setPicture(png);
        EXPECT_TRUE(page->faceLoading()) << "the picture is read on a worker, not on the UI thread";
    }
    // The workers run again once the block above ends. The picture must be read before create() is
    // called, so that the upload is what create() waits for.
    ASSERT_TRUE(waitUntil([&] { return !page->faceLoading(); }));
    page->nameField()->setText("Zolva News");
    page->introField()->setPlainText(" Daily ");
    // The task runs at once up to its first wait. Control does not return to the event loop before
    // the form is destroyed below, so the upload cannot finish in between.
    auto running = page->create();
    ASSERT_FALSE(running.isReady()) << "the picture is on its way";
    // This destroys the form with the nav, and flushDeletes carries out the deletions still
    // queued. From here on page points at nothing and must not be used; only the task goes on.
    nav.reset();  // the form goes during the upload
    flushDeletes();
    await(std::move(running));
    ASSERT_TRUE(waitUntil([&] { return !sent.isEmpty(); }));
    const Json body = Json::parse(sent.toStdString(), nullptr, false);
    EXPECT_EQ(jsafe::text(body, "name"), "Zolva News");
    EXPECT_EQ(jsafe::text(body, "intro"), "Daily");
    // A face address in the body shows that the upload was completed and its result used after the
    // form had gone.
    EXPECT_FALSE(jsafe::text(body, "faceURL").empty());
}

TEST_F(ChannelPagesTest, TheInfoInsideTheGroupPageGoesBackByItsArrowAndKeepsItsPlaceOnASwitch) {
    wired();
    seedChannel(100);
    serveInfo(100);
    // The server keeps what a switch sends: comments start off, and turning
    // them on adds the fold row under their switch.
    auto stored = std::make_shared<Json>(Json{{"username", "zolva_news"}, {"public", true}, {"sign", false},
                                               {"comments", false}, {"commentFold", false}, {"convertedSeq", 0},
                                               {"role", 100}});
    // Takes the place of serveInfo's fixed reply, so that each reload gives the current state.
    // serveInfo is still needed for the invite requests. The handlers share ownership of the
    // stored state with the test.
    backend.server.on("GET", "/biz/channels/c1",
                      [stored](const backend::HttpRequest&) { return backend::HttpReply::json(*stored); });
    backend.server.on("PUT", "/biz/channels/c1", [stored](const backend::HttpRequest& r) {
        const Json body = r.json();
        // Only the keys that were sent are changed; the others keep their values, so the reload
        // after a switch shows that one change.
        for (const auto& [key, value] : body.items()) (*stored)[key] = value;
        return backend::HttpReply::json(Json::object());
    });
    nav->push(new ui::Page("Chat"));
    // As the chat's info button opens it: the group page, which shows the channel's own page.
    open(new ui::groups::GroupInfoPage("c1"), 420, 640);
    // The group page makes the info page itself, so the test has to look for it under the nav,
    // again and again until it is there and loaded.
    ui::channel_ui::ChannelInfoPage* info = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        info = nav->findChild<ui::channel_ui::ChannelInfoPage*>();
        return info && info->loaded() && info->info();
    }));
    pump();
    // The chat page and the group page make two. The info page lies inside the group page and adds
    // no level of its own, so its arrow must take the group page away.
    ASSERT_EQ(nav->depth(), 2);

    // Scrolled down, a switch turned keeps the page where it was.
    const struct {
        const char* what;
        std::function<void()> turn;
    } switches[] = {
        {"sign posts", [&] { info->setSign(true); }},
        {"comments", [&] { info->setComments(true); }},
    };
    for (const auto& sw : switches) {
        // Looked up afresh here and again after the reload, because a page that builds its rows
        // anew may have replaced the scroll area.
        auto* area = info->findChild<QScrollArea*>();
        ASSERT_TRUE(area) << sw.what;
        QScrollBar* bar = area->verticalScrollBar();
        // Without room to scroll the value would be 0 before and after, and the check for a kept
        // place would prove nothing.
        ASSERT_GT(bar->maximum(), 200) << "the page is taller than the window";
        bar->setValue(bar->maximum());
        const int scrolled = bar->value();
        // The count takes in both methods on this path, so one switch adds two: the PUT and the
        // GET that reloads.
        const int before = requestsTo("/biz/channels/c1");
        sw.turn();
        ASSERT_TRUE(waitUntil([&] { return requestsTo("/biz/channels/c1") >= before + 2; }))  // the change, the reload
            << sw.what;
        pump();
        area = info->findChild<QScrollArea*>();
        ASSERT_TRUE(area) << sw.what;
        // Turning comments on adds a row and so raises the maximum. The page must stay at the old
        // value, not follow the new end.
        EXPECT_EQ(area->verticalScrollBar()->value(), scrolled) << sw.what << ": not back at the top";
    }
    EXPECT_TRUE((*stored)["sign"] == true && (*stored)["comments"] == true) << stored->dump();
    EXPECT_NE(find(info, "commentFold"), nullptr) << "comments on: their fold row shows";

    auto* back = find<QAbstractButton>(info, "appBarBack");
    ASSERT_TRUE(back && back->isVisibleTo(nav.get()));
    back->click();
    pump();
    EXPECT_EQ(nav->depth(), 1) << "the arrow closes the page it shows";
}

TEST_F(ChannelPagesTest, InfoRowsFollowTheRole) {
    wired();
    struct Row {
        int role;
        std::vector<const char*> shown, hidden;
    };
    // Widget names by role. An admin gets the signature and comment switches but none of the
    // owner's settings, and only the owner sees the pending invite request. The owner can leave as
    // well as dissolve, but has no report row.
    const std::vector<Row> table = {
        {20, {"intro", "notify", "sharedMedia", "share", "copyLink", "report", "leave"},
         {"editName", "manage", "invite", "subscriberList", "admins", "addBot", "public", "usernameSetting",
          "signature", "comments", "commentFold", "dissolve", "request_r1"}},
        {60, {"manage", "invite", "subscriberList", "signature", "comments", "commentFold", "report", "leave", "editName"},
         {"admins", "addBot", "public", "usernameSetting", "dissolve", "request_r1"}},
        {100, {"manage", "invite", "subscriberList", "admins", "addBot", "public", "usernameSetting", "signature",
               "comments", "commentFold", "leave", "dissolve", "request_r1", "editName"},
         {"report"}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.role);
        // The core and the back end are given the same role before the page opens, as it reads
        // both while loading.
        seedChannel(row.role);
        serveInfo(row.role);
        auto* page = open(new ui::channel_ui::ChannelInfoPage("c1"), 420, 1400);
        ASSERT_TRUE(waitUntil([&] { return page->loaded() && page->info(); }));
        pump();  // rows added to a shown page show on the next turn
        EXPECT_EQ(page->role(), row.role);
        for (const char* name : row.shown) {
            QWidget* w = find<QWidget>(nav.get(), name);
            EXPECT_TRUE(w && w->isVisibleTo(nav.get())) << name;
        }
        for (const char* name : row.hidden) {
            // A row counts as hidden when it does not exist as well as when it exists unseen, so
            // the page is free to do either.
            QWidget* w = find<QWidget>(nav.get(), name);
            EXPECT_FALSE(w && w->isVisibleTo(nav.get())) << name;
        }
        if (row.role == 20) {
            // The actions check the role themselves, not only the rows.
            page->setSign(true);
            page->setPublic(true);
            page->dissolve();
            page->invite();
            pump();
            // Counts each request since the test began that is not a GET. Signing in and loading
            // the page must therefore send none either, and the subscriber's row has to come first
            // in the table if a later row ever makes changes.
            int changes = 0;
            for (const auto& r : backend.server.requests()) changes += r.method != "GET";
            EXPECT_EQ(changes, 0);
        }
        // The old page must be gone before the next round, because the rows are searched for under
        // the whole nav and a leftover page would show the rows of the role before.
        nav->pop();
        processEvents();
        flushDeletes();
    }
}

TEST_F(ChannelPagesTest, ManagementSendsOnlyWhatChanged) {
    wired();
    seedChannel(100, "");
    serveInfo(100, false, "zolva_news");
    // Each PUT body in order. They are compared whole, so a field sent without having changed
    // fails the test.
    std::vector<Json> puts;
    backend.server.on("PUT", "/biz/channels/c1", [&puts](const backend::HttpRequest& r) {
        puts.push_back(r.json());
        return backend::HttpReply::json(Json::object());
    });
    backend.server.on("POST", "/biz/channels/c1/invite", [](const backend::HttpRequest&) {
        return backend::HttpReply::json({{"joined", {"u5", "u6"}}, {"pending", 1}});
    });
    // The page reads the present members from here and must hand them to the picker as the ones to
    // leave out.
    backend.server.replyJson("GET", "/biz/channels/c1/members", {{"members", {{{"userID", "u2"}}}}});
    QSet<QString> offeredWithout;
    // Takes the place of the friend picker: notes whom it was told to leave out and chooses three
    // people at once.
    ui::groups::groupHooks().pickFriends = [&offeredWithout](const QWidget*, QString, QString, QSet<QString> excluded)
        -> QCoro::Task<std::optional<QStringList>> {
        offeredWithout = excluded;
        co_return QStringList{"u5", "u6", "u7"};
    };
    auto* page = open(new ui::channel_ui::ChannelInfoPage("c1"), 420, 1400);
    ASSERT_TRUE(waitUntil([&] { return page->loaded() && page->info(); }));
    EXPECT_FALSE(find<QWidget>(page, "share")) << "a private channel shows no link";

    // Public on with a user name already held: one request, no prompt.
    page->setPublic(true);
    ASSERT_TRUE(waitUntil([&] { return puts.size() == 1; }));
    EXPECT_EQ(puts[0], (Json{{"public", true}, {"username", "zolva_news"}}));
    page->setSign(true);
    ASSERT_TRUE(waitUntil([&] { return puts.size() == 2; }));
    // The GET still answers with the old values, yet this change carries the sign key alone and
    // does not repeat the public one.
    EXPECT_EQ(puts[1], (Json{{"sign", true}}));

    page->invite();
    // Two joined and one pending make the 3 in the toast, so people who must still be approved
    // count as invited.
    ASSERT_TRUE(waitUntil([&] { return toast() == tr("channels.invited", {{"n", 3}}); })) << toast().toStdString();
    EXPECT_EQ(offeredWithout, QSet<QString>({"u2"})) << "subscribers are not offered";
}

}  // namespace
}  // namespace fenk::test

namespace fenk::test {
namespace {

// Pictures of the channel screens in both appearances, for a look by eye
// (FENK_SHOTS_DIR, else the test profile's "shots" folder).
class ChannelShots : public ChannelPagesTest, public ::testing::WithParamInterface<ui::Brightness> {
protected:
    // The base comes first, as it provides the clock. Moving the clock by the length of the
    // theme's animation ends the change of colours before a picture is taken.
    void SetUp() override {
        ChannelPagesTest::SetUp();
        ui::themes().setMode(GetParam() == ui::Brightness::Dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        clock.clock.advance(ui::ThemeController::kAnimationMs);
    }
    // The theme is shared like the hooks, so light is put back, and its animation run to the end,
    // before the base class takes the clock away.
    void TearDown() override {
        ui::themes().setMode(ui::ThemeMode::Light);
        clock.clock.advance(ui::ThemeController::kAnimationMs);
        ChannelPagesTest::TearDown();
    }
    // Opens the page, waits for ready, saves the picture and takes the page off the nav again. The
    // page is deleted by the end, so the caller must not use it afterwards and makes a new one for
    // each picture.
    void shoot(QWidget* page, const QString& name, const std::function<bool()>& ready, int height = 760) {
        open(page, 420, height);
        EXPECT_TRUE(waitUntil(ready)) << name.toStdString();
        pump();
        // Moves the clock on so that animations started by opening the page do not show half done.
        clock.clock.advance(400);
        processEvents();
        const QString suffix = GetParam() == ui::Brightness::Dark ? "dark" : "light";
        EXPECT_TRUE(grabPng(nav.get(), shotsDir() + "/channels_" + name + "_" + suffix + ".png"));
        nav->pop();
        processEvents();
        flushDeletes();
    }
};

TEST_P(ChannelShots, Pages) {
    wired();
    Json cards = Json::array();
    // The cards differ on purpose: one subscribed, one not, and one with a name too long for its
    // row, no intro and a larger member count.
    cards.push_back(channelCard("c1", "zolva_news", true));
    cards.push_back(channelCard("c2", "cooking_daily"));
    cards.push_back({{"id", "c3"}, {"name", "A channel with a rather long name that needs cutting"}, {"intro", ""},
                     {"username", "long_name"}, {"members", 4096}, {"subscribed", false}});
    backend.server.replyJson("GET", "/biz/channels/public", {{"channels", cards}});
    auto* page = new ui::Page(tr("channels.tabChannels"));
    auto* directory = new ui::channel_ui::ChannelDirectory;
    page->bodyLayout()->addWidget(directory);
    shoot(page, "directory", [&] { return !directory->loading(); });

    backend.server.replyJson("GET", "/biz/channel-names/zolva_news", channelCard("c1", "zolva_news"));
    Json rows = Json::array();
    // Newest first, as the back end sends them, with times one minute apart: post 3 is two minutes
    // later than post 1.
    for (int seq : {3, 2, 1})
        rows.push_back({{"clientMsgID", "m" + std::to_string(seq)}, {"seq", seq}, {"sendID", "u2"},
                        {"senderNickname", "Bob"}, {"sendTime", 1'765'000'000'000 + seq * 60'000}, {"contentType", 101},
                        {"content", {{"content", "Post number " + std::to_string(seq) + ": the morning's headlines"}}}});
    backend.server.replyJson("GET", "/biz/channel-names/zolva_news/preview", {{"messages", rows}, {"next", ""}});
    auto* preview = new ui::channel_ui::ChannelPreviewPage("zolva_news");
    shoot(preview, "preview", [&] { return preview->loaded(); });

    auto* made = new ui::channel_ui::NewChannelPage;
    made->nameField()->setText("Zolva News");
    made->setPublic(true);
    made->usernameField()->setText("zolva_news");
    // The form loads nothing, so it is ready at once.
    shoot(made, "new", [] { return true; });

    // The subscriber's and the owner's pages have the fewest and the most rows. The owner's needs
    // the greater height of 1500 to fit into one picture, and the role in the name keeps the two
    // files apart.
    for (int role : {20, 100}) {
        seedChannel(role);
        serveInfo(role);
        auto* info = new ui::channel_ui::ChannelInfoPage("c1");
        shoot(info, "info_" + QString::number(role), [&] { return info->loaded() && info->info(); }, role == 100 ? 1500 : 900);
    }
}

// The pages are run through once for each appearance, and the suffix in shoot() keeps the second
// run from overwriting the first one's pictures.
INSTANTIATE_TEST_SUITE_P(Appearances, ChannelShots, ::testing::Values(ui::Brightness::Light, ui::Brightness::Dark));

}  // namespace
}  // namespace fenk::test
