// The inline keyboard under a bot's bubble: rows of equal buttons on the
// chat's capsule colour, a north-east arrow on link buttons, a ring in place
// of the label while a button waits for the bot's answer.
#include "ui/chat/bot/bot_blocks.h"
#include "ui/chat/bot/bot_view_states.h"

#include "api/records/bot_payload.h"
#include "ui/theme/theme_controller.h"

#include <QFontMetricsF>

#include <cmath>
#include <QPainter>
#include <QPainterPath>

namespace fenk::ui::chat::botui {
namespace {

// kKeyTop is a gap above each row, so a row takes 39 px in all. kKeySide applies to both sides of
// a button, which puts neighbours 3 px apart.
constexpr qreal kKeyHeight = 36, kKeySide = 1.5, kKeyTop = 3;
constexpr qreal kKeyLabelPx = 14.5;

// Two strokes in one path: the shaft from bottom left to top right, then the corner that forms its
// head.
void paintNorthEast(QPainter& p, const QRectF& box, const QColor& color) {
    QPainterPath path;
    path.moveTo(box.left() + 2, box.bottom() - 2);
    path.lineTo(box.right() - 2, box.top() + 2);
    path.moveTo(box.left() + 4, box.top() + 2);
    path.lineTo(box.right() - 2, box.top() + 2);
    path.lineTo(box.right() - 2, box.bottom() - 4);
    p.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

}  // namespace

struct BotKeyboardBlock::Rows {
    QList<QList<BotButton>> buttons;
};

// Buttons in a row share its width equally, so a row needs its widest label times its count:
// labels 40 and 70 wide need (70 + 28) * 2 = 196. The neediest row sets the width, up to maxWidth.
// The lists are read from rows_ because the parameter has been moved from.
BotKeyboardBlock::BotKeyboardBlock(QList<QList<BotButton>> buttons, QString msgID,
                                   const BotViewStates* states, int maxWidth)
    : rows_(std::make_unique<Rows>(Rows{std::move(buttons)})), msgID_(std::move(msgID)), states_(states) {
    const QFontMetricsF fm(rows::rowFont(kKeyLabelPx, 500));
    qreal natural = 0;
    for (const auto& row : rows_->buttons) {
        qreal widestButton = 0;
        for (const BotButton& b : row) widestButton = std::max(widestButton, fm.horizontalAdvance(b.text) + 28);
        natural = std::max(natural, widestButton * row.size());
    }
    width_ = std::min(maxWidth, int(std::ceil(natural)));
}

// Defined here because unique_ptr needs the complete Rows type to delete it.
BotKeyboardBlock::~BotKeyboardBlock() = default;

QSize BotKeyboardBlock::size() const {
    return QSize(width_, int(rows_->buttons.size() * (kKeyHeight + kKeyTop)));
}

// The one source of geometry for paint() and hit(), relative to the block's top left. At width 196
// with two buttons, row 0, column 1 gives x 99.5, y 3, width 95. value() yields an empty list for
// a row out of range, hence the empty rect.
QRectF BotKeyboardBlock::buttonRect(int row, int column) const {
    const int count = int(rows_->buttons.value(row).size());
    if (count == 0) return {};
    const qreal share = qreal(width_) / count;
    return QRectF(column * share + kKeySide, row * (kKeyHeight + kKeyTop) + kKeyTop, share - 2 * kKeySide,
                  kKeyHeight);
}

void BotKeyboardBlock::paint(QPainter& p, const QRect& box, const rows::SideColors&) const {
    const Tg& tg = TgX::tg();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = rows::rowFont(kKeyLabelPx, 500);
    const QFontMetricsF fm(font);
    for (int r = 0; r < rows_->buttons.size(); ++r) {
        const auto& row = rows_->buttons[r];
        for (int col = 0; col < row.size(); ++col) {
            const BotButton& b = row[col];
            const QRectF rect = buttonRect(r, col).translated(box.topLeft());
            p.setPen(Qt::NoPen);
            p.setBrush(tg.capsule);
            p.drawRoundedRect(rect, 8, 8);
            // The same "row:column" form that hit() hands out; the busy lookup finds the pressed
            // button only while the two agree.
            const QString key = QStringLiteral("%1:%2").arg(r).arg(col);
            if (states_ && states_->busy(msgID_, key)) {
                const QRectF ring(rect.center().x() - 8, rect.center().y() - 8, 16, 16);
                rows::paintRing(p, ring, Qt::white, 0, true, 2);
                states_->ringPainted();
                continue;
            }
            p.setFont(font);
            p.setPen(Qt::white);
            const QRectF label = rect.adjusted(10, 0, -10, 0);
            p.drawText(label, Qt::AlignCenter, fm.elidedText(b.text, Qt::ElideRight, label.width()));
            if (b.isUrl()) paintNorthEast(p, QRectF(rect.right() - 15, rect.top() + 4, 11, 11), Qt::white);
        }
    }
    p.restore();
}

RowHit BotKeyboardBlock::hit(const QPoint& local) const {
    for (int r = 0; r < rows_->buttons.size(); ++r)
        for (int col = 0; col < rows_->buttons[r].size(); ++col)
            if (buttonRect(r, col).contains(local))
                return RowHit{true, {}, kKeyAction, QStringLiteral("%1:%2").arg(r).arg(col)};
    // A point in the gaps between buttons still gives a hit, but one without an action or key.
    return RowHit{true, {}, {}, {}};
}

}  // namespace fenk::ui::chat::botui
