// Two users' stand-in cores talking through the local back end's relay.
#include <map>
#include <set>

#include "relay_world.h"

namespace fenk::test {
namespace {

std::string textOf(const PJson& m) {
    return m.value("textElem", PJson::object()).value("content", std::string());
}

std::vector<std::string> texts(const std::vector<PJson>& messages) {
    std::vector<std::string> out;
    for (const auto& m : messages) out.push_back(textOf(m));
    return out;
}

bool hasEvent(CorePeer& p, const std::string& listener, int code) {
    for (const auto& e : p.events(listener))
        if (e.code == code) return true;
    return false;
}

using RelayTest = RelayWorld;

TEST_F(RelayTest, TextsArriveInOrderAndTheListUnreadAndReceiptFollow) {
    auto a = alice();
    auto b = bob();
    std::vector<std::string> sentIDs;
    for (const char* t : {"one", "two", "three"}) {
        const PeerAnswer sent = a->wait(a->sendText(kBob, "", t));
        ASSERT_EQ(sent.errCode, 0) << sent.errMsg;
        sentIDs.push_back(sent.json()["clientMsgID"].get<std::string>());
        EXPECT_EQ(sent.json()["status"], 2);
    }
    ASSERT_TRUE(waitUntil([&] { return b->received().size() >= 3; }));
    const auto got = b->received();
    EXPECT_EQ(texts(got), (std::vector<std::string>{"one", "two", "three"}));
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i]["sendID"], kAlice);
        EXPECT_EQ(got[i]["clientMsgID"], sentIDs[i]);
        EXPECT_EQ(got[i]["seq"], static_cast<int64_t>(i + 1)) << "the server's order";
    }

    ASSERT_TRUE(b->waitIdle());
    const PJson list = b->conversations().json();
    // Bob's seeded group is listed from his joining on, after the chat with news.
    ASSERT_EQ(list.size(), 2u) << list.dump();
    EXPECT_EQ(list[0]["conversationID"], kAliceBob);
    EXPECT_EQ(list[1]["conversationType"], 3);
    EXPECT_EQ(list[0]["unreadCount"], 3);
    EXPECT_EQ(textOf(PJson::parse(list[0]["latestMsg"].get<std::string>())), "three");
    EXPECT_EQ(b->totalUnread().data, "3");
    EXPECT_TRUE(hasEvent(*b, "conversation", 29)) << "new conversation";
    EXPECT_EQ(b->events("conversation").back().data, "3") << "total unread came last";

    ASSERT_EQ(b->markRead(kAliceBob).errCode, 0);
    EXPECT_EQ(b->totalUnread().data, "0");
    ASSERT_TRUE(waitUntil([&] { return hasEvent(*a, "advancedMsg", 33); }));
    const auto receipts = a->events("advancedMsg");
    const auto receipt = std::find_if(receipts.begin(), receipts.end(),
                                      [](const PeerEvent& e) { return e.code == 33; });
    const PJson r = PJson::parse(receipt->data)[0];
    EXPECT_EQ(r["userID"], kBob);
    EXPECT_EQ(r["msgIDList"].get<std::vector<std::string>>(), sentIDs);

    // The sender's conversation list shows the tick of its latest message read.
    ASSERT_TRUE(a->waitIdle());
    const PJson mine = a->conversations().json();
    ASSERT_EQ(mine.size(), 2u) << "the chat and the seeded group" << mine.dump();
    EXPECT_TRUE(PJson::parse(mine[0]["latestMsg"].get<std::string>()).value("isRead", false));
}

