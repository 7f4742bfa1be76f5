#include "feed/story_filters.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace fenk::filters {
namespace {

constexpr double kOne = 65536.0;

const QHash<QString, ColorFilter::Matrix>& matrices() {
    static const QHash<QString, ColorFilter::Matrix> table = {
        {"mono", {0.2126, 0.7152, 0.0722, 0, 0, 0.2126, 0.7152, 0.0722, 0, 0, 0.2126, 0.7152, 0.0722, 0, 0, 0, 0, 0, 1, 0}},
        {"warm", {1.1, 0, 0, 0, 10, 0, 1.0, 0, 0, 5, 0, 0, 0.85, 0, -10, 0, 0, 0, 1, 0}},
        {"cool", {0.9, 0, 0, 0, -5, 0, 1.0, 0, 0, 0, 0, 0, 1.15, 0, 15, 0, 0, 0, 1, 0}},
        {"vintage",
         {0.6358, 0.4614, 0.1134, 0, 0, 0.2094, 0.8116, 0.1008, 0, 0, 0.1632, 0.3204, 0.4786, 0, 0, 0, 0, 0, 1, 0}},
        {"vivid",
         {1.31496, -0.28608, -0.02888, 0, 0, -0.08504, 1.11392, -0.02888, 0, 0, -0.08504, -0.28608, 1.37112, 0, 0, 0, 0,
          0, 1, 0}},
        {"fade",
         {0.649213, 0.182376, 0.018411, 0, 30, 0.054213, 0.777376, 0.018411, 0, 30, 0.054213, 0.182376, 0.613411, 0, 30,
          0, 0, 0, 1, 0}},
    };
    return table;
}

inline int clampByte(std::int32_t fixed) {
    const int v = fixed >> 16;
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

}  // namespace

const QStringList& filterNames() {
    static const QStringList names = {"", "mono", "warm", "cool", "vintage", "vivid", "fade"};
    return names;
}

QString labelKey(const QString& name) {
    return QStringLiteral("story.filter.") + (name.isEmpty() ? QStringLiteral("none") : name);
}

ColorFilter::ColorFilter(const Matrix& m) : m_(m) {
    auto lut = std::make_shared<std::array<std::array<std::int32_t, 256>, 9>>();
    for (int out = 0; out < 3; ++out)
        for (int in = 0; in < 3; ++in)
            for (int v = 0; v < 256; ++v) {
                double x = m[out * 5 + in] * v;
                if (in == 0) x += m[out * 5 + 4] + 0.5;  // offset and rounding once per channel
                (*lut)[out * 3 + in][v] = std::int32_t(std::floor(x * kOne));
            }
    lut_ = std::move(lut);
}

std::array<int, 4> ColorFilter::map(int r, int g, int b, int a) const {
    const auto& t = *lut_;
    return {clampByte(t[0][r] + t[1][g] + t[2][b]), clampByte(t[3][r] + t[4][g] + t[5][b]),
            clampByte(t[6][r] + t[7][g] + t[8][b]), a};
}

void ColorFilter::apply(QImage& image) const {
    if (image.isNull()) return;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const auto& t = *lut_;
    const int w = image.width(), h = image.height();
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb p = line[x];
            const int r = qRed(p), g = qGreen(p), b = qBlue(p);
            line[x] = qRgba(clampByte(t[0][r] + t[1][g] + t[2][b]), clampByte(t[3][r] + t[4][g] + t[5][b]),
                            clampByte(t[6][r] + t[7][g] + t[8][b]), qAlpha(p));
        }
    }
}

std::optional<ColorFilter> storyColorFilter(const QString& name) {
    // Tables are built once per filter and shared by its copies.
    static QHash<QString, ColorFilter> built;
    if (const auto it = built.constFind(name); it != built.constEnd()) return *it;
    const auto m = matrices().constFind(name);
    if (m == matrices().constEnd()) return std::nullopt;
    return *built.insert(name, ColorFilter(*m));
}

QImage filteredForShow(const QImage& frame, QSize shown, const QString& name) {
    QImage out = frame.size() == shown ? frame
                                       : frame.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (const auto filter = storyColorFilter(name)) filter->apply(out);
    return out;
}

}  // namespace fenk::filters
