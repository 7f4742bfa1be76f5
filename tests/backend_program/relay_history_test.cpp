// The relay's history lives inside the program's data: a route that adds a
// new top-level key (its first pin, reaction or favorite) moves every other
// top-level value, and the history must still be found afterwards.
#include "backend/program/relay_history.h"

#include <gtest/gtest.h>

namespace fenk {
namespace {

TEST(RelayHistoryData, SurvivesKeysAddedToTheDataLater) {
    Json data = Json::object();
    data["history"] = Json::object();
    backend::RelayHistory history;
    history.load(data);
    history.append(QStringLiteral("si_a_b"), Json{{"clientMsgID", "c1"}, {"content", "one"}});
    for (int i = 0; i < 64; ++i) data["key" + std::to_string(i)] = Json::object();  // the data grows
    const Json* first = history.at(QStringLiteral("si_a_b"), 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ((*first)["clientMsgID"], "c1");
    history.append(QStringLiteral("si_a_b"), Json{{"clientMsgID", "c2"}});
    EXPECT_EQ(history.maxSeq(QStringLiteral("si_a_b")), 2);
    ASSERT_TRUE(history.find("c2").has_value());
}

}  // namespace
}  // namespace fenk
