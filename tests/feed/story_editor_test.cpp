// The story editor's rules and its page offscreen: overlay limits and
// gestures (edges, scale limits, the bin's slack, swipes, the wheel), the
// publish limits and body, the flattened picture's size and pixels, and the
// page over real picture files (loading, a file that cannot be read, the
// filter strip, leaving without edits, the flattened file).
#include "feed/story_filters.h"
#include "media/video_player.h"
#include "services/i18n.h"
#include "support/await.h"
#include "support/ui_helpers.h"
#include "ui/kit/modal.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay.h"
#include "ui/stories/editor/editor_canvas.h"
#include "ui/stories/editor/editor_state.h"
#include "ui/stories/editor/story_editor_page.h"
#include "ui/stories/editor/story_flatten.h"

#include <gtest/gtest.h>

#include <QImageReader>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace fenk;
using namespace fenk::ui::stories::editor;
using fenk::stories::StoryOverlay;

namespace {

// Builds n identical stickers at their default place and scale, which gives the tests a known
// starting point.
QList<StoryOverlay> overlaysOf(int n) {
    QList<StoryOverlay> list;
    for (int i = 0; i < n; ++i) list << newEmoji(QStringLiteral("🔥"));
    return list;
}

// The limit of twenty is shared by stickers and texts: 19 plus one is accepted, then both
// addOverlay and applyText refuse and leave the list at 20. applyText trims its input first, so a
// text of spaces counts as empty: with no index it adds nothing, with a valid index it removes
// that overlay.
TEST(StoryEditorRules, OverlaysStopAtTwentyAndTextAnswersAddReplaceOrRemove) {
    auto list = overlaysOf(19);
    EXPECT_TRUE(addOverlay(list, newEmoji("⭐")));
    EXPECT_FALSE(addOverlay(list, newEmoji("⭐"))) << "the 21st sticker";
    EXPECT_EQ(applyText(list, std::nullopt, "hi", "#FFFFFF"), TextOutcome::tooMany) << "the 21st text";
    EXPECT_EQ(list.size(), 20);

    QList<StoryOverlay> texts;
    // This copy is taken before the edits, to show that changing texts leaves earlier copies as
    // they were.
    const QList<StoryOverlay> before = texts;
    EXPECT_EQ(applyText(texts, std::nullopt, "   ", "#FFFFFF"), TextOutcome::unchanged) << "only spaces add nothing";
    EXPECT_EQ(applyText(texts, std::nullopt, "  hello ", "#FF3B30"), TextOutcome::added);
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0].text, "hello");
    EXPECT_EQ(texts[0].color, "#FF3B30");
    EXPECT_EQ(texts[0].x, 0.5);
    EXPECT_TRUE(before.isEmpty()) << "a new list each change";
    EXPECT_EQ(applyText(texts, 0, "bye", "#000000"), TextOutcome::replaced);
    EXPECT_EQ(texts[0].text, "bye");
    // The list holds one overlay, so index 3 is out of range and must be ignored, not used to read
    // past the end.
    EXPECT_EQ(applyText(texts, 3, "x", "#000000"), TextOutcome::unchanged) << "an index no longer there";
    EXPECT_EQ(applyText(texts, 0, "  ", "#000000"), TextOutcome::removed) << "cleared text removes it";
    EXPECT_TRUE(texts.isEmpty());
}

