// Receive ports: posts from native threads through the published C table
// arrive once each, in order per sender, on the UI thread.
#include "engine/receive_port.h"
#include "engine/fake_clock.h"
#include "engine/native_api_dl.h"
#include "engine/native_api_table.h"
#include "support/await.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <map>
#include <thread>

using fenk::ReceivePort;
using fenk::Value;

namespace {

// Starts from a zeroed table, so a slot that initialisation did not fill is seen as null. The
// checks are EXPECT and not ASSERT because gtest's ASSERT macros can't be used in a function that
// returns a value.
FenkApiSlots loadSlots() {
    FenkApiSlots fns{};
    EXPECT_EQ(fenk_api_dl_initialize(fenk::nativeApiData(), &fns), 0);
    EXPECT_NE(fns.post_value, nullptr);
    return fns;
}

// Builds the message [sender, seq, "text"] the way the bridge does: on the stack.
bool postTriple(FenkPostValueFn post, FenkPort port, int64_t sender, int64_t seq) {
    // The list, its items and the pointer array all die when this function returns, so post() has
    // to copy the whole tree before it returns; a kept pointer would dangle.
    FenkValue a{}, b{}, c{}, list{};
    a.type = FenkValue_Int64;
    a.value.as_int64 = sender;
    b.type = FenkValue_Int64;
    b.value.as_int64 = seq;
    c.type = FenkValue_String;
    c.value.as_string = "{\"json\":true}";
    FenkValue* items[] = {&a, &b, &c};
    list.type = FenkValue_Array;
    list.value.as_array.length = 3;
    list.value.as_array.values = items;
    return post(port, &list);
}

}  // namespace

// Six senders post 1500 messages to each of three ports, 27000 in all, while the UI thread
// delivers them.
TEST(ReceivePort, PostsFromManyThreadsArriveOnceEachInOrder) {
    constexpr int kThreads = 6;
    constexpr int kPorts = 3;
    constexpr int kPerThreadPerPort = 1500;
    FenkApiSlots fns = loadSlots();

    std::vector<std::unique_ptr<ReceivePort>> ports;
    // Per port and sender: the next sequence number expected.
    std::vector<std::map<int64_t, int64_t>> expected(kPorts);
    // These counters are plain variables because the handlers are meant to run on the UI thread
    // alone; offUiThread records any that don't. The refused counter is atomic because the posting
    // threads write it.
    int received = 0;
    int outOfOrder = 0;
    bool offUiThread = false;
    for (int p = 0; p < kPorts; ++p) {
        // The port index is captured by value since the loop variable changes, and the rest by
        // reference since the handlers share one set of counters.
        ports.push_back(std::make_unique<ReceivePort>([&, p](const Value& m) {
            offUiThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
            int64_t sender = m.asList()[0].toInt64(), seq = m.asList()[1].toInt64();
            // A sender not seen before reads as 0 from the map, which matches its first sequence
            // number. After a mismatch the expectation restarts from the number received, so a gap
            // counts once: expecting 4 and getting 6 adds one, and 7 is then in order.
            if (expected[p][sender] != seq) ++outOfOrder;
            expected[p][sender] = seq + 1;
            ++received;
        }));
        EXPECT_NE(ports.back()->id(), 0);
    }

    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThreadPerPort; ++i)
                for (auto& port : ports)
                    if (!postTriple(fns.post_value, port->id(), t, i)) ++refused;
        });
    }
    // Deliveries interleave with the posting.
    ASSERT_TRUE(
        fenk::test::waitUntil([&] { return received == kThreads * kPorts * kPerThreadPerPort; }));
    // The threads are joined only after the wait, because joining first would block the UI thread
    // and no delivery could overlap the posting.
    for (auto& th : threads) th.join();
    // The wait ends as soon as the expected count is reached, so one more pass over the loop gives
    // a surplus message the chance to arrive and be counted.
    fenk::test::processEvents();

    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(received, kThreads * kPorts * kPerThreadPerPort)
        << "no duplicates after the last one";
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_FALSE(offUiThread);
    // Sequence numbers run from 0 to 1499, so a sender whose messages all arrived leaves 1500 as
    // the next number expected.
    for (int p = 0; p < kPorts; ++p)
        for (int t = 0; t < kThreads; ++t)
            EXPECT_EQ(expected[p][t], kPerThreadPerPort) << "port " << p;
}

