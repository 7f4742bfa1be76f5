// Every dispatcher row against the stand-in core's call recorder: the C
// function called, its arguments in C order after each conversion, absent
// arguments, refused conversions, and the edge cases of single rows.
#include "im_fixture.h"
#include "im_gen/im_rows_table.h"

#include <QRegularExpression>

namespace fenk::test {
namespace {

using imchannel::ImRowInfo;
using imchannel::imRows;

// 2^40 + 3 does not fit 32 bits. Cut down to them it would be 3, so a narrowed int64 argument
// cannot pass unnoticed.
constexpr int64_t kBig = (int64_t(1) << 40) + 3;

// A value for an argument and what the core receives for it.
struct Sample {
    Value value;
    Json received;
};

// Text and JSON samples contain the key, so two swapped arguments show up. The numbers are the
// same for each key; the order among numbers is held by the single-row cases, for example offset 1
// and count 2. The "map" conversion is handled by the caller and must not get here, since anything
// unknown is treated as real.
Sample sampleFor(const std::string& conversion, const std::string& key) {
    if (conversion == "text") return {Value("t:" + key), Json("t:" + key)};
    if (conversion == "json")
        return {Value::map({{"k", key}, {"n", 1}}), Json(R"({"k":")" + key + R"(","n":1})")};
    if (conversion == "int") return {Value(int64_t(7)), Json(7)};
    if (conversion == "int64") return {Value(kBig), Json(kBig)};
    return {Value(2.5), Json(2.5)};  // real
}

// What the core gets for a missing argument. "map" differs from "json": it turns the whole
// argument map into text, so no arguments give "{}" and not "".
Json emptyFor(const std::string& conversion) {
    if (conversion == "text" || conversion == "json") return "";
    if (conversion == "map") return "{}";
    if (conversion == "real") return 0.0;
    return 0;
}

// These kinds have the callback as their first C argument, which moves the operation id and all
// values one place to the right.
bool hasCallback(const ImRowInfo& row) {
    return row.kind == "async" || row.kind == "send";
}

class ImRows : public ImChannelTest {
protected:
    // Runs one row with the given arguments and returns the reply.
    MethodResult run(const ImRowInfo& row, const Value& arguments) {
        // A row's key is the manager and the method joined by a dot, and invoke wants the two
        // apart.
        const auto dot = row.key.find('.');
        // Drops the calls recorded for the row before, since rowValues expects exactly one call of
        // the function.
        StubCore::I().reset();
        // The scripted result names the function, so the reply shows which one answered. A
        // sync-int row needs a text that reads as a number.
        StubCore::I().script(row.function,
                             {{"data", row.kind == "sync-int" ? "5" : "r:" + row.function}});
        return invoke(row.key.substr(0, dot), row.key.substr(dot + 1), arguments);
    }