// Positions are fractions of the box, while the pointer is in pixels. The scale passed to update
// is a factor, and the resulting scale is kept between 0.2 and 5.
TEST(StoryEditorRules, DragsStayOnTheMediumScalesStayInRangeAndTheBinHasSlack) {
    const QSizeF box(400, 600);
    auto list = overlaysOf(1);
    OverlayDrag drag;
    drag.begin(list, 0, {200, 300});
    // The pointer moves by +700 and -700 px. In a 400 by 600 box, that would put the centre at 0.5
    // + 1.75 = 2.25 and 0.5 - 1.17 = -0.67, so both coordinates are clamped, to 1 and 0.
    drag.update(list, {900, -400}, 1, 0, box, std::nullopt);
    EXPECT_EQ(list[0].x, 1.0) << "dragged past the right edge";
    EXPECT_EQ(list[0].y, 0.0) << "dragged past the top edge";
    drag.update(list, {200, 300}, 100, 0.5, box, std::nullopt);
    EXPECT_EQ(list[0].scale, 5.0);
    EXPECT_DOUBLE_EQ(list[0].rot, 0.5);
    drag.update(list, {200, 300}, 0.001, 0, box, std::nullopt);
    EXPECT_EQ(list[0].scale, 0.2);
    EXPECT_FALSE(drag.end(list)) << "released away from the bin";
    EXPECT_EQ(list.size(), 1);

    const QRectF bin = binRect(box, false);
    // The bin is 52 px square, centred at (400 - 52) / 2 = 174, with its lower edge 12 px above
    // the bottom of the box.
    EXPECT_EQ(bin, QRectF(174, 600 - 12 - 52, 52, 52));
    struct Case {
        double outside;
        bool over;
    };
    // The bin's right edge is at 226. A pointer at 236 still counts as over it and one at 246 does
    // not, so the slack ends somewhere between 10 and 20 px.
    for (const Case c : {Case{10, true}, Case{20, false}}) {
        auto l = overlaysOf(1);
        OverlayDrag d;
        d.begin(l, 0, {200, 100});
        d.update(l, {bin.right() + c.outside, bin.center().y()}, 1, 0, box, bin);
        EXPECT_EQ(d.overBin(), c.over) << c.outside << " px outside";
        // end reports whether the overlay was dropped in the bin, and removes it from the list
        // itself.
        EXPECT_EQ(d.end(l), c.over);
        EXPECT_EQ(l.size(), c.over ? 0 : 1);
        EXPECT_FALSE(d.active()) << "the drag state is cleared";
    }
}

TEST(StoryEditorRules, SwipesAndTheWheel) {
    struct Case {
        int from;
        double velocity;
        int to;
    };
    // A swipe counts from a speed of 200, negative meaning the next filter; -199 is too slow. The
    // ends do not wrap: index 0 stays at 0 and the last index, 6, stays at 6.
    for (const Case c : {Case{0, -200, 1}, Case{0, 200, 0}, Case{0, -199, 0}, Case{6, -900, 6}, Case{3, 250, 2}})
        EXPECT_EQ(swipedFilter(c.from, c.velocity), c.to) << c.from << " at " << c.velocity;
    EXPECT_EQ(fenk::filters::filterNames()[swipedFilter(0, -300)], "mono");

    // The last argument chooses turning over scaling. One notch scales by 1.1 or its inverse, or
    // turns by 0.1 with the opposite sign to the delta.
    StoryOverlay o = newEmoji("⭐");
    EXPECT_NEAR(wheeled(o, -120, false).scale, 1 / 1.1, 1e-9) << "down shrinks";
    EXPECT_NEAR(wheeled(o, 120, false).scale, 1.1, 1e-9) << "up grows";
    EXPECT_NEAR(wheeled(o, 0, true).rot, 0.1, 1e-9) << "no vertical move turns like down";
    EXPECT_NEAR(wheeled(o, 120, true).rot, -0.1, 1e-9);
    // 4.9 * 1.1 would be 5.39, so the wheel obeys the same upper limit as a drag.
    o.scale = 4.9;
    EXPECT_EQ(wheeled(o, 120, false).scale, 5.0);
}

