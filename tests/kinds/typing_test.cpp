/*
 * Checks how typing notices are recognised, worded and shown on the board for a limited time. A
 * notice is a custom message whose data names the type and maybe an action; the board files it
 * under its conversation and drops it after five seconds, or sooner when its sender posts a real
 * message. Time comes from a fake clock that is moved by hand, so expiry can be checked to the
 * millisecond without waiting.
 */
#include "im/kinds/typing.h"
#include "engine/fake_clock.h"
#include "kinds_fixtures.h"

#include <gtest/gtest.h>
#include <QSignalSpy>

using namespace fenk;
using fenk::test::customMsg;
using fenk::test::textMsg;
using fenk::test::tr;

namespace {
// Builds a notice addressed to me. Session type 3 makes it a group notice for g, which the board
// files under "sg_g"; a private one from b goes under "si_b_me".
Json notice(const std::string& from, const Json& data = {{"type", "fenk.typing"}},
            int sessionType = 1) {
    Json m = customMsg(data, from, "me");
    m["sessionType"] = sessionType;
    if (sessionType == 3) m["groupID"] = "g";
    return m;
}
}  // namespace

TEST(Typing, NoticesAndLabels) {
    struct Case {
        const char* name;
        Json msg;
        std::optional<QString> action;
    };
    Json padded = notice("b");
    // The raw string is set directly because the leading spaces are the point here; data built
    // from a Json value would not have them.
    padded["customElem"]["data"] = R"(  {"type":"fenk.typing","action":"record_voice"})";
    Json prefixed = notice("b");
    prefixed["customElem"]["data"] = R"(x{"type":"fenk.typing"})";
    const std::vector<Case> cases = {
        {"no action reads typing", notice("b"), "typing"},
        {"empty action", notice("b", {{"type", "fenk.typing"}, {"action", ""}}), "typing"},
        {"upload", notice("b", {{"type", "fenk.typing"}, {"action", "upload_photo"}}),
         "upload_photo"},
        {"leading spaces", padded, "record_voice"},
        {"must start with a brace", prefixed, std::nullopt},
        {"a text message", textMsg("fenk.typing"), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(bot::typingActionOf(c.msg), c.action) << c.name;

    // The name appears just for a group with a known name. A private chat shows the action alone,
    // and so does a group notice with an empty name. Recording a video note shares the upload text
    // for videos.
    const std::vector<std::pair<Typing, QString>> labels = {
        {{"b", "Bea", "typing", false}, tr("bot.typing")},
        {{"b", "Bea", "record_video_note", false}, tr("bot.uploadVideo")},
        {{"b", "", "upload_document", true}, tr("bot.uploadDocument")},
        {{"b", "Bea", "upload_photo", true},
         tr("bot.whoIsTyping", {{"name", "Bea"}, {"action", tr("bot.uploadPhoto")}})},
    };
    for (const auto& [typing, label] : labels)
        EXPECT_EQ(typing.label(), label) << typing.action.toStdString();
}

TEST(Typing, IndicatorsExpireFiveSecondsAfterTheLastNotice) {
    // Declared before the board so that it is in place when the board is built and outlives it.
    ScopedFakeClock fake;
    TypingBoard board;
    QSignalSpy changed(&board, &TypingBoard::changed);

    // True means the message was a typing notice and is dealt with, even though nothing is shown
    // for it.
    EXPECT_TRUE(board.feed(notice("me"), QString("me")));
    EXPECT_FALSE(board.of("si_me_me")) << "our own notice from another device shows nothing";

    board.feed(notice("b"), QString("me"));
    fake.clock.advance(4'000);
    board.feed(notice("b"), QString("me"));
    // The second notice came at 4000 ms, so the end moves from 5000 to 9000. This step reaches
    // 8999, where it still shows, and the next millisecond ends it.
    fake.clock.advance(4'999);
    ASSERT_TRUE(board.of("si_b_me")) << "the second notice extends it";
    fake.clock.advance(1);
    EXPECT_FALSE(board.of("si_b_me")) << "gone 9 s after the first notice";
    EXPECT_EQ(changed.count(), 3);
}

TEST(Typing, RealMessagesEndOnlyTheirSendersIndicator) {
    ScopedFakeClock fake;
    TypingBoard board;
    board.feed(notice("a", {{"type", "fenk.typing"}}, 3), QString("me"));
    ASSERT_TRUE(board.of("sg_g"));
    EXPECT_TRUE(board.of("sg_g")->group);

    Json fromB = textMsg("hi", "b", "");
    fromB["sessionType"] = 3;
    fromB["groupID"] = "g";
    // False marks an ordinary message, which the caller still has to handle.
    EXPECT_FALSE(board.feed(fromB, QString("me")));
    EXPECT_TRUE(board.of("sg_g")) << "another member's message leaves it";
    Json fromA = fromB;
    fromA["sendID"] = "a";
    board.feed(fromA, QString("me"));
    EXPECT_FALSE(board.of("sg_g"));

    board.feed(notice("b"), QString("me"));
    // Clearing also has to drop the pending expiry, which would otherwise come due within the 10 s
    // advanced below.
    board.clear();
    EXPECT_FALSE(board.of("si_b_me"));
    fake.clock.advance(10'000);  // the cancelled expiry does nothing
}
