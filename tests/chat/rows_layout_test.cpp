// Message rows laid out by the bubble painter: link previews asked once per
// address and shown only with a title, media shapes with and without a
// caption, hit testing of links and failed messages.
#include "support/ui_helpers.h"
#include "api/records/misc_records.h"
#include "imsdk/im_types.h"
#include "ui/chat/rows/bubble_row_painter.h"
#include "ui/chat/rows/content_block.h"
#include "ui/chat/rows/row_paint.h"
#include "ui/chat/rows/row_media.h"
#include "ui/chat/rows/text_measure.h"

#include <QSignalSpy>

namespace fenk::test {
namespace {

using imsdk::ImMessage;
using ui::chat::RowState;
using namespace ui::chat::rows;

int g_previewAsks = 0;
QCoro::Task<std::optional<api::LinkPreview>> fakePreview(QString url) {
    ++g_previewAsks;
    if (url.contains("untitled")) co_return api::LinkPreview{"", "has a description", "", "site"};
    co_return api::LinkPreview{"Trail", "A walk", "", "Trails"};
}

ImMessage text(const std::string& id, const std::string& body, const std::string& from = "bob") {
    return ImMessage(Json{{"clientMsgID", id}, {"sendID", from}, {"contentType", 101}, {"status", 2},
                          {"sendTime", 1765700000000}, {"textElem", {{"content", body}}}});
}

RowState stateOf(const ImMessage& m) {
    RowState s;
    s.me = "alice";
    s.mine = m.sendID() == "alice";
    return s;
}

TEST(RowLayouts, OnePreviewRequestPerUrlAndNoCardWithoutTitle) {
    g_previewAsks = 0;
    RowMedia media;
    media.setPreviewFetch(fakePreview);
    QSignalSpy relayouts(&media, &RowMedia::relayout);
    BubbleRowPainter painter(&media);
    const ImMessage plain = text("p", "no link here at all");
    const ImMessage a = text("a", "look http://127.0.0.1/demo/trail now");
    const ImMessage b = text("b", "again http://127.0.0.1/demo/trail now");
    const ImMessage untitled = text("u", "and http://127.0.0.1/demo/untitled too");
    const int before = painter.layout(text("c", "look now"), stateOf(a), 600)->height();
    painter.layout(a, stateOf(a), 600);  // asks; the answer comes at once here
    // A row laid out after the answer has its card at once.
    EXPECT_GT(painter.layout(b, stateOf(b), 600)->height(), before + 40);
    const int untitledBefore = painter.layout(untitled, stateOf(untitled), 600)->height();
    processEvents();
    EXPECT_EQ(g_previewAsks, 2);  // the trail once, the untitled page once
    // The row that asked is laid out again once the titled preview is in.
    ASSERT_EQ(relayouts.size(), 1);
    EXPECT_EQ(relayouts.at(0).at(0).toString(), "a");
    EXPECT_GT(painter.layout(a, stateOf(a), 600)->height(), before + 40);
    EXPECT_EQ(painter.layout(untitled, stateOf(untitled), 600)->height(), untitledBefore);
    EXPECT_EQ(painter.layout(plain, stateOf(plain), 600)->height(), untitledBefore);
    painter.layout(a, stateOf(a), 300);
    EXPECT_EQ(g_previewAsks, 2);
}

TEST(RowLayouts, PictureShapeAndCaption) {
    BubbleRowPainter painter;
    Json pic{{"clientMsgID", "img"}, {"sendID", "bob"}, {"contentType", 102}, {"status", 2},
             {"pictureElem", {{"sourcePicture", {{"width", 4000}, {"height", 1000}}}}}};
    const ImMessage bare(pic);
    // 250 / 2.2 high, 3 padding around, 6 above the first of a run.
    EXPECT_EQ(painter.layout(bare, stateOf(bare), 600)->height(), 6 + 3 + 114 + 3);
    pic["ex"] = R"({"caption":"the ridge at dawn"})";
    const ImMessage captioned(pic);
    EXPECT_GT(painter.layout(captioned, stateOf(captioned), 600)->height(), 6 + 3 + 114 + 3 + 20);
    Json tall = pic;
    tall["pictureElem"]["sourcePicture"] = {{"width", 100}, {"height", 1000}};
    tall.erase("ex");
    EXPECT_EQ(painter.layout(ImMessage(tall), stateOf(bare), 600)->height(), 6 + 3 + 500 + 3);
}

TEST(RowLayouts, LinksAndFailedMessagesAnswerHitTests) {
    BubbleRowPainter painter;
    const ImMessage m = text("l", "https://a.example/x");
    RowState s = stateOf(m);
    auto row = painter.layout(m, s, 600);
    // Others' bubbles start 6 from the left edge, the text 12 inside.
    const ui::chat::RowHit onLink = row->hitTest(QPoint(6 + 12 + 10, 6 + 7 + 8));
    EXPECT_TRUE(onLink.onContent);
    EXPECT_EQ(onLink.link, "https://a.example/x");
    EXPECT_FALSE(row->hitTest(QPoint(590, 10)).onContent);

    Json failedJson = text("f", "did not go", "alice").json();
    failedJson["status"] = 3;
    const ImMessage failed(failedJson);
    RowState fs = stateOf(failed);
    fs.delivery = ui::chat::Delivery::failed;
    auto sent = painter.layout(text("f", "did not go", "alice"), fs, 600);
    auto row2 = painter.layout(failed, fs, 600);
    EXPECT_GT(row2->height(), sent->height());  // the failure line under the bubble
    EXPECT_EQ(row2->hitTest(QPoint(590, 6 + 10)).action, "failed");
}

TEST(RowLayouts, RunsTightenTheGapAndDateSeparatorsSitAbove) {
    BubbleRowPainter painter;
    const ImMessage m = text("r", "hello");
    RowState first = stateOf(m), middle = stateOf(m), dated = stateOf(m);
    middle.first = false;
    dated.dayLabel = "Today";
    const int h1 = painter.layout(m, first, 500)->height();
    EXPECT_EQ(painter.layout(m, middle, 500)->height(), h1 - 4);  // 2 above instead of 6
    EXPECT_GT(painter.layout(m, dated, 500)->height(), h1 + 20);
}

// Text measures are kept across rebuilds and widths (a one-line paragraph is
// shared by every width it fits): a row laid out from kept measures must match
// one laid out from nothing, in height, bubble width and link hits.
// A file card is as tall as its name as painted: a short name stays on one
// line, and a long one's second line pushes the size line down, never into
// the caption below the card.
TEST(RowLayouts, AFileCardHoldsItsNameAsPainted) {
    constexpr int kIconAndGaps = 44 + 10 + 56;  // the round button, its gap, the time line's room
    const int line = clippedHeight(rowFont(15, 600), QStringLiteral("x"), 1000, 2);
    const int sizeLine = QFontMetrics(rowFont(13)).height();
    struct Case {
        const char* name;
        int lines;  // 0: wide glyphs, one or two lines by the font; the card must hold either
    };
    const Case cases[] = {{"note46.txt", 1}, {"a.pdf", 1}, {"WWWWWWWW.zip", 0}, {"mmmmmmmmmmm.docx", 0},
                          {"trail-map-east-ridge-2026-final-version-two.pdf", 2}};
    for (const Case& c : cases) {
        const ImMessage m(Json{{"clientMsgID", "f1"}, {"sendID", "alice"}, {"contentType", 105}, {"status", 2},
                               {"fileElem", {{"fileName", c.name}, {"fileSize", 22}}}});
        const RowState state = stateOf(m);
        const auto block = makeFileBlock(BlockEnv{m, state, nullptr, "f1", 480, true});
        const int column = block->size().width() - kIconAndGaps;
        const int painted = clippedHeight(rowFont(15, 600), QString::fromLatin1(c.name), column, 2);
        if (c.lines > 0) {
            EXPECT_EQ(painted, c.lines * line) << c.name;
        }
        EXPECT_GE(block->size().height(), painted + 2 + sizeLine) << c.name;
    }
}

TEST(RowLayouts, KeptTextMeasuresMatchFreshOnes) {
    BubbleRowPainter painter;
    const std::vector<std::string> bodies = {
        "ok", "see https://a.example/x", "emoji 🙂 and 🚀 in a line", "two\nlines",
        std::string(260, 'w') + " then words after a very long one",
        "a sentence long enough to wrap at the narrow width but not at the wide one"};
    const std::vector<int> widths = {740, 520, 300, 740, 300, 520};
    struct Shape {
        int height, left;
        QString link;
        bool operator==(const Shape&) const = default;
    };
    auto shapeOf = [&](const ImMessage& m, const RowState& s, int width) {
        auto row = painter.layout(m, s, width);
        Shape shape{row->height(), -1, {}};
        for (int x = 0; x < width && shape.left < 0; ++x)
            if (row->hitTest(QPoint(x, 6 + 10)).onContent) shape.left = x;
        shape.link = row->hitTest(QPoint(shape.left + 12 + 40, 6 + 7 + 8)).link;
        return shape;
    };
    std::vector<Shape> kept;
    clearRowTextMeasures();
    for (int width : widths)
        for (const std::string& body : bodies)
            for (bool edited : {false, true}) {
                const ImMessage m = text("k", body, "alice");
                RowState s = stateOf(m);
                s.edited = edited;
                kept.push_back(shapeOf(m, s, width));
            }
    size_t at = 0;
    for (int width : widths)
        for (const std::string& body : bodies)
            for (bool edited : {false, true}) {
                const ImMessage m = text("k", body, "alice");
                RowState s = stateOf(m);
                s.edited = edited;
                clearRowTextMeasures();
                const Shape fresh = shapeOf(m, s, width);
                EXPECT_TRUE(kept[at++] == fresh) << body << " at " << width << (edited ? " edited" : "");
            }
}

// A long history scrolled through shapes far more paragraphs than the cache
// keeps: it stays within its budget, a paragraph it let go is shaped again
// to the same lines, and a recent one is still served without shaping.
TEST(RowLayouts, WrappedParagraphsStayWithinTheirBudgetAndComeBackTheSame) {
    clearRowTextMeasures();
    const auto paragraph = [](int n) {
        return QStringLiteral("the ridge trail is about fourteen km, message %1").arg(n);
    };
    const int many = 3 * kRowParagraphBudget / (int(paragraph(0).size()) + 64);
    const auto first = wrappedParagraph(paragraph(0), 15, 160);
    const int firstLines = first->layout.lineCount();
    const qreal firstHeight = first->height;
    ASSERT_GT(firstLines, 1);  // wrapped at this width: kept per width
    for (int n = 1; n < many; ++n) wrappedParagraph(paragraph(n), 15, 160);
    EXPECT_LE(rowParagraphsKept(), kRowParagraphBudget);
    EXPECT_GT(rowParagraphsKept(), kRowParagraphBudget / 2);

    resetParagraphShaping();
    wrappedParagraph(paragraph(many - 1), 15, 160);
    EXPECT_EQ(paragraphShaping().paragraphs, 0) << "the newest is kept";
    const auto again = wrappedParagraph(paragraph(0), 15, 160);
    EXPECT_EQ(paragraphShaping().paragraphs, 1) << "the oldest was let go and is shaped again";
    EXPECT_EQ(again->layout.lineCount(), firstLines);
    EXPECT_EQ(again->height, firstHeight);
    // A row still holding the paragraph the cache let go keeps it whole.
    EXPECT_EQ(first->layout.lineCount(), firstLines);
    clearRowTextMeasures();
}

}  // namespace
}  // namespace fenk::test
