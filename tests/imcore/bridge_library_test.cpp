// The callback bridge library against a recording post function: each test
// loads its own copy of the library, so every case starts from the state a
// freshly loaded library has.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QTemporaryDir>

#include <climits>
#include <mutex>
#include <thread>
#include <vector>

#include "desktop/openim/openim_native.h"
#include "engine/native_api.h"
#include "engine/receive_port.h"
#include "engine/value.h"

namespace fenk {
namespace {

struct Posted {
    FenkPort port;
    Value message;
};

// Guards g_posted, which is filled from several threads at once in the concurrency test.
std::mutex g_mutex;
std::vector<Posted> g_posted;

// Stands in for the engine's post function. A message that cannot be decoded is recorded as a text
// of its own, so it still counts and fails the comparison instead of disappearing.
bool recordingPost(FenkPort port, FenkValue* message) {
    Value v;
    if (!valueFromNative(message, v)) v = Value("<malformed>");
    // Taken only after the decoding, so threads wait for each other just for the append.
    std::lock_guard lock(g_mutex);
    g_posted.push_back({port, std::move(v)});
    return true;
}

// Takes and empties the record under one lock, so each check sees only what was posted since the
// last one.
std::vector<Posted> takePosted() {
    std::lock_guard lock(g_mutex);
    return std::exchange(g_posted, {});
}

// The pair of nulls ends the table. It lives as long as the program, unlike the FenkApiData passed
// to init, which is a local in each test.
const FenkApiEntry kTable[] = {
    {FENK_API_POST_VALUE, reinterpret_cast<void (*)(void)>(&recordingPost)},
    {nullptr, nullptr},
};
FenkApiData apiData(int32_t major) {
    return FenkApiData{major, 0, kTable};
}

using BaseCb = void (*)(const char*, int, const char*, const char*);
using SendCb = void (*)(const char*, int, const char*, const char*, int);
using EventCb = void (*)(int, const char*);

class BridgeLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        // The record is global and outlives the fixture, so messages left by an earlier test are
        // thrown away first.
        takePosted();
        ASSERT_TRUE(dir_.isValid());
        // Numbers the copies across all tests of the process. With a repeated file name the loader
        // could hand back a library it already knows, along with its old ports.
        static int copies = 0;
        const QString original = OpenIMNative::defaultBridgePath();
        // Keeps the suffix of the original, as it differs from platform to platform.
        const QString copy = dir_.filePath(
            QString("libfenk_bridge_copy%1.%2").arg(++copies).arg(QFileInfo(original).suffix()));
        ASSERT_TRUE(QFile::copy(original, copy));
        lib_.setFileName(copy);
        ASSERT_TRUE(lib_.load()) << lib_.errorString().toStdString();
        // Addresses belong to this one copy, so every function is looked up again in each test.
        init = sym<intptr_t (*)(void*)>("fenk_init_runtime_api");
        setPorts = sym<void (*)(int64_t, int64_t)>("fenk_set_ports");
        setEventPort = sym<void (*)(int32_t, int64_t)>("fenk_set_event_port");
        base = sym<BaseCb>("fenk_base_cb");
        send = sym<SendCb>("fenk_send_cb");
        for (int i = 0; i < 8; ++i)
            events.push_back(sym<EventCb>(("fenk_event_cb_" + std::to_string(i)).c_str()));
    }
    // After this the function pointers of the fixture are dead. Unloading also comes before the
    // folder is removed, since some systems do not delete a library file that is in use.
    void TearDown() override { lib_.unload(); }

    template <typename F>
    F sym(const char* name) {
        // An ASSERT cannot be used in a function that returns a value, so a missing symbol is
        // reported and null is returned.
        auto f = reinterpret_cast<F>(lib_.resolve(name));
        EXPECT_NE(f, nullptr) << name;
        return f;
    }
    // Initialised, base 11, send 12, event slot i on 100 + i.
    void wireAll() {
        FenkApiData data = apiData(FENK_API_MAJOR);
        ASSERT_EQ(init(&data), 0);
        // The ports come after init, because init clears the event ports; the other way round the
        // eight slots would stay silent.
        setPorts(11, 12);
        for (int i = 0; i < 8; ++i) setEventPort(i, 100 + i);
    }
    // Fires every callback once; returns the ports that got a message.
    std::vector<FenkPort> fireAll() {
        // The order here, base, send and then events 0 to 7, is the order of the ports in the
        // expected lists.
        base("op", 0, "", "");
        send("op", 0, "", "", 1);
        for (auto e : events) e(1, "");
        std::vector<FenkPort> ports;
        for (auto& p : takePosted()) ports.push_back(p.port);
        return ports;
    }

