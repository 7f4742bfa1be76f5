// The chat's messages: cache at open, the first page, paging and live events.
#include "chat_fixture.h"

#include "im/pipeline/outbox.h"
#include "im/session/im_async.h"
#include "services/timeline.h"

#include <QDateTime>

namespace fenk::test {
namespace {

using HistoryTest = ChatTest;

// The rows as painted are as tall as rows laid out afresh: none kept a day
// divider or a run's end from neighbours it no longer has.
void expectLaidOutAfresh(ChatPage* page, const char* when) {
    auto* list = page->list();
    // The height as painted now is kept before anything is resized, since the resize below makes
    // the list measure its rows again.
    const int shown = list->contentHeight();
    QWidget* window = page->window();
    // Only the width changes, by 30 px and back, so both heights are taken at the same width and
    // can be compared. Events are processed after each step so that the list really goes through
    // the other width instead of seeing two resizes that cancel out.
    window->resize(window->width() + 30, window->height());
    processEvents();
    window->resize(window->width() - 30, window->height());
    processEvents();
    EXPECT_EQ(list->contentHeight(), shown) << when;
}

TEST_F(HistoryTest, FirstPageReplacesTheCacheButKeepsWhatArrivedMeanwhile) {
    // Started without a connection: until connect() is awaited further down, the page has only the
    // cache to show.
    Im& i = start(false);
    ASSERT_TRUE(waitUntil([&] { return i.openCache() != nullptr; }));
    std::vector<ImMessage> cached;
    // Ids m101 to m130, odd n from bob and even n from alice.
    for (int n = 1; n <= 30; ++n) cached.emplace_back(textFrom(n % 2 ? "bob" : "alice", 100 + n));
    i.cacheMessages("si_alice_bob", cached);
    advance(2000);

    ChatPage* page = open();
    EXPECT_TRUE(page->listState().cacheOnly);
    EXPECT_FALSE(page->listState().firstLoad) << "the cache shows without a spinner";
    EXPECT_EQ(page->messages().size(), 30u);

    // A message arriving while only the cache shows stays after the first page.
    Json live = textFrom("bob", 500, "live one");
    emit i.newMessages(ImMessage(live));
    // Nothing is written back while the list is only the cache.
    advance(1500);
    // The wait outlasts the 1 s write debounce, so the 31 messages now shown would have been
    // stored by now. Still 30 means m500 stayed out of the store.
    EXPECT_EQ(await(i.cachedMessages("si_alice_bob")).size(), 30u);

    // The core's newest page overlaps the cache (m121..m130) and holds older ones.
    Json page40 = Json::array();
    for (int n = 91; n <= 130; ++n) page40.push_back(textFrom(n % 2 ? "bob" : "alice", n));
    // The reply has to be scripted before connect(), because connecting is what lets the open page
    // ask for its first page.
    stub().script("get_advanced_history_message_list",
                  {{"data", Json{{"messageList", page40}, {"isEnd", false}}.dump()}});
    await(i.connect());
    settle();
    ASSERT_TRUE(waitUntil([&] { return !page->listState().cacheOnly; }));

    const auto got = ids(page);
    // The page brings 40 messages, m91 to m130, and the 30 cached ones are all among them. With
    // m500, which arrived meanwhile, that makes 41; keeping both copies would give 71.
    ASSERT_EQ(got.size(), 41u);
    EXPECT_EQ(got.front(), "m91");
    EXPECT_EQ(got.back(), "m500");
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()).size(), got.size()) << "no duplicates";
    // Follows the isEnd of false in the scripted reply, so paging stays possible after the cache
    // is replaced.
    EXPECT_FALSE(page->listState().noMore);
}