TEST_F(RelayTest, AFreshDeviceLearnsWhatWasAlreadyReadOnBothSides) {
    auto a = alice();
    auto b = bob();
    ASSERT_EQ(a->wait(a->sendText(kBob, "", "read by bob")).errCode, 0);
    ASSERT_TRUE(waitUntil([&] { return b->received().size() == 1; }));
    ASSERT_EQ(b->markRead(kAliceBob).errCode, 0);
    ASSERT_TRUE(waitUntil([&] { return hasEvent(*a, "advancedMsg", 33); }));
    ASSERT_EQ(b->wait(b->sendText(kAlice, "", "read by alice")).errCode, 0);
    ASSERT_TRUE(waitUntil([&] { return a->received().size() == 1; }));
    ASSERT_EQ(a->markRead(kAliceBob).errCode, 0);
    // Sending counts as having read what came before, so the last two go
    // where the other has not written since: bob's into the group.
    ASSERT_EQ(a->wait(a->sendText(kBob, "", "not read yet")).errCode, 0);
    ASSERT_EQ(b->wait(b->sendText("", "g1", "new for alice")).errCode, 0);
    ASSERT_EQ(b->wait(b->sendText("", "g1", "also new")).errCode, 0);
    ASSERT_TRUE(a->waitIdle() && b->waitIdle());

    // Alice on a new device (its own empty store) pulls the whole chat.
    QTemporaryDir fresh;
    ASSERT_TRUE(fresh.isValid());
    CorePeer other(2, fresh.path());
    ASSERT_TRUE(other.init(origin));
    ASSERT_EQ(other.login(kAlice, signIn(origin, "alice", "alice-pw")).errCode, 0);
    ASSERT_TRUE(waitUntil([&] { return other.received().size() >= 5; }));
    ASSERT_TRUE(other.waitIdle());
    std::map<std::string, bool> read;
    for (const PJson& m : other.received()) read[textOf(m)] = m.value("isRead", false);
    const std::map<std::string, bool> expected = {
        {"read by bob", true},   {"read by alice", true}, {"not read yet", false},
        {"new for alice", false}, {"also new", false}};
    EXPECT_EQ(read, expected);
    EXPECT_EQ(other.totalUnread().data, "2") << "only what alice has not read anywhere";
    // The first catch-up ends as a sync does, so the app reloads its chat list after it.
    const auto events = other.events("conversation");
    ASSERT_FALSE(events.empty());
    // (the sign-in itself reports an empty sync first: the catch-up's end is the one marked reinstalled)
    const auto finished = std::find_if(events.begin(), events.end(), [](const PeerEvent& e) {
        return e.code == 26 && PJson::parse(e.data, nullptr, false).value("reinstalled", false);
    });
    EXPECT_NE(finished, events.end()) << "no sync end after the first catch-up";
    // The catch-up's page with two unread messages tells the total once, at its end.
    std::vector<std::string> totals;
    for (const PeerEvent& e : events)
        if (e.code == 31) totals.push_back(e.data);
    EXPECT_EQ(totals, std::vector<std::string>{"2"});
}

// The core holds nothing back while its link is down: it refuses the send at
// once ("no connection"), the app's outbox keeps the message and sends it again
// once the link is back, and it then arrives once.
TEST_F(RelayTest, MessageSentWhileTheLinkIsDownIsRefusedAtOnceAndGoesOnceItReturns) {
    auto a = alice();
    auto b = bob();
    server.relay.setRefusing(true);
    server.relay.dropAll();
    ASSERT_TRUE(waitUntil([&] { return server.relay.loggedIn() == 0; }));
    // The server drops first; alice's core notices a moment later. A send in
    // between fails on the dead socket (network error), not as "no link".
    const auto lost = [](CorePeer& p) {
        const auto conn = p.events("conn");
        return !conn.empty() && conn.back().code != 1;
    };
    ASSERT_TRUE(waitUntil([&] { return lost(*a); })) << "alice's core saw the link go";
    const PeerAnswer refused = a->wait(a->sendText(kBob, "", "sent while away"));
    EXPECT_EQ(refused.errCode, 10000) << "no link: refused at once, not held";
    EXPECT_TRUE(b->received().empty());

    server.relay.setRefusing(false);
    const auto linked = [](CorePeer& p) {
        const auto conn = p.events("conn");
        return !conn.empty() && conn.back().code == 1;
    };
    ASSERT_TRUE(waitUntil([&] { return linked(*a) && linked(*b); })) << "both links come back";
    EXPECT_TRUE(hasEvent(*b, "conn", 0)) << "the loss was reported as connecting";
    const PeerAnswer sent = a->wait(a->sendText(kBob, "", "sent while away"));
    ASSERT_EQ(sent.errCode, 0) << sent.errMsg;
    ASSERT_TRUE(waitUntil([&] { return b->received().size() == 1; }));
    EXPECT_EQ(textOf(b->received()[0]), "sent while away");
    ASSERT_TRUE(a->waitIdle() && b->waitIdle());
    EXPECT_EQ(b->received().size(), 1u) << "delivered once";
}

