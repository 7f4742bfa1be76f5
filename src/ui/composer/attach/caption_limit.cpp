#include "ui/composer/attach/caption_limit.h"

#include "im/kinds/caption.h"

namespace fenk::ui::caption_limit {

int codePoints(const QString& text) {
    return kMax - caption::captionLeft(text);
}

QString firstCodePoints(const QString& text, int n) {
    qsizetype i = 0;
    for (int taken = 0; i < text.size() && taken < n; ++taken)
        i += (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
    return text.left(i);
}

QString fit(const QString& caption) {
    return codePoints(caption) <= kMax ? caption : firstCodePoints(caption, kMax);
}

Edit formatEdit(const QString& old, const QString& now) {
    if (codePoints(now) <= kMax) return {now, -1, true};
    if (codePoints(old) >= kMax) return {old, -1, false};
    // The inserted run: what lies between the common start and the common end.
    qsizetype head = 0;
    while (head < old.size() && head < now.size() && old[head] == now[head]) ++head;
    if (head > 0 && now[head - 1].isHighSurrogate()) --head;
    qsizetype tail = 0;
    while (tail < old.size() - head && tail < now.size() - head &&
           old[old.size() - 1 - tail] == now[now.size() - 1 - tail])
        ++tail;
    if (tail > 0 && now[now.size() - tail].isLowSurrogate()) --tail;
    const QString before = now.left(head);
    const QString after = now.right(tail);
    const QString inserted = now.mid(head, now.size() - head - tail);
    const int room = kMax - codePoints(before) - codePoints(after);
    const QString kept = firstCodePoints(inserted, std::max(0, room));
    return {before + kept + after, int(before.size() + kept.size()), true};
}

}  // namespace fenk::ui::caption_limit