TEST_F(HistoryTest, AFailedFirstPageOverTheCacheIsTriedAgainByScrolling) {
    Im& i = start(false);
    ASSERT_TRUE(waitUntil([&] { return i.openCache() != nullptr; }));
    std::vector<ImMessage> cached;
    for (int n = 1; n <= 30; ++n) cached.emplace_back(textFrom(n % 2 ? "bob" : "alice", 100 + n));
    i.cacheMessages("si_alice_bob", cached);
    advance(2000);
    // The window is low so that the 30 cached rows overflow it; without room to scroll, the retry
    // below could not be started.
    ChatPage* page = open(bobChat(), {480, 300});
    ASSERT_TRUE(page->listState().cacheOnly);

    // A scripted reply answers one call. The retry further down therefore gets the stub's ordinary
    // answer from the seeded history.
    stub().script("get_advanced_history_message_list", {{"errCode", 500}, {"errMsg", "down"}});
    await(i.connect());
    settle();
    // Both conditions are needed: loading may also be false before the request has gone out, so
    // the call count shows that the request was made and loading shows that it is over.
    ASSERT_TRUE(waitUntil([&] { return callCount("get_advanced_history_message_list") == 1 && !page->listState().loading; }));
    settle();
    EXPECT_TRUE(page->listState().cacheOnly) << "the cache still shows";

    // Seeded only after the failure, so whatever the retry brings cannot have come from the first
    // request.
    seedHistory(50);
    auto* list = page->list();
    ASSERT_GT(list->maxOffset(), 0);
    // Offset 0 is the newest end and maxOffset() the oldest. Going to 0 first makes the next call
    // a real move towards the oldest end, wherever the view was.
    list->setOffset(0);
    list->setOffset(list->maxOffset());
    ASSERT_TRUE(waitUntil([&] { return !page->listState().cacheOnly; })) << "scrolling up asks again";
    EXPECT_EQ(callCount("get_advanced_history_message_list"), 2);
    // The cache ended at m130, so a last id of m50 shows that the cached rows were replaced and
    // not merged with the page.
    EXPECT_EQ(page->messages().back().clientMsgID(), "m50");
}

TEST_F(HistoryTest, EmptyChatShowsTheSpinnerThenNoMessages) {
    start();
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
    EXPECT_TRUE(page->messages().empty());
    EXPECT_TRUE(page->listState().noMore);
    EXPECT_TRUE(need(page, "chatEmpty")->isVisible());
    // A baseline rather than a fixed number: the test is about requests caused by scrolling, not
    // about how many opening the chat took.
    const int asked = callCount("get_advanced_history_message_list");
    page->list()->verticalScrollBar()->setValue(0);
    // One wheel notch upwards. It is sent as well as moving the scroll bar because in an empty
    // list the bar may have nowhere to go, while the wheel event still arrives.
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), {}, {0, 120}, Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(page->list()->viewport(), &wheel);
    settle();
    EXPECT_EQ(callCount("get_advanced_history_message_list"), asked) << "no more is asked for";
}

