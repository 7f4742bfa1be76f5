// The call record's bubble: drawn in the missed colour for the one who did not
// take the call, tappable to call again with the record's kind.
#include "calls/call_record.h"
#include "imsdk/im_types.h"
#include "services/i18n.h"
#include "ui/chat/rows/call_record_block.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QImage>
#include <QPainter>

using namespace fenk;
using namespace fenk::ui::chat;

namespace {

// The record travels as a JSON string inside customElem.data, not as a nested object, so the code
// under test has to parse it a second time.
imsdk::ImMessage recordMessage(const char* data) {
    return imsdk::ImMessage(Json{{"contentType", 110}, {"sendID", "u1"}, {"customElem", {{"data", data}}}});
}

}  // namespace

TEST(CallBubble, DrawsTheRecordAndCallsBack) {
    const auto m = recordMessage(R"({"type":"fenk.call","result":"canceled","kind":"video"})");
    // There is no "kind" here: the hit below must still answer "voice", so a record without one
    // calls back as a voice call.
    const auto voice = recordMessage(R"({"type":"fenk.call","result":"done","secs":75})");
    RowState state;
    // 560 x 240 pixels at ratio 2 give 280 x 120 logical units, so a 260-wide bubble painted at x
    // = 8 ends at 268, inside the picture.
    QImage shot(2 * 280, 2 * 120, QImage::Format_ARGB32);
    shot.setDevicePixelRatio(2);
    shot.fill(Qt::white);
    QPainter p(&shot);
    int y = 4;
    for (bool own : {false, true}) {
        rows::BlockEnv env{m, state, nullptr, QStringLiteral("k"), 260, own};
        auto block = rows::makeCallRecordCard(env);
        ASSERT_TRUE(block);
        EXPECT_LE(block->size().width(), 260);
        // The point is in the block's own coordinates, wherever the block is painted.
        const RowHit hit = block->hit({4, 4});
        EXPECT_EQ(hit.action, "callcard");
        EXPECT_EQ(hit.value, "video");
        block->paint(p, QRect(QPoint(8, y), block->size()), rows::sideColors(own));
        y += block->size().height() + 10;
    }
    rows::BlockEnv voiceEnv{voice, state, nullptr, QStringLiteral("v"), 260, true};
    auto voiceBlock = rows::makeCallRecordCard(voiceEnv);
    ASSERT_TRUE(voiceBlock);
    EXPECT_EQ(voiceBlock->hit({4, 4}).value, "voice");
    voiceBlock->paint(p, QRect(QPoint(8, y), voiceBlock->size()), rows::sideColors(true));
    // The painter must let go of the image before it is saved.
    p.end();
    QDir().mkpath(QDir::tempPath() + "/fenk-shots");
    // The result is not checked: an unwritable temp folder does not fail the test.
    shot.save(QDir::tempPath() + "/fenk-shots/call_record_bubble.png");
    // The viewer who did not send it missed the call; its sender did not.
    EXPECT_TRUE(calls::call_record::callMissedForMe(*calls::call_record::callRecordOf(m.json()), false));
    // The type matches but the result "lost" gives no card, so callers must handle a null block.
    const auto text = recordMessage(R"({"type":"fenk.call","result":"lost"})");
    rows::BlockEnv env{text, state, nullptr, QStringLiteral("k"), 260, false};
    EXPECT_FALSE(rows::makeCallRecordCard(env));
}
