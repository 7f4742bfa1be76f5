// Value accessors that channel code leans on.
#include "engine/value.h"

#include <gtest/gtest.h>

using fenk::Value;

TEST(Value, AccessorsAreLenientAndMapsKeepOrder) {
    Value m = Value::map({{"id", 7}, {"big", qint64(1) << 40}, {"name", "Ann"}, {"x", 1.5}});
    EXPECT_EQ(m["id"].toInt64(), 7);
    EXPECT_EQ(m["big"].toInt64(), int64_t(1) << 40);
    EXPECT_EQ(m["big"].type(), Value::Type::Int64);
    EXPECT_EQ(m["name"].toQString(), QStringLiteral("Ann"));
    // The argument is the fallback for a value of the wrong type.
    EXPECT_EQ(m["x"].toInt64(-1), -1) << "a double is not read as an int";
    EXPECT_TRUE(m["missing"].isNull());
    EXPECT_EQ(m.find("missing"), nullptr);
    EXPECT_EQ(Value(5).toString(), "") << "a number is not read as a string";

    // Setting an existing key replaces the value in place, while a new key goes to the end.
    m.set("id", 8);
    m.set("new", true);
    std::vector<std::string> keys;
    for (const auto& e : m.asMap()) keys.push_back(e.key.toString());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "big", "name", "x", "new"}));
    EXPECT_EQ(m["id"].toInt64(), 8);

    // A null Value turns into a list on the first push. push() returns the stored element, so
    // set() makes that null element a map inside the list.
    Value list;
    list.push(1);
    list.push(Value()).set("inner", 2);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(list.asList()[1]["inner"].toInt64(), 2);
    EXPECT_TRUE(Value(3).asList().empty());
    // The 64-bit entry is printed with an L suffix.
    EXPECT_EQ(m.debugString(),
              R"({"id": 8, "big": 1099511627776L, "name": "Ann", "x": 1.5, "new": true})");
}
