// What rows show besides their message, on an open chat: the pin mark and
// its room, the burn countdown, view-once messages leaving once opened,
// countdowns starting when the app comes back; and selection mode hiding
// the pin bar and leaving dropped files alone. Then the frame as the app
// wires it (below).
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
#include "app/chat_wiring.h"
#include "app/service_wiring.h"
#include "im/kinds/folders_store.h"
#include "im/kinds/kind_hooks.h"
#include "media/sent_paths.h"
#include "ui/chat/pins/pin_bar.h"
#include "ui/kit/overlay.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/presence_text.h"
#include "ui/widgets/quote_thumb.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QTest>

namespace fenk::test {
namespace {

// The pin query is answered from pinsReply, read anew at each request, so a test can set the pins
// before opening a chat or change them halfway. Preferences live in memory and last for one test.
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
        // The base tears down first, while the preferences are still set. The global pointer must
        // then be cleared, because devicePrefs dies with this fixture.
        ChatTest::TearDown();
        Preferences::setInstance(nullptr);
    }
    static Json burning(const std::string& from, int n, bool once = false, bool read = false) {
        Json m = textFrom(from, n);
        // Either a view-once message or one with a burn time of 30, which the tests below see
        // count down in seconds.
        m["ex"] = once ? burn::exWithOnce(std::nullopt) : burn::exWithBurn(std::nullopt, 30);
        m["isRead"] = read;
        return m;
    }
    // Starts the session, seeds, and opens bob's chat, returning once the page holds as many
    // messages as were seeded. It uses EXPECT because ASSERT needs a function returning void, so
    // after a failure it still hands back the page.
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
    // Both rows have the same words, so the pin record is what tells them apart.
    ChatPage* page = openWith({textFrom("bob", 1, "a line of words"), textFrom("alice", 2, "a line of words")});
    ASSERT_TRUE(waitUntil([&] { return page->frame()->pins()->pins().size() == 1; }));
    settle();
    EXPECT_TRUE(page->list()->stateOf("m2")->pinned);
    EXPECT_FALSE(page->list()->stateOf("m1")->pinned);

    // Unpinned elsewhere: the mark goes at the next refresh.
    pinsReply = {{"same", false}, {"version", "v2"}, {"canPinAll", true}, {"pins", Json::array()}};
    // The query handler now gives the new answer. Awaiting the refresh makes sure the row is
    // checked after that answer has been applied.
    await(page->frame()->pins()->_refreshPins(true));
    settle();
    EXPECT_FALSE(page->list()->stateOf("m2")->pinned);
}

