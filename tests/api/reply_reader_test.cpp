// The lenient reading rule of reply records.
#include "api/reply_reader.h"
#include "support/printers.h"

#include <gtest/gtest.h>

using namespace fenk;
using namespace fenk::api;

// A missing member, a null and a root that is not an object all read as empty text, so a caller
// can't tell them apart. Numbers and booleans become their JSON spelling, and lists and objects
// their compact JSON.
TEST(ReplyReader, TextCoercion) {
    struct Case {
        const char* json;
        QString want;
    };
    const std::vector<Case> cases = {
        {R"({"v":"x"})", "x"},
        {R"({"v":null})", ""},
        {R"({})", ""},
        {R"({"v":5})", "5"},
        {R"({"v":-7})", "-7"},
        {R"({"v":2.5})", "2.5"},
        {R"({"v":true})", "true"},
        {R"({"v":[1,"a"]})", R"([1,"a"])"},
        {R"({"v":{"a":1}})", R"({"a":1})"},
        {R"([1])", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(str(Json::parse(c.json), "v"), c.want) << c.json;
}

// Both readers are given a fallback, -1 for the integer and true for the flag, so these values in
// a row mostly mean that the member was not usable.
TEST(ReplyReader, NumbersFlagsAndContainers) {
    struct Case {
        const char* json;
        qint64 integer;
        bool flag;  // fallback true
    };
    // Fractions are cut towards zero, so -45.9 gives -45 and not -46. Values beyond qint64 stop at
    // its nearest limit: 18446744073709551615 gives the maximum. Text "12" is not parsed as a
    // number, and 1 is not a flag; only the false row shows that a flag is really read.
    const std::vector<Case> cases = {
        {R"({"v":12})", 12, true},
        {R"({"v":45.9})", 45, true},
        {R"({"v":-45.9})", -45, true},
        {R"({"v":"12"})", -1, true},
        {R"({"v":true})", -1, true},
        {R"({"v":false})", -1, false},
        {R"({"v":1})", 1, true},
        {R"({"v":1e300})", std::numeric_limits<qint64>::max(), true},
        {R"({"v":-1e300})", std::numeric_limits<qint64>::min(), true},
        {R"({"v":18446744073709551615})", std::numeric_limits<qint64>::max(), true},
        {R"({"v":null})", -1, true},
        {R"("not an object")", -1, true},
    };
    for (const Case& c : cases) {
        const Json j = Json::parse(c.json);
        EXPECT_EQ(integer(j, "v", -1), c.integer) << c.json;
        EXPECT_EQ(flag(j, "v", true), c.flag) << c.json;
    }
    // The members are read under the wrong type on purpose: a list asked for as an object, or a
    // text asked for as a list, gives an empty container of the type asked for.
    const Json j = Json::parse(R"({"o":{"a":1},"l":[1,"x",null],"s":"t"})");
    EXPECT_EQ(object(j, "o")["a"], 1);
    EXPECT_TRUE(object(j, "l").is_object() && object(j, "l").empty());
    EXPECT_TRUE(list(j, "s").is_array() && list(j, "s").empty());
    // The null stays as an empty text, so the result keeps the length and positions of the list.
    EXPECT_EQ(texts(j, "l"), QStringList({"1", "x", ""}));
    EXPECT_EQ(listOf(j, "l", [](const Json& v) { return textOf(v); }).size(), 3);
    // Unlike str(), this reader keeps a missing member apart from an empty text.
    EXPECT_EQ(optStr(j, "missing"), std::nullopt);
}

// The strict counterparts of the lenient readers: a missing member or a wrong type throws BadReply
// instead of giving an empty value.
TEST(ReplyReader, RequiredMembersFailWithATypeError) {
    const Json j = Json::parse(R"({"s":"x","n":5,"o":{},"l":[]})");
    EXPECT_EQ(needStr(j, "s"), "x");
    EXPECT_THROW(needStr(j, "n"), BadReply);  // required texts are not coerced
    EXPECT_THROW(needStr(j, "missing"), BadReply);
    EXPECT_THROW(needObject(j, "l"), BadReply);
    EXPECT_THROW(needList(j, "o"), BadReply);
    // This overload checks the value itself instead of one of its members.
    EXPECT_THROW(needObject(Json::array()), BadReply);
}
