// The ring sounds, made here rather than shipped: each tone is a short phrase
// of a few decaying partials (a bell, a pluck, a marimba bar...), about two
// seconds of 16-bit mono at 22.05 kHz, written once into the cache folder.
#include "calls/ringtones.h"

#include <QtEndian>

#include <cmath>
#include <vector>

namespace fenk::calls::ringtones {
namespace {

constexpr int kRate = 22050;

struct Voice {
    std::vector<double> partials;  // multiples of the note's frequency
    double decay;                  // per second
};

struct Tone {
    const char* id;
    Voice voice;
    std::vector<double> notes;  // Hz; 0 is a rest
    double step;                // seconds per note
};

const std::vector<Tone>& tones() {
    static const std::vector<Tone> all = {
        {"moonlit_night", {{1, 2, 3}, 3.0}, {659.3, 784.0, 987.8, 784.0, 659.3, 0}, 0.28},
        {"dawn_piano", {{1, 2, 3, 4}, 4.0}, {523.3, 659.3, 784.0, 1046.5, 0, 0}, 0.25},
        {"starlight_musicbox", {{1, 4, 6.5}, 5.0}, {1046.5, 1318.5, 1568.0, 1318.5, 2093.0, 0}, 0.2},
        {"bamboo_marimba", {{1, 4, 9.2}, 8.0}, {392.0, 440.0, 523.3, 440.0, 392.0, 0}, 0.2},
        {"wind_chimes", {{1, 2.76, 5.4}, 1.5}, {1568.0, 1760.0, 2093.0, 1975.5, 0, 0}, 0.3},
        {"handbells", {{1, 2.4, 3}, 2.5}, {784.0, 659.3, 523.3, 392.0, 0, 0}, 0.32},
        {"spring_pluck", {{1, 2, 3, 5}, 9.0}, {587.3, 740.0, 880.0, 740.0, 587.3, 0}, 0.16},
        {"warm_epiano", {{1, 2, 7}, 3.5}, {349.2, 440.0, 523.3, 659.3, 0, 0}, 0.3},
        {"clear_ping", {{1, 3}, 6.0}, {1760.0, 0, 1760.0, 0, 0, 0}, 0.22},
        {"retro_bells", {{1, 2, 2.5}, 2.0}, {880.0, 880.0, 0, 880.0, 880.0, 0}, 0.18},
        // The ringback: a steady 425 Hz burst, then silence.
        {"ringback", {{1}, 0.0}, {425.0, 425.0, 425.0, 425.0, 0, 0, 0, 0, 0, 0}, 0.25},
    };
    return all;
}

QByteArray wav(const std::vector<qint16>& samples) {
    QByteArray out;
    auto u32 = [&out](quint32 v) { v = qToLittleEndian(v); out.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&out](quint16 v) { v = qToLittleEndian(v); out.append(reinterpret_cast<const char*>(&v), 2); };
    const quint32 bytes = quint32(samples.size() * 2);
    out.append("RIFF");
    u32(36 + bytes);
    out.append("WAVEfmt ");
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    out.append("data");
    u32(bytes);
    for (qint16 s : samples) u16(quint16(s));
    return out;
}

}  // namespace

QByteArray synthesise(const QString& asset) {
    const QString id = asset.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0);
    for (const Tone& t : tones()) {
        if (id != QLatin1String(t.id)) continue;
        const int perNote = int(t.step * kRate);
        std::vector<double> mix(size_t(perNote) * t.notes.size() + kRate / 2, 0.0);
        for (size_t n = 0; n < t.notes.size(); ++n) {
            const double f = t.notes[n];
            if (f <= 0) continue;
            // A note rings on past its step; the ringback's bursts are cut to their step.
            const int length = t.voice.decay > 0 ? int(mix.size() - n * perNote) : perNote;
            for (int i = 0; i < length; ++i) {
                const double time = double(i) / kRate;
                const double attack = std::min(1.0, time * 200.0);
                const double env = attack * std::exp(-t.voice.decay * time);
                double v = 0;
                for (size_t k = 0; k < t.voice.partials.size(); ++k)
                    v += std::sin(2 * M_PI * f * t.voice.partials[k] * time) / double(k + 1);
                mix[n * perNote + size_t(i)] += v * env;
            }
        }
        std::vector<qint16> samples(mix.size());
        for (size_t i = 0; i < mix.size(); ++i)
            samples[i] = qint16(std::clamp(mix[i] * 0.25, -1.0, 1.0) * 32767);
        return wav(samples);
    }
    return {};
}

}  // namespace fenk::calls::ringtones