TEST(ReceivePort, ClosedAndUnknownPortsRefusePosts) {
    int delivered = 0;
    auto port = std::make_unique<ReceivePort>([&](const Value&) { ++delivered; });
    const FenkPort id = port->id();
    // An accepted post means only that the message was queued. No events are processed before
    // close(), so both messages are still waiting at that point.
    EXPECT_TRUE(fenk::postToPort(id, Value(1)));
    EXPECT_TRUE(fenk::postToPort(id, Value(2)));
    port->close();  // before the queued messages were delivered: they are dropped
    EXPECT_FALSE(port->isOpen());
    EXPECT_FALSE(fenk::postToPort(id, Value(3)));
    fenk::test::processEvents();
    EXPECT_EQ(delivered, 0);

    // The id has to stay refused once the port object is gone, not just closed, since a native
    // thread may still hold the number.
    port.reset();
    EXPECT_FALSE(fenk::postToPort(id, Value(4)));
    EXPECT_FALSE(fenk::postToPort(0, Value(4)));
    EXPECT_FALSE(fenk::postToPort(-77, Value(4)));

    // Two new ports are made after the first was destroyed. Were its id handed out again, a late
    // post meant for the old port would reach a new one.
    ReceivePort a, b;
    EXPECT_NE(a.id(), b.id());
    EXPECT_NE(a.id(), id) << "ids are not reused";
}

TEST(ReceivePort, HandlerClosingThePortStopsDelivery) {
    std::vector<int64_t> seen;
    ReceivePort port;
    // The port is closed from inside its own handler while messages 3, 4 and 5 are queued. The
    // drain must therefore check the port again after each message and not run through a batch it
    // took earlier.
    port.setHandler([&](const Value& m) {
        seen.push_back(m.toInt64());
        if (m.toInt64() == 2) port.close();
    });
    for (int i = 1; i <= 5; ++i) fenk::postToPort(port.id(), Value(i));
    fenk::test::processEvents();
    EXPECT_EQ(seen, (std::vector<int64_t>{1, 2}));
}

TEST(ReceivePort, AQueueOfSlowMessagesIsDeliveredOverTurnsInOrder) {
    fenk::ScopedFakeClock fake;
    std::vector<int64_t> seen;
    ReceivePort port;
    port.setHandler([&](const Value& m) {
        seen.push_back(m.toInt64());
        fake.clock.advance(3);  // each message takes 3 ms of the thread
        // Posted while the queue drains: after those before it, in no second drain.
        if (m.toInt64() == 1) fenk::postToPort(port.id(), Value(100));
    });
    for (int i = 1; i <= 9; ++i) fenk::postToPort(port.id(), Value(i));
    // This delivers only what is posted to this port, which gives a single turn. With 3 ms a
    // message, the drain goes on after 6 ms and stops after 9 ms, so three messages are seen.
    QCoreApplication::sendPostedEvents(&port);
    EXPECT_EQ(seen, (std::vector<int64_t>{1, 2, 3})) << "a turn ends once the slice is used up";
    // The rest needs further turns that the port has to schedule itself, as nothing posts to it
    // here. Message 100 was queued while 1 was handled, behind 9, and comes last.
    fenk::test::processEvents();
    EXPECT_EQ(seen, (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 100}));
}

TEST(ReceivePort, SignalDeliversToo) {
    ReceivePort port;
    std::vector<Value> seen;
    // No handler is set on this port, so the signal alone has to be enough for delivery.
    QObject::connect(&port, &ReceivePort::received, [&](const Value& m) { seen.push_back(m); });
    fenk::postToPort(port.id(), Value("a"));
    ASSERT_TRUE(fenk::test::waitUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen[0], Value("a"));
}

