#pragma once
// What the bubble rows draw for reactions: the chips under a bubble (emoji
// and count, mine marked; a tap toggles that reaction) and the round hover
// button beside a bubble that opens the reaction menu.
#include <QRect>
#include <QString>

#include <utility>
#include <vector>

class QPainter;

namespace fenk::ui::chat::reactions {

struct ReactionChip {
    QString emoji;
    int count = 0;
    bool mine = false;
    QRect rect;  // within the chips' box
};

struct ReactionChips {
    std::vector<ReactionChip> chips;
    QSize size;
    bool empty() const { return chips.empty(); }
    // The emoji of the chip at a point of the box, "" for none.
    QString hit(const QPoint& local) const;
    void paint(QPainter& p, QPoint topLeft) const;
};

// Chips left to right, wrapping within maxWidth.
ReactionChips layoutReactionChips(const std::vector<std::pair<QString, int>>& shown,
                                  const QString& mine, int maxWidth);

constexpr int kReactButtonSize = 30;
constexpr int kReactButtonGap = 4;
// The button's box beside a bubble: before it (leading) or after it, centred.
QRect reactButtonRect(const QRect& bubble, bool leading);
void paintReactButton(QPainter& p, const QRect& box, double opacity);

}  // namespace fenk::ui::chat::reactions
