#pragma once
// The seven colour filters of stories, in their fixed order (the editor's
// strip, index 0..6): none, mono, warm, cool, vintage, vivid, fade. Each
// named filter is a 4 x 5 colour matrix over non-premultiplied channels
// (alpha unchanged), applied here through per-channel lookup tables.
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace fenk::filters {

// "", "mono", "warm", "cool", "vintage", "vivid", "fade".
const QStringList& filterNames();
// "story.filter." + name, or "story.filter.none" for the empty name.
QString labelKey(const QString& name);

class ColorFilter {
public:
    using Matrix = std::array<double, 20>;  // rows R, G, B, A; columns R, G, B, A, offset
    explicit ColorFilter(const Matrix& m);
    const Matrix& matrix() const { return m_; }
    // One pixel (0..255 each), rounded and clamped.
    std::array<int, 4> map(int r, int g, int b, int a) const;
    // Filters the picture in place: 32-bit RGB, ARGB and premultiplied ARGB
    // stay as they are; any other format becomes ARGB32 (RGB32 without alpha).
    void apply(QImage& image) const;
    QImage applied(QImage image) const {
        apply(image);
        return image;
    }

private:
    Matrix m_;
    // Fixed-point contributions (x 65536) of each input channel to each
    // output colour; the offset and rounding sit in the red input's table.
    std::shared_ptr<const std::array<std::array<std::int32_t, 256>, 9>> lut_;
};

// The filter of that name; nothing for "" and for names not in the table.
std::optional<ColorFilter> storyColorFilter(const QString& name);

// A frame as shown: scaled to the size it is shown at (the caller fits it),
// then filtered.
QImage filteredForShow(const QImage& frame, QSize shown, const QString& name);

}  // namespace fenk::filters
