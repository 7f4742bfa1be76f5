/*
 * Paints a bot's commands as rows and reports the picked one through onPick. setCommands()
 * supplies both the rows and the highlighted index; the base list asks for row count and height
 * and calls paintRow() for the drawing.
 */
#include "ui/composer/bot_command_list.h"

#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

#include <QPainter>

namespace fenk::ui {

BotCommandList::BotCommandList(QWidget* parent) : PaintedList(parent) {
    setObjectName("botCommandList");
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &PaintedList::activated, this, [this](int row) {
        // The row is checked against the current list before it is used as an index.
        if (onPick && row >= 0 && row < commands_.size()) onPick(commands_[row]);
    });
}

void BotCommandList::setCommands(const QList<BotCommand>& commands, int highlighted) {
    // Compared before the assignment. When only the highlight moves, as with the arrow keys,
    // layout and height are left alone.
    const bool same = commands == commands_;
    commands_ = commands;
    highlighted_ = highlighted;
    if (!same) {
        relayoutRows();
        setFixedHeight(sizeHint().height());
    }
    scrollToRow(highlighted_);
    viewport()->update();
}

QSize BotCommandList::sizeHint() const {
    // 3 commands give 121 pixels; 6 would give 241 and are held at 232, so the list scrolls.
    return {200, std::min(kMaxPx, int(commands_.size()) * kRowPx + 1)};
}

void BotCommandList::paintEvent(QPaintEvent* e) {
    // The rows come first, so that the line along the top edge is not painted over.
    PaintedList::paintEvent(e);
    QPainter p(viewport());
    p.setPen(TgX::tg(this).line);
    p.drawLine(0, 0, viewport()->width(), 0);
}

void BotCommandList::paintRow(QPainter& p, int row, const QRect& rect, RowState state) {
    const Tg& tg = TgX::tg(this);
    if (row == highlighted_) {
        QColor tint = tg.accent;
        tint.setAlphaF(0.14);
        p.fillRect(rect, tint);
    } else if (state.hovered) {
        p.fillRect(rect, tg.fill);
    }
    const BotCommand& c = commands_[row];
    const QString name = "/" + c.command;
    p.setFont(uiFont(14, 700));
    p.setPen(tg.textMain);
    const int nameW = QFontMetrics(p.font()).horizontalAdvance(name);
    const QRect text = rect.adjusted(14, 0, -14, 0);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, name);
    p.setFont(uiFont(13));
    p.setPen(tg.textMuted);
    // The description starts 12 pixels after the measured name.
    const QRect desc = text.adjusted(nameW + 12, 0, 0, 0);
    p.drawText(desc, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(p.font()).elidedText(c.description, Qt::ElideRight, desc.width()));
}

}  // namespace fenk::ui

#include "moc_bot_command_list.cpp"
