// The group-call record the back end writes at the last leave: what it
// reads as, which payloads are none, and its bubble (tappable to start a
// new call of the same media).
#include "gcalls/gcall_record.h"
#include "imsdk/im_types.h"
#include "services/i18n.h"
#include "ui/chat/rows/gcall_record_block.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QImage>
#include <QPainter>

namespace fenk::test {
namespace {

using gcalls::gcall_record::gcallDuration;
using gcalls::gcall_record::gcallRecordOf;
using gcalls::gcall_record::parseGcallRecordData;

// Checks how a group-call payload is parsed, worded and drawn. JSON strings go straight into
// parseGcallRecordData, or are wrapped by gcallMessage as customElem.data of a message, the form
// that gcallRecordOf, the summary and the bubble read. The first test compares parsed fields and
// localized texts; the second builds bubbles for both media and both sides, checks their tap
// result and paints them into one picture in the temp directory.
imsdk::ImMessage gcallMessage(const std::string& data, int contentType = 110) {
    return imsdk::ImMessage(Json{{"contentType", contentType}, {"sendID", "u1"}, {"customElem", {{"data", data}}}});
}

TEST(GcallRecordTest, ReadsTheRecordAndItsText) {
    struct Case {
        const char* data;
        bool record;
        const char* media;
        qint64 secs, count;
    };
    // The first two rows fix the lenient reading: 61.9 s is cut to 61, a numeric callID still
    // counts, "VIDEO" is not "video" and so falls back to voice, -5 s becomes 0, and a count given
    // as a string reads as 0. The other rows are no record at all: an empty callID, a gcall that
    // is not an object, broken JSON, another type, an array.
    const Case cases[] = {
        {R"({"gcall":{"callID":"c1","media":"video","secs":61.9,"count":3}})", true, "video", 61, 3},
        {R"({"gcall":{"callID":7,"media":"VIDEO","secs":-5,"count":"3"}})", true, "voice", 0, 0},
        {R"({"gcall":{"callID":"","media":"video"}})", false, "", 0, 0},
        {R"({"gcall":"c1"})", false, "", 0, 0},
        {R"({"gcall":{"callID":"c1")", false, "", 0, 0},
        {R"({"type":"fenk.call","result":"done"})", false, "", 0, 0},
        {R"(["gcall"])", false, "", 0, 0},
    };
    for (const Case& c : cases) {
        const auto r = parseGcallRecordData(std::string(c.data));
        ASSERT_EQ(r.has_value(), c.record) << c.data;
        // A rejected payload has no fields to compare; the assertion above has already checked
        // that the rejection was expected.
        if (!r) continue;
        EXPECT_EQ(r->media, c.media) << c.data;
        EXPECT_EQ(r->secs, c.secs) << c.data;
        EXPECT_EQ(r->count, c.count) << c.data;
    }
    EXPECT_FALSE(parseGcallRecordData(std::nullopt));
    // The same payload that parses in the first row is refused here because of its content type
    // alone.
    EXPECT_FALSE(gcallRecordOf(gcallMessage(cases[0].data, 101).json())) << "only custom messages";

    // Whole minutes, halves up, at least one.
    EXPECT_EQ(gcallDuration(0), i18n::t("gcall.dur.min", {{"n", 1}}));
    EXPECT_EQ(gcallDuration(29), i18n::t("gcall.dur.min", {{"n", 1}}));
    EXPECT_EQ(gcallDuration(90), i18n::t("gcall.dur.min", {{"n", 2}}));
    EXPECT_EQ(gcallDuration(3600), i18n::t("gcall.dur.hour", {{"h", 1}}));
    // Rounding comes before the split into hours: 3690 s is 61.5 minutes, rounded to 62, hence 1
    // hour 2 minutes.
    EXPECT_EQ(gcallDuration(3690), i18n::t("gcall.dur.hourMin", {{"h", 1}, {"m", 2}}));

    // A count of 1 means nobody joined the starter, so the text is "no answer" even with 600 s on
    // the record.
    gcalls::GcallRecord alone{QStringLiteral("voice"), 600, 1};
    EXPECT_EQ(gcalls::gcall_record::gcallRecordText(alone), i18n::t("gcall.record.noAnswer")) << "whatever its length";
    const auto summary = gcalls::gcall_record::gcallRecordSummary(gcallMessage(cases[0].data).json());
    ASSERT_TRUE(summary);
    EXPECT_EQ(*summary, i18n::t("gcall.record.done", {{"time", gcallDuration(61)}, {"n", 3}}));
}

TEST(GcallRecordTest, BubbleShowsTheRecordAndStartsACallOfItsMedia) {
    const auto video = gcallMessage(R"({"gcall":{"callID":"c1","media":"video","secs":754,"count":4}})");
    const auto voice = gcallMessage(R"({"gcall":{"callID":"c2","media":"voice","secs":20,"count":1}})");
    ui::chat::RowState state;
    QImage shot(2 * 300, 2 * 240, QImage::Format_ARGB32);
    // Set before the painter is opened, so that it draws in logical units on a 300 by 240 area.
    shot.setDevicePixelRatio(2);
    shot.fill(Qt::white);
    QPainter p(&shot);
    int y = 6;
    for (const auto* m : {&video, &voice}) {
        for (const bool own : {false, true}) {
            ui::chat::rows::BlockEnv env{*m, state, nullptr, QStringLiteral("k"), 180, own};
            auto block = ui::chat::rows::makeGcallRecordCard(env);
            ASSERT_TRUE(block);
            // The bubble may exceed the 180 passed in the environment by 56 at most.
            EXPECT_LE(block->size().width(), 180 + 56);
            const auto hit = block->hit({4, 4});
            EXPECT_EQ(hit.action, "gcallcard");
            EXPECT_EQ(hit.value, m == &video ? "video" : "voice");
            block->paint(p, QRect(QPoint(8, y), block->size()), ui::chat::rows::sideColors(own));
            y += block->size().height() + 6;
        }
    }
    // The painter has to let go of the image before it is saved.
    p.end();
    QDir().mkpath(QDir::tempPath() + "/fenk-shots");
    shot.save(QDir::tempPath() + "/fenk-shots/gcall_record_bubble.png");
    ui::chat::rows::BlockEnv none{gcallMessage(R"({"gcall":{}})"), state, nullptr, QStringLiteral("k"), 180, false};
    EXPECT_FALSE(ui::chat::rows::makeGcallRecordCard(none));
}

}  // namespace
}  // namespace fenk::test
