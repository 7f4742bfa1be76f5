#include "feed/story_filters.h"

#include <QHash>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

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

namespace {

// Every pixel of rows [from, to) through op, which maps a non-premultiplied
// pixel. A premultiplied picture is filtered where it is: opaque pixels are
// the same either way, the others are taken out of and put back into their
// alpha one by one, so no whole-picture conversion is needed.
template <typename Op>
void eachPixel(QImage& image, int from, int to, bool premultiplied, Op op) {
    const int w = image.width();
    const qsizetype stride = image.bytesPerLine();
    uchar* const bits = image.bits();
    for (int y = from; y < to; ++y) {
        auto* line = reinterpret_cast<quint32*>(bits + y * stride);
        if (!premultiplied) {
            for (int x = 0; x < w; ++x) line[x] = op(line[x]);
            continue;
        }
        for (int x = 0; x < w; ++x) {
            const quint32 p = line[x];
            line[x] = p >= 0xff000000u ? op(p) : qPremultiply(op(qUnpremultiply(p)));
        }
    }
}

// Rows [from, to) through the tables. Filters whose colours do not mix (each
// output reads only its own channel) and grey filters (three equal rows) take
// fewer look-ups; all give the same pixels.
void filterRows(QImage& image, const std::array<std::array<std::int32_t, 256>, 9>& t, const ColorFilter::Matrix& m,
                int from, int to) {
    const bool premultiplied = image.format() == QImage::Format_ARGB32_Premultiplied;
    const bool ownChannels = m[1] == 0 && m[2] == 0 && m[5] == 0 && m[7] == 0 && m[10] == 0 && m[11] == 0;
    const bool grey = !ownChannels && t[0] == t[3] && t[0] == t[6] && t[1] == t[4] && t[1] == t[7] &&
                      t[2] == t[5] && t[2] == t[8];
    if (ownChannels) {
        // One byte table per channel: the clamp is done once, here.
        std::array<std::array<quint8, 256>, 3> byte{};
        for (int v = 0; v < 256; ++v) {
            byte[0][v] = quint8(clampByte(t[0][v]));
            byte[1][v] = quint8(clampByte(t[3][0] + t[4][v]));
            byte[2][v] = quint8(clampByte(t[6][0] + t[8][v]));
        }
        eachPixel(image, from, to, premultiplied, [&byte](quint32 p) {
            return (p & 0xff000000u) | quint32(byte[0][(p >> 16) & 0xff]) << 16 |
                   quint32(byte[1][(p >> 8) & 0xff]) << 8 | byte[2][p & 0xff];
        });
    } else if (grey) {
        eachPixel(image, from, to, premultiplied, [&t](quint32 p) {
            const quint32 v = quint32(clampByte(t[0][(p >> 16) & 0xff] + t[1][(p >> 8) & 0xff] + t[2][p & 0xff]));
            return (p & 0xff000000u) | v << 16 | v << 8 | v;
        });
    } else {
        eachPixel(image, from, to, premultiplied, [&t](quint32 p) {
            const int r = int(p >> 16) & 0xff, g = int(p >> 8) & 0xff, b = int(p) & 0xff;
            return (p & 0xff000000u) | quint32(clampByte(t[0][r] + t[1][g] + t[2][b])) << 16 |
                   quint32(clampByte(t[3][r] + t[4][g] + t[5][b])) << 8 |
                   quint32(clampByte(t[6][r] + t[7][g] + t[8][b]));
        });
    }
}

}  // namespace

void ColorFilter::apply(QImage& image) const {
    if (image.isNull()) return;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32 &&
        image.format() != QImage::Format_ARGB32_Premultiplied)
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.bits();  // detached once, before the rows are shared out
    const int h = image.height();
    // A large picture is shared out in bands to idle pool threads; the calling
    // thread takes the first band and any band no thread was free for. Inside
    // a pool thread everything runs here, so a full pool never waits on itself.
    QThreadPool* pool = QThreadPool::globalInstance();
    const qint64 pixels = qint64(image.width()) * h;
    const int bands = pool->contains(QThread::currentThread())
                          ? 1
                          : int(std::clamp<qint64>(pixels / 65'536, 1, std::min(4, pool->maxThreadCount() + 1)));
    if (bands == 1) {
        filterRows(image, *lut_, m_, 0, h);
        return;
    }
    QSemaphore done;
    int started = 0;
    for (int i = 1; i < bands; ++i) {
        const int from = h * i / bands, to = h * (i + 1) / bands;
        if (pool->tryStart([&image, &done, this, from, to] {
                filterRows(image, *lut_, m_, from, to);
                done.release();
            }))
            ++started;
        else
            filterRows(image, *lut_, m_, from, to);
    }
    filterRows(image, *lut_, m_, 0, h / bands);
    done.acquire(started);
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