TEST(StoryEditorRules, PublishLimitsAndBody) {
    constexpr qint64 kMiB100 = 104'857'600;
    struct Case {
        qint64 bytes, ms;
        bool ok;
    };
    // The size limit is inclusive: exactly 100 MiB passes and one byte more fails. A video of
    // 60,900 ms passes although it is over a minute, while 61,000 ms does not.
    for (const Case c : {Case{kMiB100, 60'000, true}, Case{kMiB100 + 1, 1000, false}, Case{1000, 61'000, false},
                         Case{1000, 60'900, true}, Case{150 * 1024 * 1024, 1000, false}})
        EXPECT_EQ(!publishRefusal(true, c.bytes, c.ms).has_value(), c.ok) << c.bytes << " bytes, " << c.ms << " ms";
    EXPECT_FALSE(publishRefusal(false, 1024 * 1024, 0).has_value());
    // The LL suffix makes the product 64-bit; 2 * 1024 * 1024 * 1024 is 2,147,483,648, one more
    // than a 32-bit int can hold.
    EXPECT_TRUE(publishRefusal(false, 2LL * 1024 * 1024 * 1024, 0).has_value()) << "a picture over the image limit";

    EditorState s;
    // Fractional sizes show that the body carries whole pixels, rounded to the nearest: 1079.6
    // becomes 1080 and 1920.2 becomes 1920.
    s.mediaSize = QSizeF(1079.6, 1920.2);
    s.filterIndex = 1;
    s.overlays = overlaysOf(2);
    const Json pic = publishBody(s, false, "http://h/p.jpg", "", 0);
    std::vector<std::string> keys;
    for (const auto& [k, v] : pic.items()) keys.push_back(k);
    // The expected order is not alphabetical, so this also checks that the keys keep the order in
    // which they were inserted.
    EXPECT_EQ(keys, (std::vector<std::string>{"media", "filter", "overlays", "visibility"})) << "no music: no key";
    EXPECT_FALSE(pic["media"].contains("thumb"));
    EXPECT_FALSE(pic["media"].contains("dur"));
    EXPECT_EQ(pic["media"]["w"], 1080);
    EXPECT_EQ(pic["media"]["h"], 1920);
    EXPECT_EQ(pic["filter"], "mono");
    EXPECT_EQ(pic["overlays"].size(), 2u);

    s.music = feed::NoteMusic{"t1", "Song", 5000, 40, 80};
    // An empty thumbnail address leaves the key out instead of sending an empty text, so a video
    // can be published without its still.
    const Json video = publishBody(s, true, "http://h/v.webm", "", 60);
    EXPECT_EQ(video["media"]["type"], "video");
    EXPECT_FALSE(video["media"].contains("thumb")) << "the still failed";
    EXPECT_EQ(video["media"]["dur"], 60);
    EXPECT_EQ(video["music"]["id"], "t1");
}

TEST(StoryEditorRules, FlattenRatiosAndVideoTypes) {
    // 4000 / 800 would be 5, but 3.2 keeps the output at 2560 px wide. The lower bound matters for
    // small pictures, where 200 / 400 = 0.5 is raised to 1.
    EXPECT_DOUBLE_EQ(flattenRatio({4000, 3000}, 800), 3.2);
    EXPECT_EQ(flattenTarget({4000, 3000}, {800, 600}), QSize(2560, 1920));
    EXPECT_DOUBLE_EQ(flattenRatio({200, 300}, 400), 1.0) << "never below the box";
    EXPECT_EQ(flattenTarget({200, 300}, {400, 600}), QSize(400, 600));
    EXPECT_DOUBLE_EQ(flattenRatio({20000, 100}, 10), 8.0) << "never more than 8 times the box";
    EXPECT_EQ(videoMime("/tmp/a.MOV"), "video/quicktime");
    // Only the part after the last dot decides the type, and the case above shows that capitals do
    // not matter.
    EXPECT_EQ(videoMime("/tmp/a.b.webm"), "video/webm");
    EXPECT_EQ(stickers().size(), 48);
    EXPECT_EQ(stickers()[18], QString::fromUtf8("❤️"));
}

// Each test gets its own temporary directory, which is deleted with its files when the fixture is
// destroyed.
class StoryEditorFiles : public ::testing::Test {
protected:
    QString picture(int w, int h, QColor color = QColor(200, 40, 40)) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(color);
        // The name holds the size but not the colour, so a second picture of the same size in one
        // test overwrites the first.
        const QString path = dir.filePath(QStringLiteral("p%1x%2.jpg").arg(w).arg(h));
        image.save(path, "jpg", 95);
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(StoryEditorFiles, AFlattenedPictureHasTheFilterAndOverlaysAtItsOwnSize) {
    FlattenJob job;
    job.picture = picture(4000, 3000);
    job.filter = "mono";
    StoryOverlay text = newText("HELLO", "#34C759");
    text.scale = 3;
    job.overlays = {text};
    job.target = flattenTarget({4000, 3000}, {800, 600});
    // Decoding and encoding a 12-megapixel picture under the sanitizers takes
    // seconds on a loaded machine: the wait is for the result, not a figure.
    const QString path = test::await(flattenToJpeg(job), 120'000);
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(QImageReader(path).size(), QSize(2560, 1920));
    const QImage out(path);
    // The corner lies far from the centred text, so it shows the filter alone. The tolerance of 6
    // leaves room for JPEG's colour loss.
    const QColor corner = out.pixelColor(20, 20);
    EXPECT_NEAR(corner.red(), corner.green(), 6) << "mono: grey";
    EXPECT_NEAR(corner.green(), corner.blue(), 6);
    bool green = false;
    // Row 960 is the middle of 1920, and the columns span 380 px either side of the centre, 1280.
    // A grey pixel has equal channels and can't have green above 150 with red below 120, so a
    // match also proves that the text was painted without the mono filter.
    for (int x = 900; x < 1660 && !green; x += 2) {
        const QColor c = out.pixelColor(x, 960);
        green = c.green() > 150 && c.red() < 120;
    }
    EXPECT_TRUE(green) << "the text is painted in its colour across the middle";

    job.picture = dir.filePath("missing.jpg");
    EXPECT_THROW(test::await(flattenToJpeg(job)), std::exception);
}

TEST_F(StoryEditorFiles, ThePageLoadsAPictureFlattensOnlyWhenEditedAndLeavesUnedited) {
    ui::Navigator nav;
    nav.resize(420, 800);
    nav.push(new ui::Page("root"));
    nav.show();
    const QString path = picture(1200, 1600, QColor(30, 120, 200));
    auto* page = new StoryEditorPage(path, false);
    // The photo is decoded on a worker: the page opens at once with the
    // canvas's spinner, and nothing can be sent until the picture is in.
    EXPECT_FALSE(page->state().mediaSize.has_value()) << "decoded on the UI thread";
    EXPECT_FALSE(page->publishButton()->isEnabled());
    // The result is awaited only after the page has been popped, so the pending task is kept here
    // through all the steps between.
    auto opened = nav.pushFor<EditedMedia>(page);
    ASSERT_TRUE(test::waitUntil([&] { return page->state().mediaSize.has_value(); }));
    EXPECT_EQ(*page->state().mediaSize, QSizeF(1200, 1600));
    EXPECT_TRUE(page->publishButton()->isEnabled());
    EXPECT_TRUE(page->sendButton()->isEnabled());
    EXPECT_EQ(test::await(page->flattened()), path) << "unedited: the picked file itself";

    page->chooseFilter(4);
    EXPECT_EQ(page->state().filterName(), "vintage");
    // The target size depends on the box the picture is shown in, so it is taken from the laid-out
    // canvas and not written as a constant.
    const QRectF box = page->canvas()->mediaBox();
    const QString flat = test::await(page->flattened());
    EXPECT_NE(flat, path);
    EXPECT_EQ(QImageReader(flat).size(), flattenTarget({1200, 1600}, box.size()));
    test::grabPng(page, test::shotsDir() + "/story_editor_picture.png");

    // On an edited page canClose does more than answer: it also opens the confirmation that the
    // next lines wait for.
    EXPECT_FALSE(page->canClose()) << "edited: leaving asks first";
    QList<QWidget*> asked;
    ASSERT_TRUE(test::waitUntil([&] { return !(asked = nav.overlay()->entries(ui::Overlay::Layer::Modal)).isEmpty(); }));
    // An empty answer counts as not confirmed.
    ui::closeModal(asked.first(), std::any{});  // keep editing
    test::processEvents();
    EXPECT_EQ(nav.top(), page) << "not confirmed: the page stays";
    // Filter 0 is the empty name, so choosing it undoes the only edit and canClose no longer has
    // to ask.
    page->chooseFilter(0);
    EXPECT_TRUE(page->canClose()) << "back to unedited: closes at once";
    nav.pop();
    const auto result = test::await(std::move(opened));
    EXPECT_FALSE(result.has_value()) << "left with nothing";
    test::flushDeletes();
}

// Loading fails after construction for both kinds of medium, hence the wait for loadFailed before
// the buttons are checked.
TEST_F(StoryEditorFiles, AFileThatCannotBeReadShowsTheErrorAndDisablesSending) {
    struct Case {
        const char* name;
        bool video;
    };
    media::VideoPlayer::Factory saved = media::VideoPlayer::factory();
    for (const Case c : {Case{"broken.jpg", false}, Case{"broken.webm", true}}) {
        const QString path = dir.filePath(c.name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a medium");
        f.close();
        StoryEditorPage page(path, c.video);
        test::showSized(&page, 420, 800);
        ASSERT_TRUE(test::waitUntil([&] { return page.loadFailed(); })) << c.name;
        EXPECT_FALSE(page.publishButton()->isEnabled());
        EXPECT_FALSE(page.sendButton()->isEnabled());
    }
    media::VideoPlayer::factory() = saved;
}

// Mouse drags on the canvas move an overlay by the pointer's own movement,
// also when the medium's box does not start at the canvas's corner, and a
// release over the bin removes it.
TEST(StoryEditorCanvas, AMouseDragMovesByThePointerAndTheBinRemoves) {
    // The canvas edits this state in place, so the checks below read the overlays from here. It
    // must outlive the canvas.
    EditorState state;
    state.mediaSize = QSizeF(400, 600);
    state.overlays = {newEmoji("⭐")};
    EditorCanvas canvas(state);
    test::showSized(&canvas, 600, 600);
    // A 400 px wide medium in a 600 px canvas leaves 100 px on each side, so canvas and medium
    // coordinates differ in x. The overlay at (0.5, 0.5) is therefore found at (100 + 200, 300).
    ASSERT_EQ(canvas.mediaBox(), QRectF(100, 0, 400, 600));
    ASSERT_EQ(canvas.overlayAt({300, 300}), 0);
    QTest::mousePress(&canvas, Qt::LeftButton, {}, QPoint(300, 300));
    QTest::mouseMove(&canvas, QPoint(320, 300));
    QTest::mouseMove(&canvas, QPoint(350, 330));
    EXPECT_TRUE(canvas.drag().active());
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, QPoint(350, 330));
    ASSERT_EQ(state.overlays.size(), 1);
    // The pointer moved 50 px right and 30 px down: 0.5 + 50 / 400 = 0.625 and 0.5 + 30 / 600 =
    // 0.55.
    EXPECT_DOUBLE_EQ(state.overlays[0].x, 0.625);
    EXPECT_DOUBLE_EQ(state.overlays[0].y, 0.55);

    // Converts the overlay's new place back to canvas pixels, (350, 330), so that the second press
    // hits it.
    const QPointF from = QPointF(100, 0) + QPointF(0.625 * 400, 0.55 * 600);
    // The bin is laid out in the whole canvas, not in the medium's box; its centre is (300, 562).
    const QPoint bin = binRect(QSizeF(600, 600), false).center().toPoint();
    QTest::mousePress(&canvas, Qt::LeftButton, {}, from.toPoint());
    QTest::mouseMove(&canvas, from.toPoint() + QPoint(0, 20));
    QTest::mouseMove(&canvas, bin);
    // This has to be checked before the release, which ends the drag.
    EXPECT_TRUE(canvas.drag().overBin());
    test::grabPng(&canvas, test::shotsDir() + "/story_editor_bin.png");
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, bin);
    EXPECT_TRUE(state.overlays.isEmpty()) << "released over the bin";
}

}  // namespace