    // Declared before lib_ and so destroyed after it.
    QTemporaryDir dir_;
    QLibrary lib_;
    intptr_t (*init)(void*) = nullptr;
    void (*setPorts)(int64_t, int64_t) = nullptr;
    void (*setEventPort)(int32_t, int64_t) = nullptr;
    BaseCb base = nullptr;
    SendCb send = nullptr;
    std::vector<EventCb> events;
};

Value list(std::initializer_list<Value> items) {
    return Value::list(items);
}

TEST_F(BridgeLibrary, PostsNothingBeforeInitialisationOrPorts) {
    EXPECT_TRUE(fireAll().empty()) << "before initialisation";
    FenkApiData data = apiData(FENK_API_MAJOR);
    ASSERT_EQ(init(&data), 0);
    // A post function alone is not enough: a callback whose port was not set posts nothing.
    EXPECT_TRUE(fireAll().empty()) << "initialised, no ports";
    setPorts(11, 12);
    EXPECT_EQ(fireAll(), (std::vector<FenkPort>{11, 12})) << "event ports still unset";
}

TEST_F(BridgeLibrary, EachCallbackPostsItsArrayToItsPort) {
    wireAll();
    struct Case {
        const char* name;
        std::function<void()> fire;
        FenkPort port;
        Value message;
    };
    // Base posts four items, send adds its progress as a fifth, and an event posts its code and
    // data. Null texts arrive as "", and negative codes keep their sign down to INT_MIN.
    const std::vector<Case> cases = {
        {"base", [&] { base("d1-1", 5, "bad", "{}"); }, 11,
         list({"d1-1", int64_t(5), "bad", "{}"})},
        {"base, nulls", [&] { base(nullptr, 0, nullptr, nullptr); }, 11,
         list({"", int64_t(0), "", ""})},
        {"base, negative", [&] { base("x", -1001, "m", ""); }, 11,
         list({"x", int64_t(-1001), "m", ""})},
        {"base, INT_MIN", [&] { base("x", INT_MIN, "", ""); }, 11,
         list({"x", int64_t(INT_MIN), "", ""})},
        {"send", [&] { send("s", 0, "", "", 40); }, 12,
         list({"s", int64_t(0), "", "", int64_t(40)})},
        {"send, negatives and nulls", [&] { send(nullptr, -2, nullptr, nullptr, -3); }, 12,
         list({"", int64_t(-2), "", "", int64_t(-3)})},
        {"event 0", [&] { events[0](32, "{\"a\":1}"); }, 100, list({int64_t(32), "{\"a\":1}"})},
        {"event 7, null data", [&] { events[7](-4, nullptr); }, 107, list({int64_t(-4), ""})},
        {"event 3", [&] { events[3](31, "7"); }, 103, list({int64_t(31), "7"})},
    };
    for (const auto& c : cases) {
        c.fire();
        const auto posted = takePosted();
        // Checked first, since the lines below read the first message.
        ASSERT_EQ(posted.size(), 1u) << c.name;
        EXPECT_EQ(posted[0].port, c.port) << c.name;
        EXPECT_EQ(posted[0].message, c.message)
            << c.name << ": " << posted[0].message.debugString();
    }
}

TEST_F(BridgeLibrary, EventSlotsOutsideZeroToSevenAreIgnored) {
    wireAll();
    // The slots just outside the range are tried along with far ones. Port 999 must not turn up,
    // nor replace a valid slot's port, as it would if 8 were taken for 0.
    for (int32_t slot : {8, -1, INT_MIN, 1000}) setEventPort(slot, 999);
    const auto ports = fireAll();
    EXPECT_EQ(ports, (std::vector<FenkPort>{11, 12, 100, 101, 102, 103, 104, 105, 106, 107}));
}