TEST_F(RowMarksTest, BurningRowsCountDownAndOpenedViewOnceLeaves) {
    // Three kinds side by side: a timed message from bob, a view-once from bob, and a timed one of
    // alice's that bob has not read.
    ChatPage* page = openWith({burning("bob", 1), burning("bob", 2, true), burning("alice", 3)});
    // Run by hand, so the countdown starts at a known moment and the full 30 is still left at the
    // check.
    page->frame()->burn()->_burnSeen();
    const auto s1 = page->list()->stateOf("m1");
    ASSERT_TRUE(s1 && s1->burning);
    EXPECT_EQ(s1->burnLeft, 30) << "seen on screen: counting";
    const auto s3 = page->list()->stateOf("m3");
    ASSERT_TRUE(s3 && s3->burning);
    EXPECT_FALSE(s3->burnLeft) << "mine, not read by bob: not started";
    advance(10'000);
    EXPECT_EQ(page->list()->stateOf("m1")->burnLeft, 20);

    // A view-once picture of bob's leaves the list once opened, before any sweep.
    ui::Completer<bool> closed;
    // Stands in for the picture viewer: it stays open until `closed` completes, which lets the
    // test look at the row both during and after viewing. The lambda is kept in a variable because
    // the coroutine uses its captures after suspending, and a temporary lambda would be gone by
    // then.
    auto viewer = [&]() -> QCoro::Task<> {
        auto waiting = closed.future();
        co_await std::move(waiting);
    };
    // A copy, because the message leaves the page while _openOnce is still using it.
    ImMessage once;
    for (const auto& m : page->messages())
        if (m.clientMsgID() == "m2") once = m;
    ui::launch(page, page->frame()->burn()->_openOnce(once, viewer));
    settle();
    // Still listed while the viewer is open: it is closing the viewer that takes the row away, not
    // opening it.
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
    // Comes in through the live signal with the chat open, so being loaded on an open page is not
    // enough to count as seen.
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
    // The bar must be seen visible first; otherwise its absence while picking would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return page->pinBarSlot()->isVisible(); }));
    page->frame()->menu()->_startSelect("m2");
    settle();
    EXPECT_FALSE(page->pinBarSlot()->isVisible());

    // A real file with content, so the drop is refused for the picking and not for a missing or
    // empty file. The folder is removed when the test ends.
    QTemporaryDir dir;
    const QString path = dir.filePath("notes.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("words");
    f.close();
    attachOf(page)._onDrop({path});
    settle();
    EXPECT_EQ(nav->findChild<QWidget*>("sendPreview"), nullptr) << "no preview while picking";

    // The pins were kept while the bar was hidden, so it returns without a new pin being made.
    page->frame()->menu()->_stopSelect();
    settle();
    EXPECT_TRUE(page->pinBarSlot()->isVisible());
}

TEST_F(RowMarksTest, TypingTakesTheHeadersSubtitleUntilItEnds) {
    ChatPage* page = openWith(Json::array({textFrom("bob", 1)}));
    auto* typing = need<QLabel>(page, "chatHeaderTyping");
    EXPECT_FALSE(typing->isVisible());
    const Typing bob{"bob", "Bob", "typing", false};
    // The board is keyed by conversation, so the id has to be the one this page shows.
    im->typing().show(page->who().cid, bob);
    settle();
    EXPECT_TRUE(typing->isVisible());
    EXPECT_EQ(page->frame()->header()->typingText(), bob.label());
    EXPECT_FALSE(need<QLabel>(page, "chatHeaderStatus")->isVisible());
    // No stop event is sent. The entry runs out after kTtlMs, and the extra 100 ms puts the clock
    // past that limit.
    advance(TypingBoard::kTtlMs + 100);
    EXPECT_FALSE(typing->isVisible()) << "the indicator ended";
}

}  // namespace
}  // namespace fenk::test

// The chat's frame as the app wires it: the peer's presence line (through
// start-up's presence fetch) giving way to typing, the person menu of a
// group sender, the call action reaching the call hook, member notices of a
// group from before it became a channel, and the pin bar's picture.
namespace fenk::test {
namespace {

using ui::chat::frame::ChatFrame;

// Has the same pin answers and preferences as the fixture above, and also resets the process-wide
// hooks that its tests or the app's wiring may fill.
class HeaderTest : public ChatTest {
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
        // These settings outlive a test. The call hook, for one, captures a local list by
        // reference, so leaving it in place would let a later test write to a dead object.
        ui::PresenceText::setFetch({});
        Folders::I().setDeps({});
        ChatFrame::startCallHook() = nullptr;
        kinds::KindHooks::I().isChannelEx = nullptr;
        ui::chat::menu::chatMenuExtras().askNudge = nullptr;
        Preferences::setInstance(nullptr);
    }
    // Seeds one group with bob at level 20 and alice at the given level, then opens it. Unlike
    // openWith it does not start the session, so callers do that first. `ex` is stored as given;
    // the channel test uses it to mark the group.
    ChatPage* openGroup(const std::string& gid, const std::string& ex, int aliceRole, const Json& messages) {
        Json members = Json::array({Json{{"userID", "bob"}, {"nickname", "Bob"}, {"roleLevel", 20}},
                                    Json{{"userID", "alice"}, {"nickname", "Alice"}, {"roleLevel", aliceRole}}});
        Json g = {{"groupID", gid}, {"groupName", "Team"}, {"status", 0}, {"ex", ex}, {"members", members}};
        EXPECT_EQ(stub().seed({{"groups", {g}}, {"messages", messages}}), "");
        ChatPage* page = open(ImConversation(Json{{"conversationID", "sg_" + gid},
                                                  {"conversationType", 3},
                                                  {"groupID", gid},
                                                  {"showName", "Team"}}));
        // The role and the first page of messages are both waited for, since menus and rows can
        // depend on either one.
        EXPECT_TRUE(waitUntil([&] { return page->groupState().myRole == aliceRole && !page->listState().firstLoad; }));
        settle();
        return page;
    }
    static Json inGroup(Json m, const std::string& gid) {
        m["groupID"] = gid;
        m["recvID"] = "";
        m["sessionType"] = 3;
        // Names come from the sender id, and a sender other than bob is called Alice.
        m["senderNickname"] = m["sendID"] == "bob" ? "Bob" : "Alice";
        return m;
    }
    // The first point of a row whose hit is this action.
    static std::optional<QPoint> pointOf(ChatPage* page, const QString& key, const QString& action) {
        // Tests points 2 px apart downwards and 3 px apart across, from the top left, so an area
        // at least 3 px wide and 2 px high cannot be missed. Rows scrolled out of view are not
        // found.
        QWidget* viewport = page->list()->viewport();
        for (int y = 0; y < viewport->height(); y += 2)
            for (int x = 0; x < viewport->width(); x += 3) {
                // hitAt also reports which row was hit. Both row and action must match, since
                // several rows can offer the same action.
                QString at;
                const ui::chat::RowHit hit = page->list()->hitAt({x, y}, &at);
                if (at == key && hit.action == action) return QPoint(x, y);
            }
        return std::nullopt;
    }
    QStringList menuRows() const {
        QStringList out;
        // Reads the rows of whatever cards lie on the modal layer and cuts the four characters of
        // "row-", so "row-mention" gives "mention". Without an open menu the list is empty, which
        // callers use to wait for one.
        for (QWidget* card : nav->overlay()->entries(ui::Overlay::Layer::Modal))
            for (QWidget* row : card->findChildren<QWidget*>())
                if (row->objectName().startsWith("row-")) out << row->objectName().mid(4);
        return out;
    }