TEST_F(RelayTest, PresenceWatchesOutliveALostLink) {
    auto a = alice();
    auto b = bob();
    ASSERT_EQ(a->call("subscribe_users_status", R"(["u1002"])").errCode, 0);
    server.relay.dropAll();  // as a restarted server: the links come back without their watches
    ASSERT_TRUE(waitUntil([&] { return server.relay.loggedIn() == 2; }));
    ASSERT_TRUE(a->waitIdle() && b->waitIdle());
    const size_t before = a->events("user").size();
    ASSERT_EQ(b->logout().errCode, 0);
    ASSERT_TRUE(waitUntil([&] {
        const auto events = a->events("user");
        for (size_t i = before; i < events.size(); ++i)
            if (events[i].code == 44 && PJson::parse(events[i].data).value("status", -1) == 0) return true;
        return false;
    })) << "alice still hears that bob went offline";
}

TEST_F(RelayTest, UserAwayFetchesWhatCameMeanwhileBySeq) {
    auto a = alice();
    auto b = bob();
    ASSERT_EQ(a->wait(a->sendText(kBob, "", "before")).errCode, 0);
    ASSERT_TRUE(waitUntil([&] { return b->received().size() == 1; }));
    ASSERT_EQ(b->logout().errCode, 0);
    for (const char* t : {"away 1", "away 2"}) ASSERT_EQ(a->wait(a->sendText(kBob, "", t)).errCode, 0);

    const PeerAnswer back = b->login(kBob, signIn(origin, "bob", "bob-pw"));
    ASSERT_EQ(back.errCode, 0) << back.errMsg;
    ASSERT_TRUE(waitUntil([&] { return b->received().size() == 3; }));
    ASSERT_TRUE(b->waitIdle());
    EXPECT_EQ(texts(b->received()), (std::vector<std::string>{"before", "away 1", "away 2"}))
        << "only what was missed, once";
    EXPECT_EQ(b->totalUnread().data, "3");
}

TEST_F(RelayTest, ThousandMessagesNeitherLostNorDuplicatedAcrossALinkLoss) {
    auto a = alice();
    auto b = bob();
    constexpr int kCount = 1000;
    const auto textFor = [](int i) {
        char text[16];
        std::snprintf(text, sizeof text, "m%04d", i);
        return std::string(text);
    };
    std::vector<std::string> ops;
    for (int i = 0; i < kCount; ++i) ops.push_back(a->sendText(kBob, "", textFor(i)));
    ASSERT_TRUE(waitUntil([&] { return b->received().size() >= 300; }, 120'000));
    server.relay.dropAll();  // mid-stream: in-flight sends go again, the server keeps one
    // A send the core starts while the link is down is refused at once (the
    // app's outbox keeps it); whether the drop falls on one in flight or
    // between two depends on timing, so what was refused goes again, as the
    // outbox would send it, once the link is back.
    std::vector<std::string> refused;
    for (int i = 0; i < kCount; ++i) {
        const PeerAnswer sent = a->wait(ops[i], 120'000);
        ASSERT_TRUE(sent.done) << ops[i];
        if (sent.errCode != 0 && sent.errMsg == "no connection to the IM server") {
            refused.push_back(textFor(i));
            continue;
        }
        ASSERT_EQ(sent.errCode, 0) << ops[i] << " " << sent.errMsg;
    }
    for (const auto& text : refused)
        ASSERT_TRUE(waitUntil([&] { return a->wait(a->sendText(kBob, "", text), 120'000).errCode == 0; },
                              120'000))
            << text;
    ASSERT_TRUE(waitUntil([&] { return b->received().size() >= kCount; }, 120'000))
        << b->received().size();
    ASSERT_TRUE(a->waitIdle() && b->waitIdle());
    const auto got = b->received();
    ASSERT_EQ(got.size(), static_cast<size_t>(kCount));
    const std::set<std::string> resent(refused.begin(), refused.end());
    std::vector<std::string> inOrder, expected;
    std::set<std::string> all, ids;
    for (const auto& m : got) {
        all.insert(textOf(m));
        if (!resent.count(textOf(m))) inOrder.push_back(textOf(m));
        ids.insert(m["clientMsgID"].get<std::string>());
    }
    for (int i = 0; i < kCount; ++i)
        if (!resent.count(textFor(i))) expected.push_back(textFor(i));
    EXPECT_EQ(all.size(), static_cast<size_t>(kCount)) << "every text once";
    EXPECT_EQ(inOrder, expected) << "in order";
    EXPECT_EQ(ids.size(), static_cast<size_t>(kCount)) << "no duplicates";
    EXPECT_EQ(b->totalUnread().data, std::to_string(kCount));
}

}  // namespace
}  // namespace fenk::test