TEST_F(HistoryTest, PagingStartsWithin600PxOfTheOldestEndOncePerLoad) {
    start();
    seedHistory(300);
    ChatPage* page = open(bobChat(), {480, 600});
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
    // One page is 40 messages, so of the 300 seeded the page starts with m261 to m300.
    ASSERT_EQ(page->messages().size(), 40u);
    auto* list = page->list();
    // Leaves room to stand 700 px from the oldest end, outside the 600 px zone, without being at
    // the newest end.
    ASSERT_GT(list->maxOffset(), 900);
    const int before = callCount("get_advanced_history_message_list");

    list->setOffset(list->maxOffset() - 700);  // still 700 px away
    settle();
    EXPECT_EQ(callCount("get_advanced_history_message_list"), before);

    // A held reply keeps the load under way until release(), so the three moves below all happen
    // during one load.
    stub().script("get_advanced_history_message_list", {{"hold", true}});
    // 500 px from the end is inside the zone and starts the load. The moves to 100 and 0 px are
    // inside it too, but find a load already running.
    list->setOffset(list->maxOffset() - 500);
    list->setOffset(list->maxOffset() - 100);
    list->setOffset(list->maxOffset());
    settle();
    EXPECT_EQ(callCount("get_advanced_history_message_list"), before + 1) << "one load at a time";
    EXPECT_TRUE(page->listState().loading);

    // The page lands above what the user sees: the first visible row stays put.
    const QString topKey = list->keyAt(QPoint(40, 80));
    // Scans down from the top of the view for the first pixel belonging to that row, which is its
    // visible top edge. The scan passes y = 80, where the key was read, so it finds the row.
    const int topY = [&] {
        for (int y = 0; y < 200; ++y)
            if (list->keyAt(QPoint(40, y)) == topKey) return y;
        return -1;
    }();
    stub().release("get_advanced_history_message_list");
    ASSERT_TRUE(waitUntil([&] { return !page->listState().loading; }));
    settle();
    EXPECT_EQ(page->messages().size(), 80u);
    EXPECT_EQ(list->keyAt(QPoint(40, topY)), topKey) << "prepending does not move the view";
    // With the line above this pins the top edge to the pixel: topY still belongs to the row and
    // the pixel over it does not. A shift either way fails one of the two.
    EXPECT_NE(list->keyAt(QPoint(40, topY - 1)), topKey);
}

// Asking for a page while one is on its way (the scroll started it) waits
// for that page and answers once it is in: no fixed wait on the clock, which
// stands still here.
TEST_F(HistoryTest, AskingWhileAPageIsOnItsWayAnswersWhenThatPageIsIn) {
    start();
    seedHistory(300);
    ChatPage* page = open(bobChat(), {480, 600});
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
    stub().script("get_advanced_history_message_list", {{"hold", true}});
    auto* list = page->list();
    list->setOffset(list->maxOffset());
    settle();
    ASSERT_TRUE(page->listState().loading);
    // Counted after the scroll has sent its request, so an unchanged count at the end proves that
    // loadOlder() joined that request.
    const int calls = callCount("get_advanced_history_message_list");
    // Shared rather than awaited: the reply is held, so waiting here would never get to the
    // release below. The shared state lets the test look at done and value in between.
    auto asked = im_async::share<bool>(ChatPagePeer::loadOlder(page, 40));
    settle();
    EXPECT_FALSE(asked->done) << "the page on its way is not in yet";
    stub().release("get_advanced_history_message_list");
    ASSERT_TRUE(waitUntil([&] { return asked->done; }));
    ASSERT_TRUE(asked->value.has_value());
    // 80 of the 300 messages are in, so the answer is that older ones remain.
    EXPECT_TRUE(*asked->value) << "more may follow";
    EXPECT_EQ(page->messages().size(), 80u);
    EXPECT_EQ(callCount("get_advanced_history_message_list"), calls) << "no second page asked";
}

