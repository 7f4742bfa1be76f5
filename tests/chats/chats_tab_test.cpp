// The chats tab over a real Im: row menu actions against the stand-in core,
// a new message moving its chat to the top without deriving the other rows
// again, and the group read checks (debounced on change, polled, skipped
// off screen).
#include "chats_fixture.h"

#include "engine/app_lifecycle.h"
#include "im/kinds/folders_store.h"
#include "im/kinds/live_shares.h"
#include "ui/home/home_services.h"
#include "ui/chats/chat_list_view.h"
#include "ui/chats/chat_menus.h"
#include "ui/chats/chat_rules.h"
#include "ui/chats/chats_tab.h"
#include "ui/chats/folder_tabs.h"
#include "ui/chats/group_read_checks.h"
#include "ui/chats/listed_chats.h"
#include "ui/nav/split.h"

#include <QLineEdit>

namespace fenk::test {
namespace {

using ui::chats::ChatListView;
using ui::chats::ChatsTab;

// Points into Im's current list, so the result is good only until that list changes. Callers look
// the chat up again for every step instead of keeping the pointer. It is null for an unknown id,
// and the tests dereference it unchecked, so they pass only ids they seeded.
const imsdk::ImConversation* convOf(Im& im, const std::string& id) {
    for (const auto& c : im.conversations.get())
        if (c.conversationID() == id) return &c;
    return nullptr;
}

TEST_F(ChatsTest, ListRowsAreNotReadOnceTheirListWasReplaced) {
    Observable<std::vector<imsdk::ImConversation>> store{std::vector<imsdk::ImConversation>{
        imsdk::ImConversation(conversation("si_alice_u1")), imsdk::ImConversation(conversation("si_alice_u2"))}};
    ui::chats::ChatListView view;
    view.resize(400, 400);
    // The view is given pointers to the store's records, not copies. The list they belong to goes
    // along as the second argument, so that the view can tell when its rows are out of date.
    std::vector<const imsdk::ImConversation*> rows;
    for (const auto& c : store.get()) rows.push_back(&c);
    view.setConversations(std::move(rows), &store.get());
    ASSERT_NE(view.conversationAt(1), nullptr);
    EXPECT_EQ(view.indexOf("si_alice_u2"), 1);

    // The old records are gone while the view still has its two rows, as happens between a change
    // of the list and the next setConversations. Lookups must then answer null and -1, and a
    // repaint must not follow the old pointers.
    store.set({imsdk::ImConversation(conversation("si_alice_u3"))});  // before the rows are taken again
    EXPECT_EQ(view.conversationAt(1), nullptr);
    EXPECT_EQ(view.indexOf("si_alice_u2"), -1);
    EXPECT_FALSE(view.grab().isNull()) << "painting reads nothing of the old list";
}

TEST_F(ChatsTest, RowMenuActionsChangeTheConversationInTheCore) {
    Im& im = start();
    stub().seed({{"conversations",
                  {conversation("si_alice_bob", {{"userID", "bob"}, {"unreadCount", 3}, {"latestMsgSendTime", 10}})}}});
    await(im.refreshConversations());
    auto* tab = new ChatsTab;
    open(tab);
    // "read" is offered because the seeded chat has 3 unread. The same menu for a chat with none
    // leaves it out, as the Us entry test further down shows.
    const auto items = ui::chats::rowMenuItems(*convOf(im, "si_alice_bob"), std::nullopt);
    std::vector<QString> ids;
    for (const auto& i : items) ids.push_back(i.id);
    EXPECT_EQ(ids, (std::vector<QString>{"pin", "mute", "read", "folders", "hide"}));

    await(ui::chats::runRowAction(tab, "pin", *convOf(im, "si_alice_bob")));
    EXPECT_TRUE(convOf(im, "si_alice_bob")->isPinned());
    // One action id serves both directions: the first run sets recvMsgOpt to 2 and the second
    // finds it muted and sets 0.
    await(ui::chats::runRowAction(tab, "mute", *convOf(im, "si_alice_bob")));
    EXPECT_EQ(convOf(im, "si_alice_bob")->recvMsgOpt(), 2);
    await(ui::chats::runRowAction(tab, "mute", *convOf(im, "si_alice_bob")));
    EXPECT_EQ(convOf(im, "si_alice_bob")->recvMsgOpt(), 0) << "unmuting sets 0";
    await(ui::chats::runRowAction(tab, "read", *convOf(im, "si_alice_bob")));
    EXPECT_EQ(convOf(im, "si_alice_bob")->unreadCount(), 0);
    EXPECT_EQ(callCount("mark_conversation_message_as_read"), 1);

    // The chat is opened in the right pane first, so that hiding it has something to clear there.
    split::pane().set(split::Pane::ofChat(*convOf(im, "si_alice_bob")));
    // Launched rather than awaited: the action stops at a confirmation, and awaiting it here would
    // never get to the click that answers it.
    ui::launch(tab, ui::chats::runRowAction(tab, "hide", *convOf(im, "si_alice_bob")));
    ASSERT_TRUE(waitUntil([&] { return find(nav.get(), "confirmOk") != nullptr; }));
    ASSERT_TRUE(click(nav.get(), "confirmOk"));
    // The core call and the emptied pane are waited for together, since the click only sets them
    // going.
    ASSERT_TRUE(waitUntil([&] { return callCount("hide_conversation") == 1 && !split::pane().get(); }))
        << "a deleted chat leaves the right pane";
}

TEST_F(ChatsTest, RowMenuRefusesWhileImIsNotReady) {
    Im& im = start();
    auto* tab = new ChatsTab;
    open(tab);
    // The menu gives up before it opens and tells the user why in a toast, so the await returns
    // without a choice being made. The conversation need not exist in Im's list for this.
    im.ready.set(false);
    await(ui::chats::rowMenu(tab, imsdk::ImConversation(conversation("x")), QPoint(10, 10)));
    EXPECT_EQ(toast(), tr("app.settingsTab.connecting"));
}

TEST_F(ChatsTest, NewMessageMovesItsChatToTheTopAndDerivesOnlyThatRow) {
    Im& im = start();
    Json seeded = Json::array();
    // Send times run from 100 to 104 and the newest comes first, so u0 starts in row 4, the
    // farthest from the top.
    for (int i = 0; i < 5; ++i)
        seeded.push_back(conversation("si_alice_u" + std::to_string(i),
                                      {{"userID", "u" + std::to_string(i)}, {"latestMsgSendTime", 100 + i}}));
    stub().seed({{"conversations", seeded}});
    await(im.refreshConversations());
    auto* tab = new ChatsTab;
    open(tab);
    ChatListView* list = tab->list();
    processEvents();
    // derivedRows() only adds up, so the cost of the message is the difference from this value.
    const int derivedBefore = list->derivedRows();
    EXPECT_EQ(derivedBefore, 5) << "each visible row derived once";
    EXPECT_EQ(list->rowData(4).id, "si_alice_u0");

    // The send time must be later than 104 for u0 to pass the other chats.
    stub().receive({{"sendID", "u0"}, {"recvID", "alice"}, {"sessionType", 1}, {"contentType", 101},
                    {"sendTime", Clock::I().nowMs()}, {"textElem", {{"content", "ping"}}}});
    ASSERT_TRUE(waitUntil([&] { return list->count() > 0 && list->rowData(0).id == "si_alice_u0"; }));
    // Lets the list paint before counting, so that any row it derives for painting is included in
    // the difference.
    processEvents();
    EXPECT_EQ(list->rowData(0).unread, "1");
    EXPECT_EQ(list->rowData(0).line, "ping");
    EXPECT_EQ(list->derivedRows() - derivedBefore, 1) << "the other rows keep what they had";
}

// A message to one chat of a foldered list: the chat is decided, counted for
// the folder tabs and derived again, and no other chat is read; the order and
// the counts are those a new tab builds from the same list.
TEST_F(ChatsTest, AMessageToOneChatReadsOnlyThatChatAndMatchesAFreshTab) {
    Im& im = start();
    Json seeded = Json::array();
    // Four chats, u1, u3, u5 and u7, start with one unread each. u3 is pinned and keeps row 0, so
    // a chat that gets a message rises to row 1, not to the top.
    for (int i = 0; i < 8; ++i)
        seeded.push_back(conversation("si_alice_u" + std::to_string(i),
                                      {{"userID", "u" + std::to_string(i)}, {"unreadCount", i % 2},
                                       {"isPinned", i == 3}, {"latestMsgSendTime", 100 + i}}));
    stub().seed({{"conversations", seeded}});
    await(im.refreshConversations());
    ChatFolder privates;
    privates.id = "f1";
    privates.name = "Privates";
    privates.privates = true;
    await(Folders::I().save({privates}));
    auto* tab = new ChatsTab;
    open(tab);
    processEvents();
    // All three counters are running totals. They are read once the tab has settled, so that
    // building it is not charged to the messages.
    const size_t decided = tab->listed().decided(), counted = tab->folderTabs()->countedChats();
    const int derived = tab->list()->derivedRows();

    qint64 sent = Clock::I().nowMs();
    // u0 comes twice with u6 in between: by the third message u6 has pushed it down to row 2, so
    // each message really moves a chat.
    for (int i : {0, 6, 0}) {
        const std::string peer = "u" + std::to_string(i);
        // Taken before the message arrives. The wait below needs a rebuild after this point as
        // well as the right chat in row 1.
        const int told = tab->rebuilds();
        // Each message later than the last: chats with the same time keep their order.
        stub().receive({{"sendID", peer}, {"recvID", "alice"}, {"sessionType", 1}, {"contentType", 101},
                        {"sendTime", ++sent}, {"textElem", {{"content", "ping"}}}});
        ASSERT_TRUE(waitUntil([&] { return tab->rebuilds() > told && tab->list()->rowData(1).id == QString::fromStdString("si_alice_" + peer); }));
        processEvents();
    }
    EXPECT_EQ(tab->listed().decided() - decided, 3u) << "one chat decided per message";
    EXPECT_EQ(tab->folderTabs()->countedChats() - counted, 3u);
    EXPECT_EQ(tab->list()->derivedRows() - derived, 3);

    // Built in one go from the same Im and folders, this tab gives the order and counts that the
    // step-by-step updates must have reached.
    auto* fresh = new ChatsTab;
    open(fresh);
    processEvents();
    // Stops the test on a mismatch, because the loop below reads the same row numbers from both
    // lists.
    ASSERT_EQ(fresh->list()->count(), tab->list()->count());
    for (int row = 0; row < tab->list()->count(); ++row)
        EXPECT_EQ(tab->list()->rowData(row).id, fresh->list()->rowData(row).id) << row;
    for (int t = 0; t < fresh->folderTabs()->tabCount(); ++t)
        EXPECT_EQ(tab->folderTabs()->countText(t), fresh->folderTabs()->countText(t)) << t;
    // Chats are counted, not messages: u0 has two unread messages and adds one, so u0, u6, u1, u3,
    // u5 and u7 make 6.
    EXPECT_EQ(tab->folderTabs()->countText(0), "6") << "u0, u6 and the four odd ones";
}

TEST_F(ChatsTest, GroupReadChecksDebounceOnChangePollAndSkipOffScreen) {
    Im& im = start();
    // The same answer serves every request of this test, whatever seq is asked for: one reader of
    // two for seq 5.
    backend.server.replyJson("POST", "/biz/msgs/read-latest",
                             {{"reads", {{"sg_g1", {{"seq", 5}, {"read", 1}, {"total", 2}}}}}});
    const Json mine = {{"clientMsgID", "c1"}, {"sendID", "alice"}, {"status", 2}, {"seq", 5},
                       {"contentType", 101}, {"groupID", "g1"}, {"sessionType", 3}};
    const auto groupChat = [&](const Json& latest) {
        return imsdk::ImConversation(Json{{"conversationID", "sg_g1"}, {"conversationType", 3},
                                      {"groupID", "g1"}, {"latestMsg", latest.dump()}});
    };
    im.conversations.set({groupChat(mine)});
    // The checks are skipped off screen, so the app is put in the foreground whatever state the
    // test machine is in.
    AppLifecycle::I().overrideState(AppLifecycleState::Resumed);
    ui::chats::GroupReadChecks checks(im);
    const QString path = "/biz/msgs/read-latest";

    // Time is counted from the creation of the checks: nothing goes out at 599 ms, and the first
    // request leaves at 600.
    clock.clock.advance(599);
    pump();
    EXPECT_EQ(requestsTo(path), 0) << "600 ms of quiet first";
    clock.clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return requestsTo(path) == 1; }));
    ASSERT_TRUE(waitUntil([&] { return chats_tab::groupReads().get().value("sg_g1").read == 1; }));
    EXPECT_EQ(backend.server.last().json()["items"][0]["seq"], 5);

    // Observers are told although nothing differs. After the quiet time the list of groups and
    // seqs equals the one already asked about, so no request follows.
    im.conversations.notify();  // the same check list again
    clock.clock.advance(600);
    pump();
    EXPECT_EQ(requestsTo(path), 1) << "an unchanged check list asks nothing";

    // Only the seq changes, from 5 to 6, and that is enough to make the check list a new one.
    Json next = mine;
    next["seq"] = 6;
    im.conversations.set({groupChat(next)});
    clock.clock.advance(600);
    ASSERT_TRUE(waitUntil([&] { return requestsTo(path) == 2; }));

    // The clock stands at 1800 ms: 600 for the first request, 600 for the unchanged list and 600
    // for the second request. This step brings it to 15,600, which is 15 s after the first request
    // but only 13.8 s after the second, so a changed list does not start the poll period over.
    clock.clock.advance(ui::chats::GroupReadChecks::kPollMs - 1200);
    ASSERT_TRUE(waitUntil([&] { return requestsTo(path) == 3; })) << "the 15 s poll";
    AppLifecycle::I().overrideState(AppLifecycleState::Hidden);
    // A whole period passes while hidden. The pump gives a request time to arrive, so that the
    // count of 3 means none was sent.
    clock.clock.advance(ui::chats::GroupReadChecks::kPollMs);
    pump();
    EXPECT_EQ(requestsTo(path), 3) << "nothing while off screen";
    // The lifecycle object is shared, so the override is taken off for the tests that follow, and
    // work still under way ends before the checks are destroyed.
    AppLifecycle::I().overrideState(std::nullopt);
    drain();
}

