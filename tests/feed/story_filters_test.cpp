// The story filters' tables against the colour matrices they stand for.
#include "feed/story_filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace fenk;
using namespace fenk::filters;

namespace {

// The matrix itself, in floating point, rounded and clamped.
std::array<int, 4> exact(const ColorFilter::Matrix& m, int r, int g, int b, int a) {
    std::array<int, 4> out{};
    for (int row = 0; row < 4; ++row) {
        // The matrix has four rows of five numbers: a weight for each of red, green, blue and
        // alpha, then an offset in steps of 0 to 255.
        const double v = m[row * 5] * r + m[row * 5 + 1] * g + m[row * 5 + 2] * b + m[row * 5 + 3] * a + m[row * 5 + 4];
        // Clamping comes after rounding and before the conversion to int: 260.4 rounds to 260 and
        // is cut to 255, while -3.2 rounds to -3 and becomes 0.
        out[row] = int(std::clamp(std::floor(v + 0.5), 0.0, 255.0));
    }
    return out;
}

TEST(StoryFilters, NamesOrderAndLookup) {
    // The order matters as well as the names, since the editor picks a filter by its index here;
    // the empty name at index 0 means no filter.
    EXPECT_EQ(filterNames(), (QStringList{"", "mono", "warm", "cool", "vintage", "vivid", "fade"}));
    EXPECT_EQ(labelKey(""), "story.filter.none");
    EXPECT_EQ(labelKey("fade"), "story.filter.fade");
    EXPECT_FALSE(storyColorFilter(""));
    EXPECT_FALSE(storyColorFilter("sepia"));
    EXPECT_FALSE(storyColorFilter("Mono")) << "names are exact";
}

TEST(StoryFilters, KnownPixels) {
    struct Case {
        const char* name;
        std::array<int, 4> in, out;
    };
    // Each pixel isolates one trait: mono gives a pure red equal channels, fade lifts black to 30,
    // warm lowers only the blue of white, and cool adds 15 to blue while leaving a
    // half-transparent alpha alone.
    for (const Case& c : std::vector<Case>{{"mono", {255, 0, 0, 255}, {54, 54, 54, 255}},
                                           {"fade", {0, 0, 0, 255}, {30, 30, 30, 255}},
                                           {"warm", {255, 255, 255, 255}, {255, 255, 207, 255}},
                                           {"cool", {0, 0, 0, 128}, {0, 0, 15, 128}}}) {
        const auto f = storyColorFilter(c.name);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->map(c.in[0], c.in[1], c.in[2], c.in[3]), c.out) << c.name;
    }
}

TEST(StoryFilters, TablesMatchTheMatricesWithinOneStep) {
    // The fixed seed gives the same pixels on each run with a given standard library, so a failure
    // can be repeated.
    std::mt19937 rng(57);
    std::uniform_int_distribution<int> byte(0, 255);
    // The first name is skipped because it is the empty one, for which there is no filter object.
    for (const QString& name : filterNames().mid(1)) {
        const auto f = storyColorFilter(name);
        ASSERT_TRUE(f);
        int worst = 0;
        for (int i = 0; i < 4000; ++i) {
            const int r = byte(rng), g = byte(rng), b = byte(rng), a = byte(rng);
            const auto want = exact(f->matrix(), r, g, b, a), got = f->map(r, g, b, a);
            for (int k = 0; k < 4; ++k) worst = std::max(worst, std::abs(want[k] - got[k]));
        }
        EXPECT_LE(worst, 1) << name.toStdString();
    }
}

TEST(StoryFilters, PicturesKeepTheirAlphaAndSize) {
    QImage picture(8, 4, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(255, 0, 0, 128));
    const QImage mono = storyColorFilter("mono")->applied(picture);
    EXPECT_EQ(mono.size(), picture.size());
    const QColor c = mono.pixelColor(3, 2);
    EXPECT_EQ(c.alpha(), 128);
    // The stored value is premultiplied: 54 * 128 / 255 is about 27, and turning that back gives
    // about 54. Rounding on the way can cost a step.
    EXPECT_NEAR(c.red(), 54, 1);
    EXPECT_EQ(c.red(), c.green());
    // This picture's pixels are never filled in, so only the size of the result can be checked.
    const QImage shown = filteredForShow(QImage(1080, 1920, QImage::Format_RGB32), QSize(506, 900), "vivid");
    EXPECT_EQ(shown.size(), QSize(506, 900));
    // Equal addresses mean that both images share one buffer. constBits is needed because bits
    // would detach the image and make a copy of its own.
    EXPECT_EQ(filteredForShow(picture, picture.size(), "").constBits(), picture.constBits()) << "no filter: no copy";
}

// A whole picture filtered gives every pixel map() gives, in each 32-bit
// format it keeps, with the rows shared out in bands (the picture is large
// enough for that); a premultiplied pixel is filtered as the colour it stands for.
TEST(StoryFilters, PicturesMatchThePixelMapInEveryFormat) {
    QImage noise(512, 300, QImage::Format_ARGB32);
    std::mt19937 rng(60);
    for (int y = 0; y < noise.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
        // All 32 bits are random, so alpha varies from pixel to pixel along with the colours.
        for (int x = 0; x < noise.width(); ++x) line[x] = quint32(rng());
    }
    // Opaque rows too: the premultiplied picture's common case.
    for (int y = 0; y < 40; ++y) {
        auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
        // Setting the top byte makes alpha 255 and leaves the random colours as they are.
        for (int x = 0; x < noise.width(); ++x) line[x] |= 0xff000000u;
    }
    for (const QImage::Format format :
         {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied}) {
        // Expected values are worked out from this converted picture, not from the noise, because
        // conversion itself changes pixels: RGB32 drops the alpha and premultiplying rounds the
        // colours.
        const QImage picture = noise.convertToFormat(format);
        for (const QString& name : filterNames().mid(1)) {
            SCOPED_TRACE(name.toStdString() + " in format " + std::to_string(int(format)));
            const auto f = storyColorFilter(name);
            ASSERT_TRUE(f);
            const QImage out = f->applied(picture);
            ASSERT_EQ(out.format(), format);
            // Mismatches are counted and checked once per picture, as a check for each pixel would
            // mean 512 * 300 = 153,600 of them for one filter and format.
            int wrong = 0;
            for (int y = 0; y < picture.height(); ++y) {
                const auto* in = reinterpret_cast<const quint32*>(picture.constScanLine(y));
                const auto* got = reinterpret_cast<const quint32*>(out.constScanLine(y));
                for (int x = 0; x < picture.width(); ++x) {
                    const bool pm = format == QImage::Format_ARGB32_Premultiplied;
                    const QRgb p = pm ? qUnpremultiply(in[x]) : in[x];
                    const auto c = f->map(qRed(p), qGreen(p), qBlue(p), qAlpha(p));
                    const QRgb want = qRgba(c[0], c[1], c[2], c[3]);
                    // The match must be exact, with no tolerance, so applied has to round like
                    // Qt's own qUnpremultiply and qPremultiply around the same map.
                    if ((pm ? qPremultiply(want) : want) != got[x]) ++wrong;
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

}  // namespace
