/*
 * Holds the light and dark palettes and the colour arithmetic built on them. Both palettes are
 * filled by position and built on first use, while a table of names and member pointers lets other
 * code walk the tokens without listing them. Blending two palettes runs through that table, so the
 * struct, the table and both palettes must change together.
 */
#include "ui/theme/tokens.h"

#include <algorithm>
#include <cmath>

namespace fenk::ui {
namespace {

// fromRgba keeps the top byte as alpha; the plain QColor(QRgb) constructor would drop it and make
// the capsule opaque.
QColor argb(quint32 v) {
    return QColor::fromRgba(v);
}

// Values follow the declaration order of Tg, so a token inserted in the middle shifts the later
// ones. The eleventh, 0xE65E5654, is capsule with alpha 230 of 255.
Tg makeLight() {
    return Tg{
        argb(0xFFC83A27), argb(0xFFFFFFFF), argb(0xFFC83A27), argb(0xFFFFFFFF), argb(0xFF1F1B1A),
        argb(0xFF4F4846), argb(0xFF6B6360), argb(0xFFEEE8E6), argb(0xFFF6F1EF), argb(0xFFC62D32),
        argb(0xE65E5654), argb(0xFFFFFFFF), argb(0xFF1F1B1A), argb(0xFF6B6360), argb(0xFFFFE3DC),
        argb(0xFF3A1712), argb(0xFF7A4A40), argb(0xFFFFFFFF), argb(0xFFF6F3F2), argb(0xFFFBF7F5),
        argb(0xFF0A6BC0), argb(0xFF0A5CA6), argb(0xFFD9D2D0), argb(0xFF2E2A29),
    };
}

Tg makeDark() {
    return Tg{
        argb(0xFFFF7B66), argb(0xFF1A0D0A), argb(0xFFFF7B66), argb(0xFF1A0D0A), argb(0xFFF1EEED),
        argb(0xFFB8B1AF), argb(0xFF9E9693), argb(0xFF2B2725), argb(0xFF221E1D), argb(0xFFFA6863),
        argb(0xE63C3735), argb(0xFF272423), argb(0xFFF1EEED), argb(0xFFA39B98), argb(0xFF4A2620),
        argb(0xFFF8E7E3), argb(0xFFD9B3AB), argb(0xFF121011), argb(0xFF0D0B0B), argb(0xFF110D0C),
        argb(0xFF7CC0FF), argb(0xFF8CC8FF), argb(0xFF3A3634), argb(0xFFD2CDCB),
    };
}

// Undoes the sRGB curve for one channel in 0 to 1, since luminance weights apply to linear light.
double channelLuminance(double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

const Tg& Tg::light() {
    static const Tg t = makeLight();
    return t;
}

const Tg& Tg::dark() {
    static const Tg t = makeDark();
    return t;
}

// A token missing here would keep the colour of a in lerp and leave its style sheet slot unfilled.
const std::array<Tg::Field, 24>& Tg::fields() {
    static const std::array<Field, 24> f{{
        {"accent", &Tg::accent},
        {"onAccent", &Tg::onAccent},
        {"badge", &Tg::badge},
        {"onBadge", &Tg::onBadge},
        {"textMain", &Tg::textMain},
        {"textSoft", &Tg::textSoft},
        {"textMuted", &Tg::textMuted},
        {"line", &Tg::line},
        {"fill", &Tg::fill},
        {"danger", &Tg::danger},
        {"capsule", &Tg::capsule},
        {"bubbleIn", &Tg::bubbleIn},
        {"bubbleInText", &Tg::bubbleInText},
        {"bubbleInMeta", &Tg::bubbleInMeta},
        {"bubbleOut", &Tg::bubbleOut},
        {"bubbleOutText", &Tg::bubbleOutText},
        {"bubbleOutMeta", &Tg::bubbleOutMeta},
        {"bg", &Tg::bg},
        {"bgGrouped", &Tg::bgGrouped},
        {"chatBg", &Tg::chatBg},
        {"readTick", &Tg::readTick},
        {"readTickOut", &Tg::readTickOut},
        {"badgeMuted", &Tg::badgeMuted},
        {"onBadgeMuted", &Tg::onBadgeMuted},
    }};
    return f;
}

Tg Tg::lerp(const Tg& a, const Tg& b, double t) {
    Tg out = a;
    for (const auto& f : fields()) out.*f.member = mixColor(a.*f.member, b.*f.member, t);
    return out;
}

// Values of t outside 0 to 1 give an end colour exactly, so an animation lands on the true token.
QColor mixColor(const QColor& a, const QColor& b, double t) {
    if (t <= 0) return a;
    if (t >= 1) return b;
    auto ch = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QColor(ch(a.red(), b.red()), ch(a.green(), b.green()), ch(a.blue(), b.blue()),
                  ch(a.alpha(), b.alpha()));
}

QColor onColor(const QColor& c) {
    const double l = 0.2126 * channelLuminance(c.redF()) + 0.7152 * channelLuminance(c.greenF()) +
                     0.0722 * channelLuminance(c.blueF());
    // Equals a luminance of at most about 0.337. Mid grey 0x808080 has about 0.216 and gets white.
    const bool dark = (l + 0.05) * (l + 0.05) <= 0.15;
    return dark ? QColor::fromRgba(0xFFFFFFFF) : QColor::fromRgba(0xFF1F1B1A);
}

}  // namespace fenk::ui