// A change of one chat reads that chat's record only, however long the list;
// what it changed still reaches the check list.
TEST_F(ChatsTest, GroupReadChecksReadOnlyTheChatsThatChanged) {
    Im& im = start();
    const auto groupChat = [](int seq) {
        const Json mine = {{"clientMsgID", "c1"}, {"sendID", "alice"}, {"status", 2}, {"seq", seq},
                           {"contentType", 101}, {"groupID", "g1"}, {"sessionType", 3}};
        return imsdk::ImConversation(Json{{"conversationID", "sg_g1"}, {"conversationType", 3},
                                          {"groupID", "g1"}, {"latestMsg", mine.dump()}});
    };
    // The group is at index 0 and 200 one-to-one chats follow. All 201 records are decoded once at
    // the start, yet only the group has a message to check.
    std::vector<imsdk::ImConversation> list{groupChat(5)};
    for (int i = 0; i < 200; ++i)
        list.emplace_back(Json{{"conversationID", "si_alice_u" + std::to_string(i)}, {"conversationType", 1}});
    im.conversations.set(list);
    ui::chats::GroupReadChecks checks(im);
    const size_t first = checks.decodedRecords();
    EXPECT_EQ(first, 201u);
    ASSERT_EQ(checks.toCheck().size(), 1);
    EXPECT_EQ(checks.toCheck()[0].second, 5);

    // Index 150 is a one-to-one chat, so its record is read again without altering what is to be
    // checked.
    im.conversations.update([](std::vector<imsdk::ImConversation>& chats) { chats[150].set("unreadCount", 2); });
    EXPECT_EQ(checks.decodedRecords() - first, 1u) << "only the changed chat";
    // The whole record is replaced this time. One more decode is enough to carry seq 6 into the
    // check list.
    im.conversations.update([&](std::vector<imsdk::ImConversation>& chats) { chats[0] = groupChat(6); });
    EXPECT_EQ(checks.decodedRecords() - first, 2u);
    EXPECT_EQ(checks.toCheck()[0].second, 6) << "the group's new message is what is checked";
    drain();
}