    MemoryPreferences devicePrefs;
    Json pinsReply = {{"same", false}, {"version", "v1"}, {"canPinAll", true}, {"pins", Json::array()}};
};

TEST_F(HeaderTest, PresenceComesThroughTheAppsFetchAndGivesWayToTyping) {
    backend.server.replyJson("GET", "/biz/presence/bob", {{"online", true}, {"lastSeen", 0}});
    Im& i = start();
    // Connects the app's own presence fetch to the header. It needs the running Im, and has to
    // happen before the page opens and asks for bob's state.
    app::wireAccountStores(i);
    ChatPage* page = open();
    auto* presence = need<ui::PresenceText>(page, "chatHeaderPresence");
    ASSERT_TRUE(waitUntil([&] { return !presence->text().isEmpty(); })) << "asked of the back end when shown";
    EXPECT_EQ(requestsTo("/biz/presence/bob"), 1);
    // Kept as the reference text: it must come back unchanged after typing ends, and must differ
    // once bob is offline.
    const QString online = presence->text();
    EXPECT_TRUE(presence->isVisible());

    i.typing().show(page->who().cid, Typing{"bob", "Bob", "typing", false});
    settle();
    EXPECT_TRUE(need<QLabel>(page, "chatHeaderTyping")->isVisible());
    EXPECT_FALSE(presence->isVisible()) << "typing takes the place of every other line";
    advance(TypingBoard::kTtlMs + 100);
    EXPECT_FALSE(need<QLabel>(page, "chatHeaderTyping")->isVisible());
    EXPECT_TRUE(presence->isVisible());
    EXPECT_EQ(presence->text(), online);

    // Changing the answer tells the page nothing by itself; the new state shows up at the next
    // poll, so the clock is moved just past kPollMs.
    backend.server.replyJson("GET", "/biz/presence/bob", {{"online", false}, {"lastSeen", kT0}});
    advance(ui::PresenceText::kPollMs + 100);
    ASSERT_TRUE(waitUntil([&] { return presence->text() != online; })) << "polled while shown";
    EXPECT_TRUE(grabPng(page->frame()->header(), shotsDir() + "/chat_header_presence.png"));
}

TEST_F(HeaderTest, ASendersNameOpensThePersonMenuWhoseMentionFillsTheComposer) {
    start();
    // Alice gets level 20, the same as bob.
    ChatPage* page = openGroup("g7", "", 20, {inGroup(textFrom("bob", 1, "hello all"), "g7"),
                                              inGroup(textFrom("alice", 2, "hi"), "g7")});
    ASSERT_TRUE(page->list()->hasRow("m1"));
    const auto onName = pointOf(page, "m1", "senderName");
    ASSERT_TRUE(onName) << "a group row of another member shows its sender's name";
    QWidget* viewport = page->list()->viewport();
    // The event goes to the viewport, where the list takes its mouse input, and carries the same
    // point in local and in screen coordinates.
    QContextMenuEvent right(QContextMenuEvent::Mouse, *onName, viewport->mapToGlobal(*onName));
    QApplication::sendEvent(viewport, &right);
    ASSERT_TRUE(waitUntil([&] { return !menuRows().isEmpty(); }));
    EXPECT_EQ(menuRows(), QStringList({"profile", "message", "mention"})) << "the person menu, not the message menu";
    EXPECT_TRUE(grabPng(nav.get(), shotsDir() + "/chat_person_menu.png"));
    ASSERT_TRUE(click(nav.get(), "row-mention"));
    settle();
    // Trimmed, because a space may follow the mention for further typing.
    EXPECT_EQ(page->composer()->text().trimmed(), "@Bob");
    // The text alone is not enough: the composer's mention record must also link bob's id to the
    // name shown.
    EXPECT_EQ(mentionsOf(page).mentioned().value("bob"), "Bob");

    // My own name opens the message menu.
    const auto mine = pointOf(page, "m2", "senderName");
    // The whole visible area is searched for a name on m2, so an empty result means there is none
    // to press.
    EXPECT_FALSE(mine) << "my own rows show no name";
}

TEST_F(HeaderTest, TheCallActionReachesTheCallHookWithThePeer) {
    start();
    // Bob is the one friend. Dave stays a stranger throughout and is opened twice, before and
    // after the hook exists.
    ASSERT_EQ(stub().seed({{"friends", {{{"friendUserID", "bob"}}}}}), "");
    ChatPage* strangers = open(ImConversation(Json{{"conversationID", "si_alice_dave"},
                                                   {"conversationType", 1},
                                                   {"userID", "dave"},
                                                   {"showName", "Dave"}}));
    settle();
    EXPECT_FALSE(strangers->composer()->args().onCall) << "no hook: no call tool";
    close(strangers);

    QStringList calls;
    // Set before the next page opens. The text it returns is meant for the caller, and the checks
    // below expect it as a toast.
    ChatFrame::startCallHook() = [&](QString peer, QString kind) -> QCoro::Task<std::optional<QString>> {
        calls << peer + ":" + kind;
        co_return QStringLiteral("Bob is busy");
    };
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return bool(page->composer()->args().onCall); })) << "offered to a friend";
    // Called directly as the composer's call tool would do; the page has to add the peer, giving
    // "bob:video".
    page->composer()->args().onCall("video");
    ASSERT_TRUE(waitUntil([&] { return !calls.isEmpty(); }));
    EXPECT_EQ(calls, QStringList({"bob:video"}));
    ASSERT_TRUE(waitUntil([&] { return !nav->overlay()->entries(ui::Overlay::Layer::Toast).isEmpty(); }));
    EXPECT_EQ(nav->overlay()->entries(ui::Overlay::Layer::Toast).last()->accessibleName(), "Bob is busy");
    close(page);

    // The hook is still set here, so the missing call tool can only come from dave not being a
    // friend.
    ChatPage* stranger = open(ImConversation(Json{{"conversationID", "si_alice_dave"},
                                                  {"conversationType", 1},
                                                  {"userID", "dave"},
                                                  {"showName", "Dave"}}));
    settle();
    EXPECT_FALSE(stranger->composer()->args().onCall) << "calls go to friends only";
}

