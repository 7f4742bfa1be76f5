// Labels shaped once and kept must look and measure exactly as Qt's own
// drawText and font metrics do, emoji or not, whatever the alignment.
#include <gtest/gtest.h>

#include "ui/kit/shaped_text.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace fenk::ui {
namespace {

// The size is cut to a whole number of pixels, so 13.7 would become 13. Weights use the Qt 6
// scale, where 400 is normal and 600 is semi-bold.
QFont pixelFont(qreal px, int weight = 400) {
    QFont f;
    f.setPixelSize(int(px));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// Walks the size of the first image, so the second must be at least as large; both come from
// canvas() here. The comparison adds 1 for a pixel that differs at all, so even a slight change in
// antialiasing is counted.
int differingPixels(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// A new QImage holds undefined pixels, so it is filled before painting; otherwise two equal
// drawings could still differ in the background.
QImage canvas() {
    QImage image(360, 44, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

struct LabelCase {
    const char* what;
    QString text;
    QRectF box;
    int flags;
    QFont font;
};

TEST(ShapedText, DrawsAndMeasuresAsQtDoes) {
    const int left = Qt::AlignLeft | Qt::AlignVCenter;
    const std::vector<LabelCase> cases = {
        {"emoji and a count", QStringLiteral("\U0001F441 1234"), {3, 5, 200, 22}, left, pixelFont(13)},
        {"emoji and words", QStringLiteral("\U0001F4AC 12 comments"), {3, 5, 200, 22}, left, pixelFont(12)},
        {"centred chip on half pixels", QStringLiteral("\U0001F44D 3"), {3.5, 5.5, 60, 21}, Qt::AlignCenter, pixelFont(13)},
        {"emoji alone", QStringLiteral("\U0001F525"), {3.5, 5.5, 20, 25}, Qt::AlignCenter, pixelFont(15)},
        {"text symbol", QStringLiteral("\u263A+"), {3, 5, 200, 22}, left, pixelFont(12)},
        {"plain bold", QStringLiteral("Dan"), {3, 5, 200, 22}, left, pixelFont(13, 600)},
        {"family, flag, heart, right aligned",
         QStringLiteral("ok \U0001F468\u200D\U0001F469\u200D\U0001F467 family \U0001F1E9\U0001F1EA \u2764\uFE0F x"),
         {3, 5, 340, 22}, Qt::AlignRight | Qt::AlignVCenter, pixelFont(15)},
        {"right to left with emoji", QStringLiteral("\u05E9\u05DC\u05D5\u05DD \U0001F44D \u05E2\u05D5\u05DC\u05DD"),
         {3, 5, 300, 22}, left, pixelFont(15)},
        {"trailing space, centred", QStringLiteral("\U0001F389 7 "), {3, 5, 120, 22}, Qt::AlignCenter, pixelFont(13)},
        {"two lines go to Qt", QStringLiteral("a\n\U0001F44D"), {3, 2, 200, 40}, Qt::AlignLeft | Qt::AlignTop, pixelFont(12)},
        {"bottom aligned", QStringLiteral("\u2764\uFE0F 5"), {3, 2, 80, 40}, Qt::AlignLeft | Qt::AlignBottom, pixelFont(14)},
    };
    for (const LabelCase& c : cases) {
        QImage qt = canvas(), ours = canvas();
        {
            // The inner scope ends the painter before the image is read for the comparison.
            QPainter p(&qt);
            p.setFont(c.font);
            p.setPen(Qt::darkGray);
            p.drawText(c.box, c.flags, c.text);
        }
        // The second drawing comes from the kept shaping.
        for (int round = 0; round < 2; ++round) {
            // A fresh canvas for each round keeps the second drawing from blending over the soft
            // edges of the first. The comparison after the loop therefore sees the second round
            // alone.
            ours = canvas();
            QPainter p(&ours);
            // No font is set on this painter: drawShapedText takes it as an argument, while the Qt
            // drawing above reads it from the painter.
            p.setPen(Qt::darkGray);
            drawShapedText(p, c.box, c.flags, c.font, c.text);
        }
        EXPECT_EQ(differingPixels(ours, qt), 0) << c.what;
        // The advance is a one-line measure, so the text with a line break is checked by its
        // pixels alone.
        if (!c.text.contains('\n')) {
            EXPECT_DOUBLE_EQ(shapedAdvance(c.font, c.text), QFontMetricsF(c.font).horizontalAdvance(c.text)) << c.what;
            EXPECT_EQ(shapedWidth(c.font, c.text), QFontMetrics(c.font).horizontalAdvance(c.text)) << c.what;
        }
    }
}

TEST(ShapedText, ElidesAsQtDoes) {
    const QFont font = pixelFont(13);
    const QFontMetrics fm(font);
    for (const QString& text : {QStringLiteral("\U0001F4AC 40 comments on this post"), QStringLiteral("short"),
                                QStringLiteral("\U0001F44D\U0001F44D\U0001F44D\U0001F44D\U0001F44D\U0001F44D")}) {
        // The widths go from 0, where not even the ellipsis has room, up to 400, where "short"
        // stays whole. These emoji take two UTF-16 units each, so cutting one in half would show
        // up as a different string.
        for (int width : {0, 20, 60, 400})
            EXPECT_EQ(shapedElided(font, text, width), fm.elidedText(text, Qt::ElideRight, width))
                << text.toStdString() << " in " << width;
    }
}

}  // namespace
}  // namespace fenk::ui