TEST_F(ChatsTest, UnsequencedOwnGroupMessagesLearnTheirSeqAndForgetItAtAccountEnd) {
    Im& im = start();
    // The core's copy of message c9 has seq 42, while the conversation's latest message below is
    // the same c9 with seq 0. The learned value can only come from the core.
    stub().seed({{"messages",
                  {{{"clientMsgID", "c9"}, {"sendID", "alice"}, {"groupID", "g1"}, {"sessionType", 3},
                    {"contentType", 101}, {"status", 2}, {"seq", 42}}}}});
    const Json latest = {{"clientMsgID", "c9"}, {"sendID", "alice"}, {"status", 2}, {"seq", 0},
                         {"contentType", 101}, {"groupID", "g1"}, {"sessionType", 3}};
    im.conversations.set({imsdk::ImConversation(Json{{"conversationID", "sg_g1"}, {"conversationType", 3},
                                                 {"groupID", "g1"}, {"latestMsg", latest.dump()}})});
    ui::chats::GroupReadChecks checks(im);
    // Called directly rather than left to a timer, so the lookup has finished when the
    // expectations run.
    await(checks.fillSeqs());
    EXPECT_EQ(chats_tab::knownSeqs().value("c9"), 42);
    // value(0) gives a default pair when the list is empty, so a missing entry fails the
    // expectation instead of reading out of range.
    EXPECT_EQ(checks.toCheck().value(0).second, 42) << "the learned seq joins the check list";
    // Emitted by hand to stand for the end of the account. Learned seqs belong to that account's
    // messages and must not reach the next one.
    emit im.accountStopped();
    EXPECT_TRUE(chats_tab::knownSeqs().isEmpty());
}

