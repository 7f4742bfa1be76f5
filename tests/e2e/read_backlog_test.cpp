// A chat read over a long unread stretch: the reader's core marks it all read
// at once, the sender hears of it in one small push (the seq read up to and
// only the newest ids), and the sender's core ticks every message up to it.
#include "relay_world.h"
#include "ws_client.h"

#include <QPointer>
#include <QWebSocket>
#include <QWebSocketServer>

namespace fenk::test {
namespace {

using ReadBacklogTest = RelayWorld;

// The conversation's whole history in the core, oldest first.
PJson historyOf(CorePeer& p, const std::string& conversationID) {
    // The count is far above the 1000 messages the largest test here stores, so a single page
    // holds everything.
    const PJson page = {{"conversationID", conversationID}, {"count", 100'000}};
    // An answer without messageList counts as an empty history, which lets callers poll this until
    // the messages are in.
    return p.call("get_advanced_history_message_list", page.dump().c_str()).json().value("messageList", PJson::array());
}

// A message without an isRead field counts as unread.
size_t readCount(const PJson& messages) {
    size_t n = 0;
    for (const PJson& m : messages) n += m.value("isRead", false) ? 1 : 0;
    return n;
}

// The read is checked in three places: the raw push on alice's bare link, the receipt event her
// core raises, and the ticks in her core's store. The backlog is written before either core
// exists, so both get it by pulling.
TEST_F(ReadBacklogTest, ALongBacklogReadIsOneSmallPushAndEveryMessageTicks) {
    // Far past the ids one push names.
    constexpr int kUnread = 1000;
    std::vector<std::string> sentIDs;
    WsClient watcher(origin);  // alice's bare link, to see the push as sent
    ASSERT_EQ(watcher.login(kAlice, signIn(origin, "alice", "alice-pw"))["errCode"], 0);
    {
        WsClient writer(origin);
        ASSERT_EQ(writer.login(kAlice, signIn(origin, "alice", "alice-pw"))["errCode"], 0);
        // Each exchange gets its answer before the next send, so the messages are committed in the
        // order of sentIDs. Counting from 1 makes backlog-1000 the message with seq 1000, which
        // the hasReadSeq checks rely on.
        for (int i = 1; i <= kUnread; ++i) {
            sentIDs.push_back("backlog-" + std::to_string(i));
            const PJson sent = writer.exchange(PJson{
                {"type", "send"},
                {"id", 10 + i},
                {"message",
                 {{"clientMsgID", sentIDs.back()}, {"sendID", kAlice}, {"recvID", kBob}, {"sessionType", 1},
                  {"contentType", 101}, {"textElem", {{"content", "unread " + std::to_string(i)}}}}}});
            ASSERT_EQ(sent.value("errCode", -1), 0) << i << " " << sent.dump();
        }
    }
    // Both cores sign in afterwards and pull the backlog.
    auto a = alice();
    auto b = bob();
    ASSERT_TRUE(waitUntil([&] { return historyOf(*b, kAliceBob).size() == size_t(kUnread); }, 60'000));
    ASSERT_TRUE(waitUntil([&] { return historyOf(*a, kAliceBob).size() == size_t(kUnread); }, 60'000));
    ASSERT_TRUE(a->waitIdle() && b->waitIdle());
    EXPECT_EQ(b->totalUnread().data, std::to_string(kUnread));
    // Nothing is ticked at alice's side yet, so the full count at the end can only come from bob's
    // read.
    EXPECT_EQ(readCount(historyOf(*a, kAliceBob)), 0u);

    ASSERT_EQ(b->markRead(kAliceBob).errCode, 0);
    EXPECT_EQ(b->totalUnread().data, "0");
    EXPECT_EQ(readCount(historyOf(*b, kAliceBob)), size_t(kUnread)) << "the reader's own store";

    PJson push;
    // The work is in the condition: frames of other types are skipped until the read push comes. A
    // result that is no object also ends the loop, and the assert below tells the two endings
    // apart.
    while ((push = watcher.next()).is_object() && push.value("type", std::string()) != "read") {
    }
    ASSERT_TRUE(push.is_object()) << "no read push";
    EXPECT_EQ(push["hasReadSeq"], kUnread);
    const auto named = push["msgIDList"].get<std::vector<std::string>>();
    // The last 200 of the 1000 ids are backlog-801 to backlog-1000.
    EXPECT_EQ(named, std::vector<std::string>(sentIDs.end() - 200, sentIDs.end())) << "the newest, in order";
    // 200 ids of 11 or 12 characters, with quotes and commas, take about 2.8 KB, well under the
    // limit of 16,384 bytes.
    EXPECT_LT(push.dump().size(), 16u * 1024) << "the push stays small whatever the backlog";

    // Gives a null value until an event with code 33 exists, and parsing does not throw on bad
    // data, so the wait below can simply poll for an array.
    const auto receiptOf = [&]() -> PJson {
        for (const PeerEvent& e : a->events("advancedMsg"))
            if (e.code == 33) return PJson::parse(e.data, nullptr, false);
        return PJson();
    };
    ASSERT_TRUE(waitUntil([&] { return receiptOf().is_array(); }));
    const PJson receipt = receiptOf()[0];
    EXPECT_EQ(receipt["userID"], kBob);
    EXPECT_EQ(receipt["conversationID"], kAliceBob);
    EXPECT_EQ(receipt["hasReadSeq"], kUnread) << "the app ticks the rest by it";
    EXPECT_EQ(receipt["msgIDList"].size(), 200u);
    EXPECT_EQ(receipt["msgIDList"].back(), sentIDs.back());

    ASSERT_TRUE(a->waitIdle());
    // The receipt names only 200 ids, so the other 800 ticks must come from hasReadSeq.
    EXPECT_EQ(readCount(historyOf(*a, kAliceBob)), size_t(kUnread)) << "every message of the sender's ticks";
    const PJson mine = a->conversations().json();
    ASSERT_FALSE(mine.empty());
    // latestMsg is JSON held in a string, so it needs a parse of its own. The list keeps this copy
    // apart from the history checked above.
    EXPECT_TRUE(PJson::parse(mine[0]["latestMsg"].get<std::string>()).value("isRead", false)) << "the list's tick";
}

// A server from before read pushes carried a seq: it answers every request,
// hands out three of alice's sent messages on the first pull, and can push a
// receipt that names ids only.
class IdsOnlyServer {
public:
    // No port is given to listen, so the system picks a free one and origin() reads it back. The
    // newest connection becomes the link that push() writes to.
    IdsOnlyServer() : server_(QStringLiteral("ids-only"), QWebSocketServer::NonSecureMode) {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QWebSocketServer::newConnection, [this] {
            while (QWebSocket* s = server_.nextPendingConnection()) {
                s->setParent(&server_);
                link_ = s;
                QObject::connect(s, &QWebSocket::textMessageReceived, s,
                                 [this, s](const QString& t) { onFrame(s, t); });
            }
        });
    }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    // Without a live link the frame is dropped silently, so a test must have its client connected
    // before it pushes.
    void push(const PJson& frame) {
        if (link_) link_->sendTextMessage(QString::fromStdString(frame.dump()));
    }

private:
    // Every request is answered with errCode 0 and its own id, which lets the client match the
    // reply. Only a pull carries data, and "more" is false so that the client does not ask for
    // another page.
    void onFrame(QWebSocket* s, const QString& text) {
        const PJson f = PJson::parse(text.toStdString(), nullptr, false);
        PJson data = PJson::object();
        if (f.value("type", std::string()) == "pull") {
            data = {{"messages", PJson::array()}, {"more", false}};
            for (int i = 1; i <= 3 && !pulled_; ++i)
                data["messages"].push_back({{"clientMsgID", "old-" + std::to_string(i)},
                                            {"serverMsgID", "s" + std::to_string(i)},
                                            {"sendID", "u1001"}, {"recvID", "u1002"}, {"groupID", ""},
                                            {"sessionType", 1}, {"contentType", 101},
                                            {"textElem", {{"content", "old " + std::to_string(i)}}},
                                            {"seq", i}, {"sendTime", 1000 + i}, {"createTime", 1000 + i},
                                            {"status", 2}, {"isRead", false}});
            // Set after the loop, because the loop tests it too: set earlier, even the first pull
            // would come back empty. Later pulls get no messages, also on a new link.
            pulled_ = true;
        }
        s->sendTextMessage(QString::fromStdString(
            PJson{{"type", "reply"}, {"id", f.value("id", 0)}, {"errCode", 0}, {"errMsg", ""}, {"data", data}}
                .dump()));
    }

    QWebSocketServer server_;
    // Becomes null by itself when the socket is destroyed, which is what the check in push()
    // relies on.
    QPointer<QWebSocket> link_;
    bool pulled_ = false;
};

TEST(ReadBacklog, APushNamingIdsOnlyStillTicksExactlyThose) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    IdsOnlyServer server;
    CorePeer alice(1, dir.path());
    ASSERT_TRUE(alice.init(server.origin()));
    ASSERT_EQ(alice.login("u1001", "token").errCode, 0);
    // The messages served carry no conversationID, so the core has to derive this one from sendID
    // and recvID before the history wait can succeed.
    const std::string conversation = "si_u1001_u1002";
    ASSERT_TRUE(waitUntil([&] { return historyOf(alice, conversation).size() == 3; }));
    // Names two of the three messages and leaves out hasReadSeq, so the core has nothing but the
    // ids to go by.
    server.push({{"type", "read"}, {"conversationID", conversation}, {"userID", "u1002"},
                 {"msgIDList", {"old-1", "old-2"}}, {"readTime", 1}, {"sessionType", 1}});
    const auto receipt = [&]() -> PJson {
        for (const PeerEvent& e : alice.events("advancedMsg"))
            if (e.code == 33) return PJson::parse(e.data, nullptr, false)[0];
        return PJson();
    };
    ASSERT_TRUE(waitUntil([&] { return receipt().is_object(); }));
    EXPECT_EQ(receipt()["msgIDList"].get<std::vector<std::string>>(), (std::vector<std::string>{"old-1", "old-2"}));
    // The core must not make up a seq that the push did not carry.
    EXPECT_FALSE(receipt().contains("hasReadSeq"));
    ASSERT_TRUE(alice.waitIdle());
    std::vector<bool> read;
    for (const PJson& m : historyOf(alice, conversation)) read.push_back(m.value("isRead", false));
    // History comes oldest first, so the false is old-3, the one message the push did not name.
    EXPECT_EQ(read, (std::vector<bool>{true, true, false}));
}

}  // namespace
}  // namespace fenk::test
