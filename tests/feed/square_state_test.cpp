// The shared square state: a refresh stores the answer, a failed one keeps
// the previous value; the square is offered while unknown or enabled and
// may be posted to while unknown or enabled and not banned; the device
// preferences about posting there.
#include "feed/square_state.h"

#include "support/await.h"

#include <gtest/gtest.h>

using namespace fenk;
using fenk::stories::SquareMe;

namespace {

class SquareStateTest : public ::testing::Test {
protected:
    void SetUp() override { square::squareMe().set(std::nullopt); }
    void TearDown() override { square::squareMe().set(std::nullopt); }
    static std::optional<SquareMe> refresh(std::optional<SquareMe> answer) {
        return test::await(square::refreshSquareMe([answer]() -> QCoro::Task<SquareMe> {
            if (!answer) throw std::runtime_error("offline");
            co_return *answer;
        }));
    }
};

TEST_F(SquareStateTest, ARefreshStoresTheAnswerAndAFailureKeepsTheOld) {
    EXPECT_TRUE(square::squareOffered()) << "unknown: offered";
    EXPECT_TRUE(square::mayPostToSquare());
    EXPECT_FALSE(refresh(std::nullopt).has_value()) << "a failure before any answer: still unknown";
    const struct {
        SquareMe answer;
        bool offered, mayPost;
    } cases[] = {
        {{true, false}, true, true},
        {{true, true}, true, false},   // banned: shown, but no posting
        {{false, false}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("enabled ") + (c.answer.enabled ? "yes" : "no") + ", banned " +
                     (c.answer.banned ? "yes" : "no"));
        EXPECT_EQ(refresh(c.answer), c.answer);
        EXPECT_EQ(square::squareOffered(), c.offered);
        EXPECT_EQ(square::mayPostToSquare(), c.mayPost);
        EXPECT_EQ(refresh(std::nullopt), c.answer) << "a failed refresh answers the previous value";
    }
}

TEST_F(SquareStateTest, PostingPreferencesAreKeptPerTarget) {
    EXPECT_FALSE(square::lastWasSquare("story")) << "never stored: false";
    EXPECT_TRUE(square::squareNeedsWarning()) << "a fresh device warns";
    square::rememberSquare("story", true);
    EXPECT_TRUE(square::lastWasSquare("story"));
    EXPECT_FALSE(square::lastWasSquare("moment"));
    square::rememberSquare("story", false);
    EXPECT_FALSE(square::lastWasSquare("story"));
    square::squareWarned();
    EXPECT_FALSE(square::squareNeedsWarning());
}

}  // namespace
