/*
 * Lays out, hit-tests and paints the reaction chips under a bubble, and places and paints the
 * round button beside it. layoutReactionChips fixes the rectangles relative to the chips' own box;
 * hit and paint both work from those, so a tap lands on what was drawn. Painting measures the
 * emoji again with the same fonts as the layout, so the two must stay in step.
 */
#include "ui/chat/reactions/reaction_chips.h"

#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/kit/shaped_text.h"

#include <QPainter>

namespace fenk::ui::chat::reactions {

namespace {

constexpr int kChipHeight = 26, kChipPad = 8, kChipGap = 4, kChipInner = 4;

QFont chipEmojiFont() {
    return uiFont(15);
}
QFont chipCountFont() {
    return uiFont(12.5, 600);
}

}  // namespace

ReactionChips layoutReactionChips(const std::vector<std::pair<QString, int>>& shown,
                                  const QString& mine, int maxWidth) {
    ReactionChips out;
    const QFont emojiFont = chipEmojiFont(), countFont = chipCountFont();
    int x = 0, y = 0, widest = 0;
    for (const auto& [emoji, count] : shown) {
        const int w = kChipPad + shapedWidth(emojiFont, emoji) + kChipInner +
                      shapedWidth(countFont, QString::number(count)) + kChipPad;
        // With maxWidth 200 and chips 60 wide, three start at 0, 64 and 128; a fourth at 192 would
        // end at 252, so it moves to x 0, y 30. The x > 0 test lets a chip wider than maxWidth
        // stand alone in its row instead of leaving an empty one above.
        if (x > 0 && x + w > maxWidth) {
            x = 0;
            y += kChipHeight + kChipGap;
        }
        out.chips.push_back({emoji, count, emoji == mine, QRect(x, y, w, kChipHeight)});
        x += w + kChipGap;
        // The gap after the last chip is taken off; in the example above the box is 188 wide and
        // 56 high.
        widest = std::max(widest, x - kChipGap);
    }
    out.size = out.chips.empty() ? QSize() : QSize(widest, y + kChipHeight);
    return out;
}

QString ReactionChips::hit(const QPoint& local) const {
    // The point must already be relative to the box; the gaps between chips match nothing.
    for (const auto& c : chips)
        if (c.rect.contains(local)) return c.emoji;
    return {};
}

void ReactionChips::paint(QPainter& p, QPoint topLeft) const {
    const Tg& tg = TgX::tg();
    const QFont emojiFont = chipEmojiFont(), countFont = chipCountFont();
    p.save();
    for (const auto& c : chips) {
        // The half-pixel inset centres a 1 px outline on whole pixels, which keeps it sharp.
        const QRectF r = QRectF(c.rect.translated(topLeft)).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = c.mine ? tg.accent : tg.bubbleIn;
        if (c.mine) fill.setAlphaF(0.22);
        // My chip gets the opaque bubble colour first and the 22% accent over it, so the tint does
        // not depend on what lies behind the chip.
        p.setBrush(c.mine ? QColor(tg.bubbleIn) : fill);
        p.setPen(c.mine ? QPen(tg.accent, 1.2) : QPen(tg.line, 1));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        if (c.mine) {
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        }
        const int ew = shapedWidth(emojiFont, c.emoji);
        p.setPen(tg.textMain);
        drawShapedText(p, QRectF(r.left() + kChipPad, r.top(), ew, r.height()), Qt::AlignCenter, emojiFont, c.emoji);
        p.setPen(c.mine ? tg.accent : tg.textSoft);
        drawShapedText(p, QRectF(r.left() + kChipPad + ew + kChipInner, r.top(),
                                 r.width() - 2 * kChipPad - ew - kChipInner, r.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, countFont, QString::number(c.count));
    }
    p.restore();
}

QRect reactButtonRect(const QRect& bubble, bool leading) {
    const int y = bubble.center().y() - kReactButtonSize / 2;
    // A bubble with left 100 and width 200 puts the button at 66 when leading, or at 304 when
    // after it. QRect's right() is 299 here, the last pixel inside, hence the extra 1.
    const int x = leading ? bubble.left() - kReactButtonGap - kReactButtonSize
                          : bubble.right() + 1 + kReactButtonGap;
    return QRect(x, y, kReactButtonSize, kReactButtonSize);
}

void paintReactButton(QPainter& p, const QRect& box, double opacity) {
    if (opacity <= 0) return;
    const Tg& tg = TgX::tg();
    p.save();
    // Applies to all that follows, so disc and face fade as one.
    p.setOpacity(opacity);
    p.setPen(QPen(tg.line, 1));
    p.setBrush(tg.bg);
    p.drawEllipse(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5));
    // A smiley of 20 px: the face's outline, two eyes and a smile.
    QColor ink = tg.textMain;
    ink.setAlphaF(0.6);
    const QRectF face(box.center().x() - 9.5, box.center().y() - 9.5, 19, 19);
    p.setPen(QPen(ink, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(face);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(face.center().x() - 3.3, face.center().y() - 2.2), 1.4, 1.6);
    p.drawEllipse(QPointF(face.center().x() + 3.3, face.center().y() - 2.2), 1.4, 1.6);
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
    // Starting at -20 and sweeping -140 runs along the bottom, which makes the smile.
    p.drawArc(QRectF(face.center().x() - 5, face.center().y() - 3.5, 10, 9), -20 * 16, -140 * 16);
    p.restore();
}

}  // namespace fenk::ui::chat::reactions