    // The values after the callback and the operation id of the one recorded call.
    std::vector<Json> rowValues(const ImRowInfo& row, std::string* op = nullptr) {
        // The recorded list holds the callback if there is one, then the operation id, then the
        // row's values. The first two are cut off here, and the id is handed out through op when
        // asked for.
        const auto calls = StubCore::I().argLists(row.function);
        EXPECT_EQ(calls.size(), 1u) << row.key;
        if (calls.size() != 1) return {};
        const size_t skip = hasCallback(row) ? 1 : 0;
        if (op && calls[0].size() > skip) *op = calls[0][skip].get<std::string>();
        // The min keeps the start within the list when a call was recorded with fewer arguments
        // than expected.
        return {calls[0].begin() + std::min(calls[0].size(), skip + 1), calls[0].end()};
    }
};

TEST_F(ImRows, EveryRowCallsItsFunctionWithItsArgumentsInOrder) {
    const QRegularExpression dOp("^d\\d+-\\d+$"), syncOp("^sync-\\d+$");
    // The exact count also keeps the loops over the table from passing on an empty one. It has to
    // be changed whenever a row is added or removed.
    ASSERT_EQ(imRows().size(), 111u);
    for (const auto& row : imRows()) {
        Value args = Value::map({});
        std::vector<Json> expected;
        for (const auto& a : row.args) {
            // Such a row receives the whole argument map as one JSON text in the order the keys
            // were set, including the two keys added after this loop. The fixed text holds only
            // while the map is the row's sole argument.
            if (a.conversion == "map") {
                args.set("conversationID", "c1");
                args.set("count", 20);
                expected.push_back(
                    R"({"conversationID":"c1","count":20,"operationID":"client-op","junk":"zzz"})");
                continue;
            }
            const Sample s = sampleFor(a.conversion, a.key);
            args.set(a.key, s.value);
            expected.push_back(s.received);
        }
        // For rows without a map neither key may reach the core: junk is unknown, and the
        // operation id is made by the dispatcher.
        args.set("operationID", "client-op");
        args.set("junk", "zzz");
        const auto reply = run(row, args);
        ASSERT_TRUE(reply.isSuccess())
            << row.key << ": " << reply.error().code << " " << reply.error().message.value_or("");
        if (row.kind == "sync-int")
        {
            // Small integers travel in the codec's 32-bit form.
            EXPECT_TRUE(reply.value().isInt()) << row.key << ": an integer, not a text";
            EXPECT_EQ(reply.value().toInt64(), 5) << row.key;
        }
        else
            EXPECT_EQ(reply.value(), Value("r:" + row.function)) << row.key;
        std::string op;
        // This call also fills op, so it has to come before the id is matched against its pattern.
        EXPECT_EQ(rowValues(row, &op), expected) << row.key;
        // Only sync-int rows have the "sync-" form; a synchronous row that returns text has a "d"
        // id like the others.
        const auto& opForm = row.kind == "sync-int" ? syncOp : dOp;
        EXPECT_TRUE(opForm.match(QString::fromStdString(op)).hasMatch())
            << row.key << ": operation id " << op << " (the client's is never used)";
    }
}

// Leaving out every argument is no error: each row still succeeds, and the core gets a value in
// each place.
TEST_F(ImRows, AbsentArgumentsReachTheCoreAsEmptyValues) {
    for (const auto& row : imRows()) {
        const auto reply = run(row, Value::map({}));
        ASSERT_TRUE(reply.isSuccess()) << row.key;
        std::vector<Json> expected;
        for (const auto& a : row.args) expected.push_back(emptyFor(a.conversion));
        EXPECT_EQ(rowValues(row), expected) << row.key << ": absent JSON is \"\", never null";
    }
}

TEST_F(ImRows, ATextWhereANumberBelongsFailsBeforeTheCore) {
    int checked = 0;
    for (const auto& row : imRows()) {
        for (const auto& a : row.args) {
            if (a.conversion != "int" && a.conversion != "int64" && a.conversion != "real")
                continue;
            // Only this one argument is given. The test above shows that the absent ones are
            // accepted, so the refusal must come from the text "ten".
            const auto reply = run(row, Value::map({{a.key, "ten"}}));
            EXPECT_EQ(reply.error().code, "desktop") << row.key << " " << a.key;
            // The conversion has to fail before the C function is called, or the core would act on
            // a request the client is told has failed.
            EXPECT_TRUE(StubCore::I().calls(row.function).empty()) << row.key << " " << a.key;
            ++checked;
        }
    }
    // Makes sure the filter on the conversion names still matches rows; with a renamed conversion
    // the loop would check nothing and pass.
    EXPECT_GT(checked, 30);
    // A refused call must not leave an entry waiting for a callback that will not come.
    EXPECT_EQ(native_->pendingCount(), 0u);
}

// An unknown key throws, so a misspelt key in a test fails with its name.
const ImRowInfo& rowOf(const std::string& key) {
    for (const auto& row : imRows())
        if (row.key == key) return row;
    throw std::runtime_error("no row " + key);
}

TEST_F(ImRows, ConversionsAndArgumentOrderOfSingleRows) {
    struct Case {
        std::string key;
        Value args;
        std::vector<Json> values;  // after callback and operation id
    };
    // The values stand in C order, which need not be the order of the keys: the first two rows
    // take the same arguments and pass them the opposite way round. Absent arguments before the
    // one under test show up as "" or 0.
    const std::vector<Case> cases = {
        {"conversationManager.getOneConversation",
         Value::map({{"sourceID", "g1"}, {"sessionType", 3}}),
         {3, "g1"}},
        {"conversationManager.getConversationIDBySessionType",
         Value::map({{"sourceID", "g1"}, {"sessionType", 3}}),
         {"g1", 3}},
        {"groupManager.changeGroupMute", Value::map({{"groupID", "g"}, {"mute", true}}), {"g", 1}},
        {"groupManager.changeGroupMute", Value::map({{"groupID", "g"}, {"mute", false}}), {"g", 0}},
        {"groupManager.changeGroupMute", Value::map({{"mute", 2.9}}), {"", 2}},
        {"groupManager.changeGroupMute", Value::map({{"mute", -2.9}}), {"", -2}},
        {"groupManager.changeGroupMute", Value::map({{"mute", (int64_t(1) << 33) + 5}}), {"", 5}},
        {"groupManager.getGroupMemberListByJoinTimeFilter",
         Value::map({{"groupID", "g"},
                     {"offset", 1},
                     {"count", 2},
                     {"joinTimeBegin", int64_t(9007199254740993)},
                     {"joinTimeEnd", kBig},
                     {"excludeUserIDList", Value::list({"u1"})}}),
         {"g", 1, 2, int64_t(9007199254740993), kBig, R"(["u1"])"}},
        {"messageManager.createSoundMessageFromFullPath", Value::map({{"duration", 7.9}}), {"", 7}},
        {"messageManager.createSoundMessageFromFullPath",
         Value::map({{"duration", true}}),
         {"", 1}},
        {"messageManager.createLocationMessage", Value::map({{"latitude", 31.5}}), {"", 0.0, 31.5}},
        {"messageManager.createTextMessage", Value::map({{"text", 12}}), {"12"}},
        {"messageManager.createTextMessage", Value::map({{"text", true}}), {"true"}},
        {"messageManager.createCustomMessage",
         Value::map({{"data", R"({"type":"card"})"}}),
         {R"({"type":"card"})", "", ""}},
        {"messageManager.createCardMessage",
         Value::map({{"cardMessage", Value::map({{"userID", "u"}, {"ex", ""}})}}),
         {R"({"userID":"u","ex":""})"}},
        {"messageManager.setMessageLocalEx",
         Value::map({{"localEx", R"({"a":1})"}}),
         {"", "", R"({"a":1})"}},
        {"messageManager.sendMessage",
         Value::map({{"message", Value::map({{"clientMsgID", "c"}})},
                     {"userID", "u"},
                     {"isOnlineOnly", true}}),
         {R"({"clientMsgID":"c"})", "u", "", "", 1}},
        {"imManager.updateFcmToken", Value::map({{"expireTime", kBig}}), {"", kBig}},
        {"imManager.logs",
         Value::map({{"line", 3}, {"keyAndValue", R"(["k","v"])"}}),
         {0, "", 3, "", "", R"(["k","v"])"}},
        {"userManager.setSelfInfo",
         Value::map({{"nickname", "N"}, {"operationID", "17"}, {"ex", Value()}}),
         {R"({"nickname":"N","operationID":"17","ex":null})"}},
        {"friendshipManager.getFriendsInfo", Value::map({{"filterBlack", true}}), {"", 1}},
    };
    // For int, true is 1, 2.9 and -2.9 are cut toward zero to 2 and -2, and 2^33 + 5 keeps its low
    // 32 bits, giving 5. For a JSON argument a map is written out as text, but a text goes through
    // as it is and is not quoted again. In the setSelfInfo row the client's operationID and the
    // null both stay in the text.
    for (const auto& c : cases) {
        const auto& row = rowOf(c.key);
        const auto reply = run(row, c.args);
        ASSERT_TRUE(reply.isSuccess()) << c.key << " " << c.args.debugString();
        EXPECT_EQ(rowValues(row), c.values) << c.key << " " << c.args.debugString();
    }
}

TEST_F(ImRows, TwoKeysOneFunctionMakeTheSameCall) {
    std::vector<std::vector<Json>> seen;
    for (const char* key : {"conversationManager.clearConversationAndDeleteAllMsg",
                            "messageManager.clearConversationAndDeleteAllMsg"}) {
        const auto& row = rowOf(key);
        run(row, Value::map({{"conversationID", "si_a_b"}}));
        // The values are copied out at once, because the next run resets the recorder.
        seen.push_back(rowValues(row));
    }
    // Besides being equal, the calls are compared with the fixed value below, so two equally wrong
    // calls do not pass.
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], std::vector<Json>{"si_a_b"});
}

