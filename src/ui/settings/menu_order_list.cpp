/*
 * Draws a two-part list of menu ids and turns presses on its painted buttons into a signal.
 * showLayout() stores the layout together with its flat rows, and the sizing, painting, press and
 * tooltip code reads from these, so the two must change together. Painting, hit testing and
 * tooltips all take a button's place from buttonRect(), so a button reacts exactly where it is
 * drawn. The list does not edit the layout itself: a press only emits an id and a button, and the
 * new layout has to come back through showLayout().
 */
#include "ui/settings/menu_order_list.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QPainter>

#include "services/i18n.h"
#include "ui/settings/menu_settings_rules.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/theme/tokens.h"

namespace fenk::ui::settings {

namespace {

constexpr int kMenuHeaderHeight = 40;
constexpr int kMenuRowHeight = 52;
constexpr int kMenuButtonSide = 30;

// The factor d mirrors the arrow about the centre: the tip lies at 6 * d and the barbs start at 1
// * d. As y grows downwards, an up arrow (d = -1) has its tip 6 above the centre and its barbs
// starting 1 above it.
void paintMenuArrow(QPainter& p, const QRectF& box, bool up, const QColor& colour) {
    const QPointF c = box.center();
    const qreal d = up ? -1 : 1;
    p.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(c + QPointF(0, -6 * d), c + QPointF(0, 6 * d));
    p.drawLine(c + QPointF(-5, 1 * d), c + QPointF(0, 6 * d));
    p.drawLine(c + QPointF(5, 1 * d), c + QPointF(0, 6 * d));
}

void paintMenuChevron(QPainter& p, const QRectF& box, bool up, const QColor& colour) {
    const QPointF c = box.center();
    const qreal d = up ? -1 : 1;
    p.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(c + QPointF(-5, -2.5 * d), c + QPointF(0, 2.5 * d));
    p.drawLine(c + QPointF(5, -2.5 * d), c + QPointF(0, 2.5 * d));
}

}  // namespace

MenuOrderList::MenuOrderList(QWidget* parent) : PaintedList(parent) {
    setObjectName("mm-list");
    setDragReorder(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
}

void MenuOrderList::showLayout(const chat::menu::MenuLayout& layout) {
    layout_ = layout;
    // The rows must be replaced before relayoutRows() and sizeHint(), because rowCount() and
    // rowHeight() answer from rows_.
    rows_ = flatMenuRows(layout);
    relayoutRows();
    // The fixed height is the sum of the row heights, so the whole list is visible at once and can
    // do without the scroll bars that the constructor turns off.
    setFixedHeight(sizeHint().height());
    viewport()->update();
}

// Adds up the rows, headers included. With four ids in main and eleven in more that is 2 * 40 + 15
// * 52 = 860.
QSize MenuOrderList::sizeHint() const {
    int h = 0;
    for (int i = 0; i < rows_.size(); ++i) h += rowHeight(i, width());
    return {360, h};
}

int MenuOrderList::rowHeight(int row, int) const {
    return rows_[row].startsWith('#') ? kMenuHeaderHeight : kMenuRowHeight;
}

// The range check comes first, so a row number outside the list gives false instead of an invalid
// read of rows_. The mouse and tooltip code passes the result of rowAt() straight in and depends
// on this.
bool MenuOrderList::selectable(int row) const {
    return row >= 0 && row < rows_.size() && !rows_[row].startsWith('#');
}

// Slots count from the right edge: move is 0, down 1 and up 2. Each slot is 30 wide plus a gap of
// 2, so the up button sits 64 to the left of the move button.
QRect MenuOrderList::buttonRect(int row, RowButton button) const {
    const QRect r = rowRect(row);
    const int slot = button == RowButton::move ? 0 : button == RowButton::down ? 1 : 2;
    const int right = r.right() - metrics::kListPaddingH + 6 - slot * (kMenuButtonSide + 2);
    return {right - kMenuButtonSide, r.center().y() - kMenuButtonSide / 2, kMenuButtonSide, kMenuButtonSide};
}

// Up is off only for the first id of main and down only for the last id of more, so both stay on
// at the border between the sections. The isEmpty() check must stay in front of last(), which may
// not be called on an empty list.
bool MenuOrderList::buttonEnabled(int row, RowButton button) const {
    if (!selectable(row)) return false;
    const QString& id = rows_[row];
    if (button == RowButton::up) return !(layout_.main().value(0) == id);
    if (button == RowButton::down) return !(!layout_.more().isEmpty() && layout_.more().last() == id);
    return true;
}

void MenuOrderList::paintRow(QPainter& p, int row, const QRect& rect, RowState state) {
    const Tg& tg = TgX::tg(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QString& id = rows_[row];
    const int pad = metrics::kListPaddingH;
    if (id.startsWith('#')) {
        p.fillRect(rect, tg.bgGrouped);
        // The main header also shows how full that section is: four ids under a limit of six read
        // "4/6".
        const QString text = id == QLatin1String("#main")
                                 ? i18n::t("msgMenu.main") + QStringLiteral("  %1/%2").arg(layout_.main().size())
                                                                  .arg(chat::menu::MenuLayout::kMainMax)
                                 : i18n::t("msgMenu.more");
        p.setFont(uiFont(13.5, 500));
        p.setPen(tg.textMuted);
        p.drawText(rect.adjusted(pad, 0, -pad, -6), Qt::AlignBottom | Qt::AlignLeft, text);
        return;
    }
    p.fillRect(rect, state.pressed ? mixColor(tg.bg, tg.textMain, 0.08)
                     : state.hovered ? mixColor(tg.bg, tg.textMain, 0.04)
                                     : tg.bg);
    // Drag handle: three short lines.
    p.setPen(QPen(tg.textMuted, 1.6, Qt::SolidLine, Qt::RoundCap));
    for (int i = -1; i <= 1; ++i)
        p.drawLine(QPointF(rect.left() + pad, rect.center().y() + i * 5),
                   QPointF(rect.left() + pad + 14, rect.center().y() + i * 5));
    const bool danger = menuItemDanger(id);
    const QColor colour = danger ? tg.danger : tg.textMain;
    p.setFont(uiFont(19));
    p.setPen(danger ? tg.danger : tg.textSoft);
    const int iconLeft = rect.left() + pad + 26;
    p.drawText(QRect(iconLeft, rect.top(), 24, rect.height()), Qt::AlignCenter, menuItemIcon(id));
    p.setFont(uiFont(15));
    p.setPen(colour);
    const int textLeft = iconLeft + 24 + 12;
    // The up button is the leftmost of the three, so ending the text 8 before it makes a long
    // label elide instead of running under the buttons.
    const int textRight = buttonRect(row, RowButton::up).left() - 8;
    p.drawText(QRect(textLeft, rect.top(), textRight - textLeft, rect.height()), Qt::AlignVCenter,
               p.fontMetrics().elidedText(menuItemLabel(id), Qt::ElideRight, textRight - textLeft));
    const bool inMain = layout_.main().contains(id);
    for (RowButton b : {RowButton::up, RowButton::down, RowButton::move}) {
        const QRectF box = buttonRect(row, b);
        const QColor c = buttonEnabled(row, b) ? tg.textSoft : mixColor(tg.textMuted, tg.bg, 0.5);
        // The move arrow points to the section the id would go to: up from more, down from main.
        // In more it takes the accent colour.
        if (b == RowButton::move)
            paintMenuArrow(p, box, !inMain, inMain ? c : tg.accent);
        else
            paintMenuChevron(p, box, b == RowButton::up, c);
    }
}

void MenuOrderList::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const int row = rowAt(at.y());
    if (selectable(row) && event->button() == Qt::LeftButton) {
        for (RowButton b : {RowButton::up, RowButton::down, RowButton::move}) {
            if (!buttonRect(row, b).contains(at)) continue;
            // A press on a disabled button emits nothing but is still accepted, so it does not
            // reach the base class as a press on the row. The signal carries the id by value, so a
            // slot that leads to new rows does not change the id it was given.
            if (buttonEnabled(row, b)) emit buttonPressed(rows_[row], b);
            event->accept();
            return;
        }
    }
    // Headers, the rest of a row and other mouse buttons go to the base class, which was given the
    // drag reordering in the constructor.
    PaintedList::mousePressEvent(event);
}

}  // namespace fenk::ui::settings

namespace fenk::ui::settings {

bool MenuOrderList::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return PaintedList::viewportEvent(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const int row = rowAt(help->pos().y());
    QString tip;
    if (selectable(row)) {
        if (buttonRect(row, RowButton::up).contains(help->pos())) tip = i18n::t("folders.up");
        else if (buttonRect(row, RowButton::down).contains(help->pos())) tip = i18n::t("folders.down");
        else if (buttonRect(row, RowButton::move).contains(help->pos()))
            tip = i18n::t(layout_.main().contains(rows_[row]) ? "msgMenu.toMore" : "msgMenu.toMain");
    }
    // An empty tip means the pointer is on a header, between buttons or outside the rows; a tip
    // left from another button is then hidden.
    if (tip.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), tip, viewport());
    return true;
}

}  // namespace fenk::ui::settings

#include "moc_menu_order_list.cpp"
