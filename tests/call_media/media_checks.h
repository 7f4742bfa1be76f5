#pragma once
// What the media tests check in what was heard and seen: a tone's power in a
// recording and a test picture's background colour.
#include <QColor>
#include <QFile>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace fenk::test::media_checks {

// Power of one frequency in 16-bit mono samples at 48 kHz (Goertzel).
inline double powerAt(const std::vector<qint16>& samples, double hz) {
    const double w = 2 * M_PI * hz / 48000.0, k = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (qint16 x : samples) {
        const double s0 = x + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return (s1 * s1 + s2 * s2 - k * s1 * s2) / double(std::max<size_t>(samples.size(), 1));
}

// The samples of a recording after its header, the first half second left out.
inline std::vector<qint16> heard(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.readAll();
    if (bytes.size() < 44 || !bytes.startsWith("RIFF")) return {};
    std::vector<qint16> out;
    for (qsizetype i = 44 + 48000; i + 1 < bytes.size(); i += 2)
        out.push_back(qint16(quint8(bytes[i]) | (quint8(bytes[i + 1]) << 8)));
    return out;
}

// The picture's most common colour (the ball covers little of it): the test
// pictures differ in it. Coded video shifts colours a little.
inline QRgb background(const QImage& frame) {
    std::map<QRgb, int> seen;
    for (int y = 1; y < 8; ++y)
        for (int x = 1; x < 8; ++x) {
            const QColor c = frame.pixelColor(x * frame.width() / 8, y * frame.height() / 8);
            ++seen[qRgb(c.red() / 32 * 32, c.green() / 32 * 32, c.blue() / 32 * 32)];
        }
    return std::max_element(seen.begin(), seen.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
}

inline bool near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 32 && std::abs(qGreen(a) - qGreen(b)) <= 32 &&
           std::abs(qBlue(a) - qBlue(b)) <= 32;
}


}  // namespace fenk::test::media_checks