// Keeps the home window's feature hooks as they were around a test.
struct HomeServicesRestore {
    // Copied when the object is created, so it has to be declared before a test sets its own
    // hooks. The fixture puts back the chats hooks but not these.
    decltype(ui::HomeServices::usActive) usActive = ui::HomeServices::I().usActive;
    decltype(ui::HomeServices::chatListHides) chatListHides = ui::HomeServices::I().chatListHides;
    // Runs on an early return from a failed ASSERT too. The hooks set by the tests refer to local
    // variables and must not be called by a later test.
    ~HomeServicesRestore() {
        ui::HomeServices::I().usActive = usActive;
        ui::HomeServices::I().chatListHides = chatListHides;
    }
};

TEST_F(ChatsTest, UsChatsLeaveTheListWhileTheUsSpaceIsActive) {
    HomeServicesRestore restore;
    Im& im = start();
    stub().seed({{"conversations",
                  {conversation("si_alice_bob", {{"userID", "bob"}, {"unreadCount", 2}, {"latestMsgSendTime", 20}}),
                   conversation("si_alice_carol", {{"userID", "carol"}, {"latestMsgSendTime", 10}})}}});
    await(im.refreshConversations());
    auto* tab = new ChatsTab;
    open(tab);
    EXPECT_EQ(tab->list()->count(), 2);

    auto& home = ui::HomeServices::I();
    // Both hooks read this flag by reference, so flipping it later changes their answers without
    // setting them again.
    bool active = true;
    home.usActive = [&] { return active; };
    home.chatListHides = [&]() -> ui::HomeServices::ChatTest {
        // An empty test means that no chat is hidden.
        if (!active) return {};
        return [](const imsdk::ImConversation& c) { return c.userID() == "bob"; };
    };
    // The hooks are plain functions that nobody can observe, so raising this counter is what makes
    // the tab ask them again.
    home.changed.set(home.changed.get() + 1);
    ASSERT_EQ(tab->list()->count(), 1);
    EXPECT_EQ(tab->list()->rowData(0).id, "si_alice_carol");
    // The row is Im's own record, not a filtered copy of the list.
    const imsdk::ImConversation* carol = nullptr;
    for (const auto& c : im.conversations.get())
        if (c.conversationID() == "si_alice_carol") carol = &c;
    // Compares addresses, not contents: the filter must pass on pointers into Im's list.
    EXPECT_EQ(tab->list()->conversationAt(0), carol);

    // Folder tab counts come from the filtered list too: bob's unread chat is not counted.
    ChatFolder all;
    all.id = "f1";
    all.name = "All";
    all.privates = true;
    await(Folders::I().save({all}));
    processEvents();
    // Carol is the only chat left and has nothing unread, and a count of zero is shown as empty
    // text.
    EXPECT_EQ(tab->folderTabs()->countText(0), "");

    active = false;  // the Us tab hidden and its lock off: nothing is private
    home.changed.set(home.changed.get() + 1);
    EXPECT_EQ(tab->list()->count(), 2);
    // Bob is back with two unread messages but adds one, since the tab counts chats.
    EXPECT_EQ(tab->folderTabs()->countText(0), "1");
}

