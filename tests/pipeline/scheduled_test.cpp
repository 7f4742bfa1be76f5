// Scheduled messages: reading records, display texts, drafts and the window.
#include "im/pipeline/scheduled_drafts.h"

#include <gtest/gtest.h>
#include <QTimeZone>

namespace fenk {
namespace {

// Malformed JSON throws here, so a typing error in a case ends its test instead of passing as an
// empty record.
ScheduledMsg rec(const char* json) {
    return ScheduledMsg::fromJson(Json::parse(json));
}

TEST(ScheduledMsgs, RecordsReadLenientlyAndSortUndatedLast) {
    // Of the four entries "junk" is dropped because it is not an object, while the numeric "at"
    // costs its record only the date. It is not read as a count of seconds. The input is out of
    // order on purpose, with the undated record in the middle.
    const auto list = ScheduledMsg::listFrom(Json::parse(R"({"scheduled": [
        {"id": "late", "at": "2027-03-01T10:00:00Z", "status": ""},
        {"id": "undated", "at": 1700000000},
        "junk",
        {"id": "early", "at": "2027-01-01T08:30:00Z", "status": "sending"}]})"));
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].id, "early");
    EXPECT_EQ(list[1].id, "late");
    EXPECT_EQ(list[2].id, "undated");
    EXPECT_FALSE(list[2].at);
    ASSERT_TRUE(list[0].at);
    // QDateTime compares points in time, so this holds for a value in any zone. The conversion to
    // local time needs the separate check that follows.
    EXPECT_EQ(*list[0].at, QDateTime(QDate(2027, 1, 1), QTime(8, 30), Qt::UTC));
    EXPECT_EQ(list[0].at->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(list[1].status, "pending") << "an empty status reads as pending";
    EXPECT_EQ(list[2].status, "pending") << "a missing status reads as pending";
    EXPECT_TRUE(scheduled_msgs::sending(list[0]));
    EXPECT_FALSE(scheduled_msgs::sending(list[1]));
    // A value that is not an array gives an empty list, not an exception.
    EXPECT_TRUE(ScheduledMsg::listFrom(Json::parse(R"({"scheduled": 3})")).isEmpty());
}

TEST(ScheduledMsgs, DisplayTexts) {
    struct Case {
        const char* what;
        const char* json;
        QString text, thumb, fileName;
    };
    // The "ex" field is JSON packed in a string, so it is parsed a second time, and a bad string
    // or a caption that isn't text counts as no caption. For the picture an empty snapshot url is
    // passed over and the source comes before the big picture, hence s.jpg and not b.jpg.
    const std::vector<Case> cases{
        {"text", R"({"contentType": 101, "content": {"content": "hi"}})", "hi", "", ""},
        {"quote", R"({"contentType": 114, "content": {"text": "re", "quoteMessage": {}}})", "re",
         "", ""},
        {"picture with caption, snapshot url empty",
         R"({"contentType": 102, "ex": "{\"caption\":\"look\"}",
             "content": {"snapshotPicture": {"url": ""}, "sourcePicture": {"url": "s.jpg"}, "bigPicture": {"url": "b.jpg"}}})",
         "look", "s.jpg", ""},
        {"video", R"({"contentType": 104, "ex": "not json", "content": {"snapshotUrl": "v.jpg"}})",
         "", "v.jpg", ""},
        {"file, caption not text",
         R"({"contentType": 105, "ex": "{\"caption\":5}", "content": {"fileName": "a.pdf"}})", "",
         "", "a.pdf"},
        {"content not an object", R"({"contentType": 101, "content": "x"})", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto m = rec(c.json);
        // All three readers run on every row, so each must also return an empty string for kinds
        // it has nothing to say about.
        EXPECT_EQ(scheduled_msgs::text(m), c.text);
        EXPECT_EQ(scheduled_msgs::thumb(m), c.thumb);
        EXPECT_EQ(scheduled_msgs::fileName(m), c.fileName);
    }
}

TEST(ScheduledMsgs, DraftsAndBody) {
    const auto plain = scheduled_msgs::textDraft("hello", std::nullopt);
    EXPECT_EQ(plain.contentType, 101);
    // The extra parentheses are needed: the preprocessor would otherwise split the macro's
    // arguments at the commas inside the braces.
    EXPECT_EQ(plain.content, (Json{{"content", "hello"}}));
    const imsdk::ImMessage quoted(Json{{"clientMsgID", "q1"}});
    const auto reply = scheduled_msgs::textDraft("yes", quoted);
    EXPECT_EQ(reply.contentType, 114);
    // The quoted message goes in as its whole record, not just its id.
    EXPECT_EQ(reply.content, (Json{{"text", "yes"}, {"quoteMessage", {{"clientMsgID", "q1"}}}}));

    const QList<std::pair<qint64, Json>> items{
        {102, {{"p", 1}}}, {104, {{"v", 1}}}, {105, {{"f", 1}}}};
    // The caption is trimmed and goes to the first item only, so three files sent together don't
    // repeat it three times.
    const auto withCaption = scheduled_msgs::mediaDrafts(items, "  word  ");
    ASSERT_EQ(withCaption.size(), 3);
    EXPECT_EQ(Json::parse(sstr(withCaption[0].ex)), (Json{{"caption", "word"}}));
    EXPECT_EQ(withCaption[1].ex, "");
    EXPECT_EQ(withCaption[2].ex, "");
    EXPECT_EQ(withCaption[1].contentType, 104);
    // Spaces alone trim to nothing, and then even the first item gets an empty string instead of
    // an object with an empty caption.
    for (const auto& d : scheduled_msgs::mediaDrafts(items, "   ")) EXPECT_EQ(d.ex, "");

    const QDateTime at(QDate(2027, 1, 1), QTime(8, 30), Qt::UTC);
    const Json body = scheduled_msgs::scheduleBody("si_a_b", at.toLocalTime(), withCaption[0]);
    EXPECT_EQ(body["conversationID"], "si_a_b");
    // The body is built from local time and compared as a point in time. A zone lost on the way
    // would show up on any machine that doesn't run on UTC.
    EXPECT_EQ(QDateTime::fromString(qstr(body["at"].get<std::string>()), Qt::ISODateWithMs), at);
    EXPECT_EQ(body["contentType"], 102);
}

TEST(ScheduledMsgs, TimeWindow) {
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    struct Case {
        qint64 ahead;
        bool ok;
    };
    // Both ends belong to the window: 60 seconds ahead is accepted and 59 is not, and 31,536,000
    // seconds, which is 365 days, is accepted but not one second more. Passing the current time in
    // keeps the edges exact.
    const std::vector<Case> cases{{-10, false}, {59, false},        {60, true},
                                  {3600, true}, {31'536'000, true}, {31'536'001, false}};
    for (const auto& c : cases)
        EXPECT_EQ(scheduled_msgs::scheduleTimeOk(now.addSecs(c.ahead), now), c.ok) << c.ahead;
}

}  // namespace
}  // namespace fenk