TEST_F(HeaderTest, MemberNoticesFromBeforeAGroupBecameAChannelStay) {
    start();
    // Has to run before the group is opened, because the page relies on these hooks to treat it as
    // a channel.
    app::installChatHooks();
    // The conversion point is seq 2. The notice at seq 1 lies before it and stays, the one at seq
    // 3 lies after it and is hidden, and the plain text at seq 4 is not affected.
    backend.server.replyJson("GET", "/biz/channels/c9", {{"convertedSeq", 2}, {"role", 100}});
    auto notice = [](int n) {
        Json m = inGroup(textFrom("bob", n), "c9");
        m["contentType"] = 1504;
        m["notificationElem"] = {{"detail", "{}"}};
        return m;
    };
    ChatPage* page = openGroup("c9", R"({"channel":true})", 100,
                               {notice(1), inGroup(textFrom("alice", 2), "c9"), notice(3), inGroup(textFrom("alice", 4), "c9")});
    // The conversion point comes with a separate request. Until it is there, an old notice cannot
    // be told from a new one.
    ASSERT_TRUE(waitUntil([&] { return page->groupState().channelInfo.has_value(); })) << "the channel's record is read";
    settle();
    EXPECT_EQ(page->groupState().channelInfo->convertedSeq, 2);
    EXPECT_TRUE(page->list()->hasRow("m1")) << "a notice from the group's days stays";
    EXPECT_FALSE(page->list()->hasRow("m3")) << "a subscriber's coming is no channel news";
    EXPECT_TRUE(page->list()->hasRow("m4"));
}

