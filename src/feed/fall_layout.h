#pragma once
// Where the cards of a two-column notes waterfall go. A card joins the
// column whose running sum of estimated heights (cover ratio, 0.6 without a
// cover, plus 0.32 for its text) is smaller, ties left: the same choice as
// feed::waterfall, but kept up to date one card at a time, so a further page
// places only its own cards. Pixel boxes follow from the column width; the
// cards in a band of the content are found by binary search per column.
#include <QList>
#include <QRect>

#include <optional>

namespace fenk::feed {

struct FallCard {
    std::optional<double> ratio{};  // cover height / width; none: no cover
    bool hasText = false;           // a title or text line under the cover
};

class FallLayout {
public:
    static constexpr int kGap = 10;
    static constexpr int kMargin = 12;
    static constexpr int kAuthorRow = 30;
    static constexpr int kTextLines = 44;  // two lines under a cover
    static constexpr int kTextBox = 120;   // the text box of a card without a cover

    // The column width follows from the whole width; everything is placed again.
    void setWidth(int width);
    int width() const { return width_; }
    int columnWidth() const { return column_; }
    void clear();
    // Places cards after the ones already placed.
    void append(const QList<FallCard>& cards);
    // Places all cards again (a refresh, a removed or replaced card).
    void reset(const QList<FallCard>& cards);

    int count() const { return int(boxes_.size()); }
    const QRect& box(int index) const { return boxes_[index]; }
    int column(int index) const { return columns_[index]; }
    // Height of the two columns, top offset included.
    int contentHeight() const;
    void setTop(int top);  // room above the columns (a header)
    // Card indexes whose boxes meet [top, bottom), in list order.
    QList<int> inBand(int top, int bottom) const;
    // The card under a point of the content, or -1.
    int at(const QPoint& point) const;
    // Pixel height of a card of the given column width.
    static int heightOf(const FallCard& card, int columnWidth);

private:
    void place(const FallCard& card);

    int width_ = 0, column_ = 0, top_ = 0;
    double sums_[2] = {0, 0};
    int bottoms_[2] = {0, 0};
    QList<FallCard> cards_;
    QList<QRect> boxes_;
    QList<int> columns_;
    QList<int> byColumn_[2];  // card indexes of each column, top to bottom
};

}  // namespace fenk::feed