TEST_F(ChatsTest, OneToOneRowsShowCoupleLiveShareAndStreakMarks) {
    Im& im = start();
    auto& h = ui::chats::hooks();
    // Bob is only in a couple and carol only has a streak, so a mark on the wrong row would be
    // noticed. The fixture restores these hooks after the test.
    h.isCouple = [](const QString& peer) { return peer == "bob"; };
    h.streakBadge = [](const QString& peer) { return peer == "carol" ? QString("7") : QString(); };
    stub().seed({{"conversations",
                  {conversation("si_alice_bob", {{"userID", "bob"}, {"latestMsgSendTime", 20}}),
                   conversation("si_alice_carol", {{"userID", "carol"}, {"latestMsgSendTime", 10}}),
                   conversation("sg_g1", {{"conversationType", 3}, {"groupID", "g1"}, {"latestMsgSendTime", 5}})}}});
    await(im.refreshConversations());
    auto* tab = new ChatsTab;
    open(tab);
    ChatListView* list = tab->list();
    // Rows follow the send times 20, 10 and 5: bob is row 0, carol row 1 and the group row 2.
    EXPECT_TRUE(list->rowData(0).couple);
    EXPECT_FALSE(list->rowData(0).liveShare);
    EXPECT_EQ(list->rowData(1).streak, "7");
    EXPECT_FALSE(list->rowData(1).couple);
    EXPECT_FALSE(list->rowData(2).couple || list->rowData(2).liveShare) << "groups carry no marks";

    LiveShare share;
    share.id = "l1";
    share.peer = "carol";
    share.from = "alice";
    share.status = "active";
    // No conversation changes here, so carol's row can only be updated by watching the shares.
    im.live().shares.update([&](QList<LiveShare>& l) { l = {share}; });
    processEvents();
    EXPECT_TRUE(list->rowData(1).liveShare) << "the row follows the live shares";
    // The status still says "active", but an end one millisecond in the past is enough to drop the
    // mark.
    share.until = Clock::I().nowMs() - 1;
    im.live().shares.update([&](QList<LiveShare>& l) { l = {share}; });
    processEvents();
    EXPECT_FALSE(list->rowData(1).liveShare) << "an ended share shows no pin";
}