// Runs the same test once for each appearance, with all the hooks and pin answers of HeaderTest.
class PinThumbShots : public HeaderTest, public ::testing::WithParamInterface<ui::Brightness> {};

TEST_P(PinThumbShots, ThePinBarShowsThePinnedPicture) {
    // Chosen before any widget exists, so the page is built in the right colours from the start.
    ui::themes().setMode(GetParam() == ui::Brightness::Dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
    QTemporaryDir files;
    const QString picture = files.filePath("pinned.png");
    QImage image(240, 160, QImage::Format_RGB32);
    image.fill(QColor(40, 140, 90));
    ASSERT_TRUE(image.save(picture));
    // Links the message id to a file on this device, so the thumbnail can be loaded without a
    // download. `files` must live until the last check, because its folder goes with it.
    media::noteSentPath("m2", picture);
    Json photo = textFrom("alice", 2);
    photo["contentType"] = 102;
    photo.erase("textElem");
    photo["pictureElem"] = {{"sourcePath", picture.toStdString()},
                            {"sourcePicture", {{"width", 240}, {"height", 160}}}};
    pinsReply["pins"] = {{{"clientMsgID", "m2"}, {"seq", 2}, {"at", 100}, {"forAll", true}},
                         {{"clientMsgID", "m1"}, {"seq", 1}, {"at", 90}, {"forAll", false}}};
    start();
    ASSERT_EQ(stub().seed({{"messages", {textFrom("bob", 1, "the plan for friday"), photo}}}), "");
    settle();
    ChatPage* page = open();
    auto* bar = need<ui::chat::frame::PinBar>(page, "chat-pin-bar");
    // The bar can be visible before the pinned message itself has been fetched, so both are waited
    // for.
    ASSERT_TRUE(waitUntil([&] { return bar->isVisible() && bar->data().message.has_value(); }));
    settle();
    // Which pin comes first is left open: the test reads what is shown and expects the thumbnail
    // only with the picture, before and after the switch.
    const bool picturePinned = bar->data().message->clientMsgID() == "m2";
    EXPECT_EQ(bar->thumb()->isVisible(), picturePinned);
    if (picturePinned) {
        EXPECT_TRUE(bar->thumb()->hasImage()) << "my own picture, read from this device";
    }
    const QString suffix = GetParam() == ui::Brightness::Dark ? "dark" : "light";
    // The name holds both content and appearance, so the two runs leave four separate pictures,
    // such as pin_bar_text_dark.png.
    EXPECT_TRUE(grabPng(bar, shotsDir() + "/pin_bar_" + QString(picturePinned ? "picture" : "text") + "_" + suffix + ".png"));
    // The other pin: a text has no picture, and the summary starts at the marker.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() / 2));
    settle();
    ASSERT_TRUE(waitUntil([&] { return bar->data().message && bar->data().message->clientMsgID() != (picturePinned ? "m2" : "m1"); }));
    EXPECT_EQ(bar->thumb()->isVisible(), !picturePinned);
    EXPECT_TRUE(grabPng(bar, shotsDir() + "/pin_bar_" + QString(picturePinned ? "text" : "picture") + "_" + suffix + ".png"));
    // The theme is shared by the whole process, so it is put back to light for the tests that
    // follow.
    ui::themes().setMode(ui::ThemeMode::Light);
}

// The runs are numbered in this order: 0 is light and 1 is dark.
INSTANTIATE_TEST_SUITE_P(Appearances, PinThumbShots, ::testing::Values(ui::Brightness::Light, ui::Brightness::Dark));

}  // namespace
}  // namespace fenk::test