TEST_F(ImRows, LoginStatusIdsAreConsecutive) {
    const auto& row = rowOf("imManager.getLoginStatus");
    std::vector<int64_t> numbers;
    for (int i = 0; i < 2; ++i) {
        invoke("imManager", "login", Value::map({}));  // a "d" id in between changes nothing
        // Clears the login call, so that what is recorded next comes from getLoginStatus alone.
        StubCore::I().reset();
        const auto reply = invoke("imManager", "getLoginStatus", Value::map({}));
        ASSERT_TRUE(reply.value().isInt());
        const auto calls = StubCore::I().calls(row.function);
        ASSERT_EQ(calls.size(), 1u);
        const std::string op = calls[0]["args"]["operationID"];
        ASSERT_EQ(op.rfind("sync-", 0), 0u) << op;
        // Skips the five characters of "sync-", which the line above has made sure are there.
        numbers.push_back(std::stoll(op.substr(5)));
    }
    // Only the step between the two ids is checked, so it does not matter where the numbering
    // starts.
    EXPECT_EQ(numbers[1], numbers[0] + 1);
}

// A null result and an empty one both arrive as an empty text, so the client gets a text in either
// case and cannot tell them apart.
TEST_F(ImRows, EmptyResultsAreEmptyTexts) {
    StubCore::I().script("create_text_message", {{"null", true}});
    EXPECT_EQ(invoke("messageManager", "createTextMessage", Value::map({})).value(), Value(""));
    StubCore::I().script("hide_conversation", {{"data", ""}});
    EXPECT_EQ(invoke("conversationManager", "hideConversation", Value::map({})).value(), Value(""));
}

}  // namespace
}  // namespace fenk::test
