#pragma once
// The stand-in core driven the way the app drives it: through OpenIMNative,
// its bindings and listener slots, with a data folder per test.
#include <QTemporaryDir>

#include <functional>
#include <string>
#include <vector>

#include "native_fixture.h"

namespace fenk::test {

using Json = nlohmann::ordered_json;

class CoreTest : public NativeTest {
protected:
    struct Event {
        std::string listener;
        int64_t code;
        QString data;
    };

    void SetUp() override {
        NativeTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        auto slot = [this](const char* name) {
            // Only the pointer to the name is captured, which holds because every slot is named by
            // a string literal.
            return native->listener([this, name](int64_t code, const QString& data) {
                events.push_back({name, code, data});
            });
        };
        Arena arena;
        const std::string config =
            Json{{"platformID", 3}, {"dataDir", dir.path().toStdString() + "/"}}.dump();
        ASSERT_EQ(native->bindings().init_sdk(slot("conn"), "init", arena.str(config)), 1);
        native->bindings().set_conversation_listener(slot("conversation"));
        native->bindings().set_advanced_msg_listener(slot("advancedMsg"));
        native->bindings().set_friend_listener(slot("friend"));
        native->bindings().set_group_listener(slot("group"));
        native->bindings().set_user_listener(slot("user"));
    }

    using Invoke =
        std::function<void(OpenIMBindings& b, BaseCallback cb, const char* op, Arena& a)>;
    Result run(const Invoke& invoke) {
        return settle(native->call([this, invoke](BaseCallback cb, const char* op, Arena& a) {
            invoke(native->bindings(), cb, op, a);
        }));
    }
    // Runs a call that must succeed; returns its data parsed (null when empty).
    Json ok(const Invoke& invoke) {
        // A failure is recorded without stopping the test, which goes on with a null Json; the
        // fatal assertions cannot be used in a function that returns a value.
        const Result r = run(invoke);
        EXPECT_TRUE(r.value) << "core error " << r.coreError.value_or(0) << " " << r.otherError;
        return r.value && !r.value->isEmpty() ? Json::parse(r.value->toStdString()) : Json();
    }
    void login(const std::string& user) {
        ok([&](OpenIMBindings& b, BaseCallback cb, const char* op, Arena& a) {
            b.im_login(cb, op, a.str(user), a.str(std::string("token")));
        });
        drain();
    }
    Json sendText(const std::string& text, const std::string& userID, const std::string& groupID,
                  Result* result = nullptr) {
        // The core first builds the message JSON synchronously, and that same text is then handed
        // to send_message. A refused send does not fail the test by itself: the caller gets a null
        // Json and can read the error code through result.
        const QString created = native->sync([&](const char* op, Arena& a) {
            return native->bindings().create_text_message(op, a.str(text));
        });
        const Result r = settle(native->callSend(
            [&](SendCallback cb, const char* op, Arena& a) {
                native->bindings().send_message(cb, op, a.str(created), a.str(userID),
                                                a.str(groupID), "", 0);
            },
            {}));
        if (result) *result = r;
        return r.value ? Json::parse(r.value->toStdString()) : Json();
    }
    Json receiveText(const std::string& from, const std::string& text) {
        return stub.receive(
            {{"sendID", from}, {"contentType", 101}, {"textElem", {{"content", text}}}});
    }
    // Lets every answer and event the core queued reach the UI thread.
    void drain() {
        // The wait comes first so that the core has posted everything before the UI thread handles
        // it; the other way round, late posts would stay queued.
        ASSERT_TRUE(stub.waitIdle());
        processEvents();
    }
    std::vector<std::pair<std::string, int64_t>> takeEvents() {
        drain();
        std::vector<std::pair<std::string, int64_t>> out;
        // Keeps the listener and code only. A test that needs the data must read events before
        // calling this.
        for (const auto& e : events) out.push_back({e.listener, e.code});
        events.clear();
        return out;
    }

    // Outlives the core access, which TearDown closes before the fixture's members are destroyed.
    QTemporaryDir dir;
    std::vector<Event> events;
};

}  // namespace fenk::test
