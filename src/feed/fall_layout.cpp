/*
 * Places cards one at a time into two columns and finds those in a band or under a point. Placing
 * a card needs only the running sums and the column bottoms, while a new width or top replays all
 * cards through reset. Cards, boxes and columns grow together, so one index fits all three lists.
 */
#include "feed/fall_layout.h"

#include <algorithm>

namespace fenk::feed {

int FallLayout::heightOf(const FallCard& card, int columnWidth) {
    if (!card.ratio) return kTextBox + kAuthorRow;
    // Adding 0.5 rounds to the nearest pixel: width 171 and ratio 1.333 give 228, and with text
    // 228 + 44 + 30 = 302.
    return int(columnWidth * *card.ratio + 0.5) + (card.hasText ? kTextLines : 0) + kAuthorRow;
}

void FallLayout::setWidth(int width) {
    if (width == width_) return;
    width_ = width;
    column_ = std::max(0, (width - 2 * kMargin - kGap) / 2);
    // Passes a copy, because reset clears cards_ before it reads its argument.
    reset(QList<FallCard>(cards_));
}

void FallLayout::setTop(int top) {
    if (top == top_) return;
    top_ = top;
    reset(QList<FallCard>(cards_));
}

void FallLayout::clear() {
    sums_[0] = sums_[1] = 0;
    bottoms_[0] = bottoms_[1] = top_;
    cards_.clear();
    boxes_.clear();
    columns_.clear();
    byColumn_[0].clear();
    byColumn_[1].clear();
}

void FallLayout::reset(const QList<FallCard>& cards) {
    clear();
    cards_.reserve(cards.size());
    boxes_.reserve(cards.size());
    columns_.reserve(cards.size());
    append(cards);
}

void FallLayout::append(const QList<FallCard>& cards) {
    // No exact reserve here: growing to the exact size would copy every
    // placed card on each page; the lists' own growth keeps a page cheap.
    for (const FallCard& c : cards) place(c);
}

void FallLayout::place(const FallCard& card) {
    // Compares estimates, not pixels, so a card keeps its column when the width changes.
    const int col = sums_[1] < sums_[0] ? 1 : 0;
    sums_[col] += card.ratio.value_or(0.6) + 0.32;
    const int h = heightOf(card, column_);
    const int x = kMargin + col * (column_ + kGap);
    const int index = int(cards_.size());
    cards_.append(card);
    boxes_.append(QRect(x, bottoms_[col], column_, h));
    columns_.append(col);
    byColumn_[col].append(index);
    bottoms_[col] += h + kGap;
}

int FallLayout::contentHeight() const {
    return std::max(bottoms_[0], bottoms_[1]);
}

QList<int> FallLayout::inBand(int top, int bottom) const {
    QList<int> out;
    // QRect::bottom() is top + height - 1: a box at 0 of height 10 ends at 9 and is outside a band
    // from 10.
    for (const auto& list : byColumn_) {
        // The first card whose bottom is below top; then on until a card starts at bottom.
        auto it = std::partition_point(list.begin(), list.end(),
                                       [&](int i) { return boxes_[i].bottom() < top; });
        for (; it != list.end() && boxes_[*it].top() < bottom; ++it) out.append(*it);
    }
    // The columns were collected one after the other, so list order has to be restored.
    std::sort(out.begin(), out.end());
    return out;
}

int FallLayout::at(const QPoint& point) const {
    for (int i : inBand(point.y(), point.y() + 1))
        if (boxes_[i].contains(point)) return i;
    return -1;
}

}  // namespace fenk::feed
