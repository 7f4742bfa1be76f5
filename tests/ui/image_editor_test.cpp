// The image editor: mosaic blocks, the drag threshold, strokes that keep
// their screen width, text marks, undo and the export at full size.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>

#include "im/session/im_async.h"
#include "support/ui_helpers.h"
#include "ui/kit/navigator.h"
#include "ui/media/editor/edit_marks.h"
#include "ui/media/editor/image_editor.h"

namespace fenk::ui::media_pages {
namespace {

// Encodes a one-colour picture in memory, since the editor is given file bytes and not a QImage.
// The buffer writes straight into the returned array.
QByteArray pngOf(QSize size, QColor fill) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(fill);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(EditMarks, MosaicBlocksAndArrows) {
    EXPECT_EQ(mosaicBlock(3000, 2000), 33);
    EXPECT_EQ(mosaicBlock(400, 300), 6);
    QImage picture(3000, 2000, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    // The small picture has one pixel per block, and a partly filled block at the edge counts as a
    // whole one: 3000 / 33 = 90.9 gives 91, and 2000 / 33 = 60.6 gives 61.
    EXPECT_EQ(pixelate(picture).size(), QSize(91, 61));

    QImage canvas(40, 40, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the canvas is read. The arrow is about 0.7
        // pixels long and must leave the transparent start pixel untouched.
        QPainter p(&canvas);
        paintArrow(p, QPointF(10, 10), QPointF(10.5, 10.5), Qt::red, 3);  // under a pixel long
    }
    EXPECT_EQ(canvas.pixel(10, 10), qRgba(0, 0, 0, 0));
    // The second argument is the display scale: lengths are measured on screen, so 2.5 picture
    // pixels at scale 2 count as 5 and are kept, while 2 count as 4 and are dropped.
    EXPECT_TRUE(shapeKept(ShapeMark{.start = {0, 0}, .end = {2.5, 0}}, 2)) << "5 screen pixels";
    EXPECT_FALSE(shapeKept(ShapeMark{.start = {0, 0}, .end = {2, 0}}, 2)) << "4 screen pixels";
}

TEST(EditMarks, ExportKeepsTheSizeAndAPenClickLeavesADot) {
    QImage picture(300, 200, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    // A path with a single point is what a click without a drag leaves; it has no line to stroke,
    // yet must still show.
    const QList<Mark> marks = {PathMark{EditTool::pen, 0xFF1890FF, 6, {QPointF(100, 100)}}};
    const QImage out = QImage::fromData(exportPng(picture, pixelate(picture), marks));
    EXPECT_EQ(out.size(), QSize(300, 200));
    EXPECT_EQ(QColor(out.pixel(100, 100)).blue(), 255);
    // Red is the telling channel: the pen's blue is 255, the same as in the white background,
    // while its red is 0x18 = 24 against 255.
    EXPECT_LT(QColor(out.pixel(100, 100)).red(), 60) << "a round dot where the pen clicked";
    EXPECT_EQ(out.pixel(120, 100), qRgb(255, 255, 255));
}

class EditorTest : public ::testing::Test {
protected:
    // Shows a navigator, starts the edit as a background coroutine and returns once the editor has
    // its picture ready. The coroutine stays suspended until the editor closes, then stores the
    // answer and sets finished.
    ImageEditor* open(QSize picture, QSize window = {1000, 800}) {
        nav = std::make_unique<Navigator>();
        test::showSized(nav.get(), window.width(), window.height());
        input = pngOf(picture, QColor(200, 120, 40));
        result.reset();
        // The fixture is passed as a parameter and not captured: parameters are copied into the
        // coroutine frame, while captures would die with the temporary lambda at the end of this
        // statement.
        im_async::spawn([](EditorTest* self) -> QCoro::Task<> {
            auto editing = editImage(self->nav.get(), self->input);
            self->result = co_await std::move(editing);
            self->finished = true;
        }(this));
        auto* editor = test::find<ImageEditor>(nav.get(), "imageEditor");
        EXPECT_TRUE(editor);
        test::waitUntil([&] { return editor && editor->ready(); });
        test::processEvents();
        return editor;
    }
    // Takes the window down and runs the deferred deletes while the fixture still exists, because
    // a coroutine ending now writes to its members.
    void TearDown() override {
        nav.reset();
        test::flushDeletes();
    }
    // Turns a point of the picture into widget coordinates, so tests can name picture positions at
    // any scale. At scale 0.484, picture point (100, 100) lies 48.4 pixels right of and below the
    // picture's corner.
    QPointF at(ImageEditor* e, QPointF picturePoint) {
        return e->pictureRect().topLeft() + picturePoint * e->scale();
    }

    std::unique_ptr<Navigator> nav;
    QByteArray input;
    // Empty both before the edit ends and after a cancel, so tests wait on finished and then look
    // here.
    std::optional<QByteArray> result;
    bool finished = false;
};

TEST_F(EditorTest, DoneWithoutMarksGivesTheInputBytes) {
    ImageEditor* editor = open({400, 300});
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);  // nothing to undo
    EXPECT_TRUE(editor->marks().isEmpty());
    QTest::keyClick(editor, Qt::Key_Return);
    test::waitUntil([&] { return finished; });
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, input) << "byte for byte";
}

TEST_F(EditorTest, StrokesKeepTheirScreenWidthAndTheExportIsFullSize) {
    // 2000 x 1000 in a 1000-wide canvas: shown at about half size.
    ImageEditor* editor = open({2000, 1000});
    const double scale = editor->scale();
    // The width decides: 1000 less 32 of margin over 2000 gives 0.484.
    EXPECT_NEAR(scale, (1000 - 32.0) / 2000, 1e-9);
    editor->dragStart(at(editor, {100, 100}));
    // The offset is added after the conversion, so it is 4 pixels on screen, about 8.3 in the
    // picture.
    editor->dragMove(at(editor, {100, 100}) + QPointF(4, 0));
    editor->dragEnd();
    EXPECT_TRUE(editor->marks().isEmpty()) << "a 4-pixel rectangle is dropped";
    if (!editor->marks().isEmpty()) {
        const auto& m = std::get<ShapeMark>(editor->marks()[0]);
        ADD_FAILURE() << m.start.x() << "," << m.start.y() << " -> " << m.end.x() << "," << m.end.y() << " scale " << editor->scale();
    }
    editor->dragStart(at(editor, {100, 100}));
    editor->dragMove(at(editor, {100, 100}) + QPointF(5, 0));
    editor->dragEnd();
    ASSERT_EQ(editor->marks().size(), 1);
    // Widths are stored in picture pixels, divided by the scale so they look the same at any zoom:
    // 3 / 0.484 is about 6.2, and the mosaic's 22 below becomes about 45.5.
    EXPECT_NEAR(std::get<ShapeMark>(editor->marks()[0]).width, 3 / scale, 1e-9);
    editor->setTool(EditTool::mosaic);
    EXPECT_FALSE(test::find(editor, "editorColours")->isVisible());
    editor->dragStart(at(editor, {500, 500}));
    editor->dragMove(at(editor, {900, 500}));
    editor->dragEnd();
    EXPECT_NEAR(std::get<PathMark>(editor->marks()[1]).width, 22 / scale, 1e-9);
    editor->setTool(EditTool::pen);
    EXPECT_TRUE(test::find(editor, "editorColours")->isVisible());
    EXPECT_EQ(editor->colour(), kEditorColours[0]) << "the last colour is kept";
    editor->addTextAt(at(editor, {50, 600}), "   ");
    EXPECT_EQ(editor->marks().size(), 2) << "blank text adds nothing";
    editor->addTextAt(at(editor, {50, 600}), "  label ");
    ASSERT_EQ(editor->marks().size(), 3);
    EXPECT_EQ(std::get<TextMark>(editor->marks()[2]).text, "label");
    // Undo takes back the newest mark alone: the label goes, the rectangle and the mosaic stroke
    // stay.
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->marks().size(), 2);
    QTest::keyClick(editor, Qt::Key_Enter);
    test::waitUntil([&] { return finished; }, 30'000);
    ASSERT_TRUE(result);
    const QImage out = QImage::fromData(*result, "PNG");
    // The export has the picture's own size, not the 968 x 484 at which it was shown.
    EXPECT_EQ(out.size(), QSize(2000, 1000));
}

TEST_F(EditorTest, SmallPicturesAreShownAtMostTwiceTheirSizeAndEscapeCancels) {
    ImageEditor* editor = open({100, 80});
    // The window has room for far more than twice the size, so here the cap sets the scale and not
    // the fit.
    EXPECT_DOUBLE_EQ(editor->scale(), 2.0);
    QTest::keyClick(editor, Qt::Key_Escape);
    test::waitUntil([&] { return finished; });
    EXPECT_FALSE(result);
}

}  // namespace
}  // namespace fenk::ui::media_pages