// Older pages add their rows before the others without rebuilding the list:
// every message keeps one row, each row sits where its message is, and the
// same holds after a live message rebuilds the list and after a revoke.
TEST_F(HistoryTest, OlderPagesAddRowsWhereTheirMessagesAre) {
    Im& i = start();
    seedHistory(200);
    ChatPage* page = open(bobChat(), {480, 600});
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
    auto* list = page->list();
    const auto check = [&](const char* when) {
        const auto got = ids(page);
        // Day dividers are part of a row's state and not rows of their own, so the counts must
        // match exactly.
        ASSERT_EQ(list->rowCount(), int(got.size())) << when;
        for (const auto& id : got) EXPECT_TRUE(list->hasRow(QString::fromStdString(id))) << when << " " << id;
        // Scrolled to by key, a row is painted in the view (its top is right);
        // rows near the oldest end are not scrolled to, which would page.
        for (const std::string& id : {got[30], got[got.size() / 2], got.back()}) {
            const QString key = QString::fromStdString(id);
            ASSERT_TRUE(list->centerOn(key, false)) << when;
            bool shown = false;
            // Steps of 4 px are enough, as a message row is taller than that, and the loop stops
            // at the first hit.
            for (int y = 0; y < list->viewport()->height() && !shown; y += 4) shown = list->keyAt(QPoint(60, y)) == key;
            EXPECT_TRUE(shown) << when << " " << id;
        }
        const QString middle = QString::fromStdString(got[got.size() / 2]);
        list->centerOn(middle, false);
        // Stricter than being somewhere in view: the row must cover the middle pixel, which fails
        // if the heights added up above it are wrong.
        EXPECT_EQ(list->keyAt(QPoint(60, list->viewport()->height() / 2)), middle) << when << ": centred";
    };
    // Scrolled to the oldest end, as a user reading back: the page the scroll asks for.
    const auto pageBack = [&] {
        const size_t before = page->messages().size();
        list->setOffset(0);
        list->setOffset(list->maxOffset());
        // Waits for growth as well as for the end of loading, since loading alone could be false
        // before the scroll's request has started.
        ASSERT_TRUE(waitUntil([&] { return page->messages().size() > before && !page->listState().loading; }))
            << "no page came after " << before << " messages (offset " << list->offset() << " of "
            << list->maxOffset() << ")";
        settle();
    };
    for (int n = 0; n < 3; ++n) pageBack();
    // The first page of 40 and three older ones make 160 of 200, so the oldest is m41 and one page
    // is left.
    EXPECT_EQ(page->messages().size(), 160u);
    EXPECT_EQ(ids(page).front(), "m41");
    check("after three older pages");
    expectLaidOutAfresh(page, "the rows that were oldest lost their dividers");

    emit i.newMessages(ImMessage(textFrom("bob", 201, "live one")));
    settle();
    check("after a live message");

    pageBack();
    // m5 came with the page just loaded, so the revoke hits a row that was added before the others
    // and not one built with the list.
    emit i.revoked(Json{{"clientMsgID", "m5"}, {"revokerID", "bob"}});
    settle();
    EXPECT_EQ(ids(page).front(), "m1");
    EXPECT_TRUE(page->listState().noMore);
    check("after the last page and a revoke");
}