TEST_F(ChatsTest, UsEntryInTheRowMenuAndThePinTypedIntoTheSearchField) {
    HomeServicesRestore restore;
    Im& im = start();
    stub().seed({{"conversations", {conversation("si_alice_bob", {{"userID", "bob"}, {"latestMsgSendTime", 20}})}}});
    await(im.refreshConversations());
    auto& h = ui::chats::hooks();
    QStringList moved;
    h.usShown = [] { return true; };
    // Only notes the id. A coroutine lambda reaches its captures through the lambda object, which
    // the hook keeps alive while the task runs.
    h.moveToUs = [&](QWidget*, QString id) -> QCoro::Task<> {
        moved << id;
        co_return;
    };
    h.usSearchEntry = [](QString text) -> QCoro::Task<bool> { co_return text.trimmed() == "2468"; };
    auto* tab = new ChatsTab;
    open(tab);
    std::vector<QString> ids;
    for (const auto& i : ui::chats::rowMenuItems(*convOf(im, "si_alice_bob"), std::nullopt)) ids.push_back(i.id);
    // "us" is there because usShown answers true, and "read" is missing because the chat has
    // nothing unread.
    EXPECT_EQ(ids, (std::vector<QString>{"pin", "mute", "us", "folders", "hide"}));
    await(ui::chats::runRowAction(tab, "us", *convOf(im, "si_alice_bob")));
    EXPECT_EQ(moved, QStringList{"si_alice_bob"});

    auto& requests = ui::HomeServices::I().usOpenRequests;
    // The counter lives in an object shared between tests, so the test compares with its starting
    // value, not with zero.
    const int before = requests.get();
    auto* field = need<QLineEdit>(tab, "chatSearch");
    type(tab, "chatSearch", "bo");
    // Return passes the text to usSearchEntry, which answers false for "bo", so the text stays as
    // a filter and no request is made.
    QTest::keyClick(field, Qt::Key_Return);
    processEvents();
    EXPECT_EQ(field->text(), "bo") << "plain text only filters";
    EXPECT_EQ(requests.get(), before);
    field->clear();
    type(tab, "chatSearch", "2468");
    QTest::keyClick(field, Qt::Key_Return);
    // The hook's answer comes through a coroutine, so the request is waited for. An accepted pin
    // is also wiped from the field rather than left there as a filter.
    ASSERT_TRUE(waitUntil([&] { return requests.get() == before + 1; })) << "the hidden Us tab opens";
    EXPECT_TRUE(field->text().isEmpty());
}

}  // namespace
}  // namespace fenk::test
