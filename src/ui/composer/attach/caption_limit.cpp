/*
 * Measures and cuts captions by code point, although QString indexes UTF-16 units.
 */
#include "ui/composer/attach/caption_limit.h"

#include "im/kinds/caption.h"

namespace fenk::ui::caption_limit {

int codePoints(const QString& text) {
    return kMax - caption::captionLeft(text);
}

QString firstCodePoints(const QString& text, int n) {
    qsizetype i = 0;
    // A surrogate pair is stepped over as one, so the cut never splits it: "a" plus an emoji with
    // n = 2 ends at i = 3.
    for (int taken = 0; i < text.size() && taken < n; ++taken)
        i += (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
    return text.left(i);
}

QString fit(const QString& caption) {
    return codePoints(caption) <= kMax ? caption : firstCodePoints(caption, kCut);
}

Edit formatEdit(const QString& old, const QString& now) {
    if (codePoints(now) <= kMax) return {now, -1, true};
    // An old text of exactly 1024 already counts as full.
    if (codePoints(old) >= kMax) return {old, -1, false};
    const QString kept = firstCodePoints(now, kCut);
    return {kept, int(kept.size()), true};
}

}  // namespace fenk::ui::caption_limit