TEST_F(BridgeLibrary, PortZeroSwitchesPostingOff) {
    wireAll();
    // Zero means the same as never set, so ports 102 and 11 drop out of the list while the others
    // keep posting.
    setEventPort(2, 0);
    setPorts(0, 12);
    EXPECT_EQ(fireAll(), (std::vector<FenkPort>{12, 100, 101, 103, 104, 105, 106, 107}));
}

TEST_F(BridgeLibrary, SecondInitialisationClearsOnlyTheEventPorts) {
    wireAll();
    FenkApiData data = apiData(FENK_API_MAJOR);
    ASSERT_EQ(init(&data), 0);
    EXPECT_EQ(fireAll(), (std::vector<FenkPort>{11, 12}));
    // After a second initialisation each event port has to be set again; slot 5 alone then works,
    // next to the base and send ports that were kept.
    setEventPort(5, 55);
    EXPECT_EQ(fireAll(), (std::vector<FenkPort>{11, 12, 55}));
}

TEST_F(BridgeLibrary, WrongMajorVersionIsRefused) {
    // One version below and one above, so neither an older nor a newer engine is accepted.
    for (int32_t major : {1, 3}) {
        FenkApiData bad = apiData(major);
        EXPECT_EQ(init(&bad), -1) << "major " << major;
    }
    EXPECT_EQ(init(nullptr), -1) << "no data";
    setPorts(11, 12);
    for (int i = 0; i < 8; ++i) setEventPort(i, 100 + i);
    // All ports are set here, so the silence can only come from the missing post function.
    EXPECT_TRUE(fireAll().empty()) << "never initialised: no post function";
}

TEST_F(BridgeLibrary, FailedLaterInitialisationKeepsThePostFunction) {
    wireAll();
    FenkApiData bad = apiData(3);
    // The refusal is not free of effects: the event ports are cleared even though init returns -1,
    // while base and send go on through the earlier post function.
    EXPECT_EQ(init(&bad), -1);
    EXPECT_EQ(fireAll(), (std::vector<FenkPort>{11, 12}))
        << "event ports cleared, post function kept";
}

TEST_F(BridgeLibrary, ConcurrentCallbacksPostEveryMessageIntact) {
    wireAll();
    // Six threads with 2000 calls each make 12000 messages.
    constexpr int kThreads = 6, kEach = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value, because the loop changes it while the threads are running.
        threads.emplace_back([&, t] {
            // The tag is "t" and one digit, which the check below relies on, so there can be at
            // most ten threads.
            const std::string op = "t" + std::to_string(t);
            for (int i = 0; i < kEach; ++i) {
                // Each thread takes the three callback kinds in turn. With six threads, t % 8
                // gives each of them an event slot of its own.
                if (i % 3 == 0)
                    base(op.c_str(), i, "m", "d");
                else if (i % 3 == 1)
                    send(op.c_str(), 0, "", "", i);
                else
                    events[t % 8](i, op.c_str());
            }
        });
    }
    // All threads must be done before the record is taken, or late messages would be missing from
    // the count.
    for (auto& t : threads) t.join();
    const auto posted = takePosted();
    ASSERT_EQ(posted.size(), size_t(kThreads * kEach));
    std::vector<int> perThread(kThreads, 0);
    for (const auto& p : posted) {
        const auto& items = p.message.asList();
        ASSERT_FALSE(items.empty()) << p.message.debugString();
        // Event messages hold the text second, after the code, while base and send have it first.
        // Ports from 100 up are the event ports.
        const std::string& tag = p.port >= 100 ? items[1].toString() : items[0].toString();
        ASSERT_EQ(tag.size(), 2u) << p.message.debugString();
        ++perThread[tag[1] - '0'];
    }
    // The total alone would not show a text that ended up in another thread's message; the count
    // per tag does.
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(perThread[t], kEach) << "thread " << t;
}

}  // namespace
}  // namespace fenk