// The core pages by seq; a message numbered late (here one from last night
// stored after this morning's) still shows by its time, under one divider
// per day, and so do the rows around a live message sorted in between.
TEST_F(HistoryTest, RowsGoByTimeWithOneDividerPerDay) {
    Im& i = start();
    const qint64 now = Clock::I().nowMs();
    // Local midnight of the test clock's day. Times are set relative to it so that the messages
    // fall on two days whatever the date is.
    const qint64 midnight = QDateTime::fromMSecsSinceEpoch(now).date().startOfDay().toMSecsSinceEpoch();
    // Sets both times alike, so the order does not depend on which of them the page sorts by.
    const auto at = [](Json m, qint64 time) {
        m["sendTime"] = time;
        m["createTime"] = time;
        return m;
    };
    const qint64 morning = midnight + 60'000;
    // By seq the order is m1, m2, m3. By time m1 is 14 hours before midnight, m3 one hour before
    // it and m2 three minutes after it, so m3 has to move ahead of m2.
    Json list = Json::array({at(textFrom("bob", 1), midnight - 14 * 3'600'000),
                             at(textFrom("alice", 2), morning + 120'000),
                             at(textFrom("bob", 3), midnight - 3'600'000)});
    ASSERT_EQ(stub().seed({{"messages", list}}), "");
    settle();
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
    // The expected labels come from the same function and the same now as the test's clock, so the
    // test does not depend on their wording or language.
    const QString yesterday = timeline::dateLabel(midnight - 3'600'000, now);
    const QString today = timeline::dateLabel(morning, now);
    // Gives one string per message in shown order: the id, followed by the day label if that row
    // carries a divider.
    const auto dividers = [&] {
        QStringList out;
        for (const auto& m : page->messages()) {
            const QString id = QString::fromStdString(m.clientMsgID());
            const auto s = page->list()->stateOf(id);
            out << id + (s && !s->dayLabel.isEmpty() ? " " + s->dayLabel : QString());
        }
        return out;
    };
    // m3 has no label because m1 already opened that day. Ordered by seq, yesterday would have
    // needed a second divider after m2.
    EXPECT_EQ(dividers(), (QStringList{"m1 " + yesterday, "m3", "m2 " + today}));
    expectLaidOutAfresh(page, "opened");

    emit i.newMessages(ImMessage(at(textFrom("bob", 4), morning)));
    settle();
    // m4 is one minute after midnight and m2 three, so m4 becomes the first row of today and must
    // take the divider over from m2.
    EXPECT_EQ(dividers(), (QStringList{"m1 " + yesterday, "m3", "m4 " + today, "m2"}));
    expectLaidOutAfresh(page, "a live message sorted in before the newest");
    grabPng(page, shotsDir() + "/chat_day_dividers.png");
}

TEST_F(HistoryTest, JumpButtonAbove400PxCountsOthersMessages) {
    Im& i = start();
    seedHistory(60);
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
    auto* list = page->list();
    // 390 and 500 lie on either side of the 400 px limit.
    list->setOffset(390);
    settle();
    EXPECT_FALSE(page->listState().showJumpDown);
    list->setOffset(500);
    settle();
    EXPECT_TRUE(page->listState().showJumpDown);
    EXPECT_TRUE(need(page, "jumpDown")->isVisible());

    const QString firstShown = list->keyAt(QPoint(40, 100));
    emit i.newMessages(ImMessage(textFrom("bob", 901)));
    emit i.newMessages(ImMessage(textFrom("bob", 902)));
    emit i.newMessages(ImMessage(textFrom("alice", 903)));  // mine from another device
    settle();
    // Three arrived but alice is the signed-in user, so only bob's two count.
    EXPECT_EQ(page->listState().newBelow, 2);
    // The offset is measured from the newest end, so it has to grow by the height of the new rows
    // for the same row to stay under this point.
    EXPECT_EQ(list->keyAt(QPoint(40, 100)), firstShown) << "the view stays while scrolled up";

    // Returning to the newest end both hides the button and resets the count.
    list->setOffset(0);
    settle();
    EXPECT_FALSE(page->listState().showJumpDown);
    EXPECT_EQ(page->listState().newBelow, 0);
    // At the newest end new rows scroll in.
    emit i.newMessages(ImMessage(textFrom("bob", 904)));
    settle();
    EXPECT_EQ(list->offset(), 0);
    EXPECT_EQ(list->keyAt(QPoint(40, list->viewport()->height() - 10)), "m904");
}

// Each live event applied to a chat holding m1..m5 and one message of mine
// that is still sending.
TEST_F(HistoryTest, LiveEvents) {
    Im& i = start();
    seedHistory(5);
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
    // The held send keeps my message in the sending state while the events below are applied.
    stub().script("send_message", {{"hold", true}});
    page->composer()->setText("  mine  ");
    // Launched and not awaited, because the send cannot finish before the release at the end of
    // the test.
    ui::launch(page, ChatPagePeer::sendText(page));
    settle();
    ASSERT_EQ(page->messages().size(), 6u);
    // A copy, so the cases can still use the message as first sent after its row has been changed
    // or replaced.
    const ImMessage pending = page->messages().back();
    ASSERT_EQ(pending.status(), imsdk::kMsgSending);
    const QString pendingID = QString::fromStdString(pending.clientMsgID());
    Outbox& box = setup->outbox();
    // Points into the page's own messages, so the result is good only until the next event changes
    // them. Each check looks its message up again.
    auto at = [&](const std::string& id) -> const ImMessage* {
        for (const auto& m : page->messages())
            if (m.clientMsgID() == id) return &m;
        return nullptr;
    };

    struct Case {
        const char* what;
        std::function<void()> act;
        std::function<void()> check;
    };
    // The cases run in order on one page and build on each other: copy-1 exists only once the
    // replacement has run, and the outbox case after it needs it. Reordering or removing a case
    // can break later ones.
    const std::vector<Case> cases = {
        {"new from bob is appended in order",
         [&] { emit i.newMessages(ImMessage(textFrom("bob", 50))); },
         [&] { EXPECT_EQ(page->messages()[page->messages().size() - 2].clientMsgID(), "m50") << "before my newer pending one"; }},
        {"another conversation's message is ignored",
         [&] {
             // Sent by carol to alice, so it belongs to their conversation and not to the open one
             // with bob.
             Json other = textFrom("carol", 51);
             other["recvID"] = "alice";
             emit i.newMessages(ImMessage(other));
         },
         [&] { EXPECT_EQ(at("m51"), nullptr); }},
        {"another chat's read-up-to seq leaves mine unread",
         [&] {
             // Seq 100 would cover all of the seeded messages, so m2 staying unread shows that the
             // conversation id is compared first.
             emit i.readReceipts(Json::array(
                 {Json{{"conversationID", "si_alice_carol"}, {"msgIDList", {"zz"}}, {"hasReadSeq", 100}}}));
         },
         [&] { EXPECT_FALSE(at("m2")->isRead()); }},
        {"a read-up-to seq ticks my delivered messages up to it, beyond the ids named",
         [&] {
             // The id zz matches no message here, so only the seq can mark anything: m2 is within
             // 3 and m4 is past it.
             emit i.readReceipts(Json::array(
                 {Json{{"conversationID", "si_alice_bob"}, {"msgIDList", {"zz"}}, {"hasReadSeq", 3}}}));
         },
         [&] {
             EXPECT_TRUE(at("m2")->isRead());
             EXPECT_FALSE(at("m4")->isRead()) << "past the seq read";
             EXPECT_FALSE(at(pending.clientMsgID())->isRead()) << "not yet sent";
         }},
        {"revoke replaces the message in place",
         [&] {
             emit i.revoked(Json{{"clientMsgID", "m2"}, {"revokerID", "bob"}, {"revokerNickname", "Bob"}});
         },
         [&] {
             EXPECT_EQ(page->messages()[1].clientMsgID(), "m2");
             EXPECT_EQ(page->messages()[1].contentType(), 2101);
         }},
        {"delete by seq removes only this conversation's",
         [&] {
             // Seqs count per conversation, so 3 in carol's chat must not touch m3 here, while 4
             // in bob's removes m4.
             emit i.deletedMessages("si_alice_carol", {3});
             emit i.deletedMessages("si_alice_bob", {4});
         },
         [&] {
             EXPECT_NE(at("m3"), nullptr);
             EXPECT_EQ(at("m4"), nullptr);
         }},
        {"read receipts mark my messages read",
         [&] { emit i.readReceipts(Json::array({Json{{"msgIDList", {"m2", "m1"}}}})); },
         [&] { EXPECT_TRUE(at("m1")->isRead()); }},
        {"outbox failure marks mine failed with the reason",
         [&] { emit box.failed(pending, QString("blocked by peer")); },
         [&] {
             EXPECT_EQ(at(pending.clientMsgID())->status(), imsdk::kMsgFailed);
             EXPECT_TRUE(page->listState().failReasons.value(pendingID).contains("blocked by peer"));
         }},
        {"a replacement takes the old message's place and drops its reason",
         [&] {
             // Built from the message as first sent, so the replacement differs only in the id and
             // the status set below. The page has to find the old row by the id passed along.
             Json copy = pending.json();
             copy["clientMsgID"] = "copy-1";
             copy["status"] = 1;
             emit box.replaced(pendingID, ImMessage(copy));
         },
         [&] {
             EXPECT_EQ(at(pending.clientMsgID()), nullptr);
             ASSERT_NE(at("copy-1"), nullptr);
             EXPECT_FALSE(page->listState().failReasons.contains(pendingID));
         }},
        {"outbox sent replaces the optimistic one",
         [&] {
             // Starts from the row the previous case put in and keeps its id, which is how the
             // page matches the sent message to it.
             Json sent = at("copy-1")->json();
             sent["status"] = 2;
             sent["seq"] = 60;
             emit box.sent(ImMessage(sent));
         },
         [&] { EXPECT_EQ(at("copy-1")->status(), imsdk::kMsgSent); }},
        {"another chat's sent message is not added",
         [&] {
             // No row holds this id. A sent signal updates a message the page already has and must
             // not append one it does not know.
             Json foreign = textFrom("alice", 70);
             foreign["clientMsgID"] = "elsewhere";
             emit box.sent(ImMessage(foreign));
         },
         [&] { EXPECT_EQ(at("elsewhere"), nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        settle();
        c.check();
        // Checked after every case, since replacing, sending and receiving could each leave a
        // message in the list twice.
        const auto all = ids(page);
        EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size());
    }
    // Lets the send held since the start finish instead of leaving it waiting when the test ends.
    stub().release("send_message");
}

TEST_F(HistoryTest, HistoryClearedElsewhereKeepsUnsentAndStopsPaging) {
    Im& i = start();
    seedHistory(5);
    ImConversation conv = bobChat();
    conv.set("latestMsg", textFrom("bob", 5).dump());
    ChatPage* page = open(conv);
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
    emit setup->outbox().failed(ImMessage(), std::nullopt);  // not mine: ignored
    Json failed = textFrom("alice", 99);
    failed["status"] = 3;
    // Gives the page a message that failed to send, which the clearing below must leave alone.
    emit i.newMessages(ImMessage(failed));
    settle();

    // A control step: an update to the conversation list that still carries a latest message must
    // remove nothing, so the five seeded messages and m99 remain.
    i.conversations.update([&](auto& list) { list = {conv}; });
    settle();
    EXPECT_EQ(page->messages().size(), 6u) << "still has a latest message";
    ImConversation cleared = conv;
    // The same conversation without its latest message is what tells the page that the history was
    // cleared elsewhere.
    cleared.set("latestMsg", "");
    i.conversations.update([&](auto& list) { list = {cleared}; });
    settle();
    // m1 to m5 go and only the unsent m99 stays.
    ASSERT_EQ(ids(page), std::vector<std::string>{"m99"});
    EXPECT_TRUE(page->listState().noMore);
}

TEST_F(HistoryTest, CacheIsWrittenOnCloseWithoutBurnOrViewOnceMessages) {
    Im& i = start();
    seedHistory(3);
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
    // Runs the debounced write of the first page, so what the close has to store is only what
    // arrives after this.
    advance(1500);
    Json burn = textFrom("bob", 10);
    // The ex field holds JSON as a string inside the message, not a nested object.
    burn["ex"] = R"({"burn":30})";
    Json once = textFrom("bob", 11);
    once["ex"] = R"({"once":true})";
    emit i.newMessages(ImMessage(burn));
    emit i.newMessages(ImMessage(once));
    emit i.newMessages(ImMessage(textFrom("bob", 12)));
    settle();
    close(page);  // the 1 s debounce has not run: written at once
    const auto cached = await(i.cachedMessages("si_alice_bob"));
    std::vector<std::string> got;
    for (const auto& m : cached) got.push_back(m.clientMsgID());
    // m12 arrived in the same debounce window as m10 and m11. Its presence shows that closing did
    // write, so the other two were left out on purpose and not merely late.
    EXPECT_EQ(got, (std::vector<std::string>{"m1", "m2", "m3", "m12"}));
}

}  // namespace
}  // namespace fenk::test