TEST(ReceivePort, NativeValuesAreCopiedOrRefused) {
    FenkValue vNull{}, vBool{}, vI32{}, vI64{}, vDbl{}, vStr{}, vBytes{}, list{};
    vNull.type = FenkValue_Null;
    vBool.type = FenkValue_Bool;
    vBool.value.as_bool = true;
    vI32.type = FenkValue_Int32;
    vI32.value.as_int32 = -5;
    vI64.type = FenkValue_Int64;
    // This number does not fit in 32 bits, so a conversion that narrowed it would fail the
    // comparison.
    vI64.value.as_int64 = int64_t(1) << 50;
    vDbl.type = FenkValue_Double;
    vDbl.value.as_double = 0.25;
    std::string text = "héllo";
    vStr.type = FenkValue_String;
    vStr.value.as_string = text.c_str();
    // The first byte is zero, so the copy has to go by the given length and can't stop at a
    // terminator.
    const uint8_t raw[] = {0, 9, 255};
    vBytes.type = FenkValue_Bytes;
    vBytes.value.as_bytes = {3, raw};
    FenkValue* all[] = {&vNull, &vBool, &vI32, &vI64, &vDbl, &vStr, &vBytes};
    list.type = FenkValue_Array;
    list.value.as_array = {7, all};

    Value out;
    ASSERT_TRUE(fenk::valueFromNative(&list, out));
    text[0] = 'X';  // the copy does not follow the source
    EXPECT_EQ(out, Value::list({Value(), true, -5, int64_t(1) << 50, 0.25, "héllo",
                                Value(Value::Bytes{0, 9, 255})}));

    FenkValue nullString{}, badTag{}, negative{}, nullItems{}, nullItem{}, loop{};
    nullString.type = FenkValue_String;
    badTag.type = 99;
    negative.type = FenkValue_Array;
    // The item pointer is valid here, which leaves the negative length as the only ground for
    // refusal.
    negative.value.as_array = {-1, all};
    nullItems.type = FenkValue_Array;
    nullItems.value.as_array = {2, nullptr};
    // One good item is followed by a null one: the array is refused as a whole and not shortened
    // to the good part.
    FenkValue* holes[] = {&vI32, nullptr};
    nullItem.type = FenkValue_Array;
    nullItem.value.as_array = {2, holes};
    FenkValue* self[] = {&loop};
    loop.type = FenkValue_Array;
    loop.value.as_array = {1, self};  // a cycle, cut by the depth limit
    struct Case {
        const char* name;
        FenkValue* value;
    };
    const std::vector<Case> refused = {
        {"null message", nullptr},      {"null string", &nullString},    {"unknown tag", &badTag},
        {"negative length", &negative}, {"null item array", &nullItems}, {"null item", &nullItem},
        {"cyclic array", &loop},
    };
    // The port is open, so a refused post below is due to the value and not to the port.
    ReceivePort port;
    int delivered = 0;
    port.setHandler([&](const Value&) { ++delivered; });
    for (const auto& c : refused) {
        // The output starts with a known value to show that a failed conversion leaves it alone,
        // even when part of the input could be read, as with the array holding a null item.
        Value untouched = Value("keep");
        EXPECT_FALSE(fenk::valueFromNative(c.value, untouched)) << c.name;
        EXPECT_EQ(untouched, Value("keep")) << c.name;
        EXPECT_FALSE(Fenk_PostValue(port.id(), c.value)) << c.name;
    }
    fenk::test::processEvents();
    EXPECT_EQ(delivered, 0);
}

TEST(NativeApiTable, PublishesVersionAndPostFunction) {
    auto* api = static_cast<const FenkApiData*>(fenk::nativeApiData());
    EXPECT_EQ(api->major, FENK_API_MAJOR);
    // The published table is const, so the version is changed in a copy.
    FenkApiData wrongMajor = *api;
    wrongMajor.major = FENK_API_MAJOR + 1;
    FenkApiSlots fns{};
    // On a version mismatch the call returns -1 and leaves the slot null. The same slots are then
    // filled by a call with the right table, so a failed attempt does not prevent a later one.
    EXPECT_EQ(fenk_api_dl_initialize(&wrongMajor, &fns), -1);
    EXPECT_EQ(fns.post_value, nullptr);
    EXPECT_EQ(fenk_api_dl_initialize(fenk::nativeApiData(), &fns), 0);
    EXPECT_EQ(fns.post_value, &Fenk_PostValue);
}
