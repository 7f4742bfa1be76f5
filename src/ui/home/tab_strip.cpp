/*
 * Draws the home window's tabs as equal cells and turns mouse releases into tab ids. setItems()
 * replaces the data, while painting, hit testing and tabRect() take their cells from rectAt(), so
 * what is drawn and what reacts stay in step. Two numberings meet here: an index is a position in
 * items_, a tab is the id stored in the item; hover_ holds an index, current_ an id. Setters store
 * state and request a repaint, and paintEvent() reads that state afresh.
 */
#include "ui/home/tab_strip.h"

#include <QMouseEvent>

#include <algorithm>
#include <QPainter>

#include "ui/home/home_icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/theme/video_nav_theme.h"

namespace fenk::ui {
namespace {

constexpr int kDeskHeight = 52;

// The unread count stays on the chats tab while it is open, as in the wide
// layout: the list under it is where those messages are.
bool keepsBadgeSelected(int tab) {
    // Compares the tab's id, not its position, so the exception follows the chats tab when the
    // items are reordered.
    return tab == 0;
}

// A dot wins over text when both are set; with neither, nothing is drawn. The anchor is a point
// near the icon's top right corner, and the badge starts a little above and left of it.
void paintBadge(QPainter& p, const QPointF& anchor, const QString& text, bool dot, const Tg& tg) {
    p.setPen(Qt::NoPen);
    p.setBrush(tg.badge);
    if (dot) {
        p.drawEllipse(QRectF(anchor.x() - 1, anchor.y() - 1, 8, 8));
        return;
    }
    if (text.isEmpty()) return;
    const QFont font = uiFont(10, 700);
    p.setFont(font);
    const QFontMetricsF fm(font);
    // Never narrower than its 16 px height, so a short count sits in a circle: an advance of 5
    // gives 14, raised to 16, while 20 gives a pill of 29.
    const qreal w = std::max<qreal>(16, fm.horizontalAdvance(text) + 9);
    const QRectF box(anchor.x() - 4, anchor.y() - 5, w, 16);
    // The brush set at the top still fills the box; this pen only rings it in the background
    // colour, so it stands apart from the icon it overlaps.
    p.setPen(QPen(tg.bg, 1.5));
    p.drawRoundedRect(box, 8, 8);
    p.setPen(tg.onBadge);
    p.drawText(box, Qt::AlignCenter, text);
}

}  // namespace

TabStrip::TabStrip(Style style, QWidget* parent) : QWidget(parent), style_(style) {
    setObjectName(style == Style::Desk ? "deskTabs" : "home-tabs");
    // Without tracking, move events arrive only while a button is held, and the hover highlight
    // would not follow the pointer.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(style == Style::Desk ? kDeskHeight : metrics::kNavBarHeight);
    setAttribute(Qt::WA_StyledBackground);
    setProperty("surface", "bg");
    themes().changed.watch(this, [this](const quint64&) { update(); });
}

QSize TabStrip::sizeHint() const { return {360, height()}; }

void TabStrip::setItems(QVector<Item> items, int current) {
    // Items compare field by field, so pushing unchanged data again costs no repaint.
    if (items == items_ && current == current_) return;
    items_ = std::move(items);
    current_ = current;
    update();
}

// Repeats the rule paintEvent() uses for showing a badge, so the two must be changed together. A
// dot is reported as a bullet even if the item also has a text, just as paintBadge() prefers it.
// An unknown tab gives an empty string.
QString TabStrip::badgeShown(int tab) const {
    for (const auto& item : items_) {
        if (item.tab != tab) continue;
        if (style_ == Style::Bottom && tab == current_ && !keepsBadgeSelected(tab)) return {};
        return item.dot ? QStringLiteral("•") : item.badge;
    }
    return {};
}

QRect TabStrip::rectAt(int index) const {
    // Also keeps the divisions below from dividing by zero.
    if (items_.isEmpty()) return {};
    const int n = int(items_.size());
    // Multiplying before dividing lets neighbours share an edge and leaves no gap at the right:
    // 100 px over 3 tabs gives edges 0, 33, 66 and 100, so widths of 33, 33 and 34.
    const int x0 = width() * index / n;
    const int x1 = width() * (index + 1) / n;
    return QRect(x0, 0, x1 - x0, height());
}

QRect TabStrip::tabRect(int tab) const {
    for (int i = 0; i < items_.size(); ++i)
        if (items_[i].tab == tab) return rectAt(i);
    return {};
}

int TabStrip::indexAt(QPoint pos) const {
    for (int i = 0; i < items_.size(); ++i)
        if (rectAt(i).contains(pos)) return i;
    return -1;
}

void TabStrip::setVideoBlend(double t) {
    // Clamped before the comparison, so 1.2 arriving while the blend is already 1 causes no
    // repaint.
    t = std::clamp(t, 0.0, 1.0);
    if (t == videoBlend_) return;
    videoBlend_ = t;
    update();
}

void TabStrip::paintEvent(QPaintEvent*) {
    const Tg& tg = TgX::tg(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Over the square's videos the bottom strip turns into the dark video bar.
    const double t = style_ == Style::Bottom ? videoBlend_ : 0.0;
    const NavBarTheme video = videoNavBarTheme(navBarTheme(tg), t);
    p.fillRect(rect(), t > 0 ? video.background : tg.bg);
    if (style_ == Style::Bottom) p.fillRect(QRect(0, 0, width(), 1), tg.line);
    for (int i = 0; i < items_.size(); ++i) {
        const Item& item = items_[i];
        const QRect r = rectAt(i);
        const bool selected = item.tab == current_;
        const QColor color = selected ? (style_ == Style::Desk ? tg.accent : tg.textMain)
                                      : tg.textMuted;
        if (style_ == Style::Desk) {
            if (i == hover_ && !selected)
                p.fillRect(r.adjusted(4, 4, -4, -4), QColor(tg.textMain.red(), tg.textMain.green(),
                                                            tg.textMain.blue(), 12));
            const QRectF icon(r.center().x() - 12, r.top() + 6, 24, 24);
            home_icons::paint(p, icon, home_icons::forTab(item.tab), color, selected);
            p.setFont(uiFont(11, selected ? 600 : 400));
            p.setPen(color);
            p.drawText(QRect(r.left(), int(icon.bottom()) + 2, r.width(), 16), Qt::AlignHCenter | Qt::AlignTop,
                       item.label);
            paintBadge(p, QPointF(icon.right() - 6, icon.top() + 1), item.badge, item.dot, tg);
        } else {
            // The radius of 15 is half the pill's height, which makes its ends round. Icon and
            // label are placed from the pill, selected or not, so nothing shifts when the
            // selection moves.
            const QRectF pill(r.center().x() - 28, r.top() + 8, 56, 30);
            if (selected) {
                QColor tint = tg.accent;
                tint.setAlphaF(0.16);
                p.setPen(Qt::NoPen);
                p.setBrush(tint);
                p.drawRoundedRect(pill, 15, 15);
            }
            const QRectF icon(r.center().x() - 12, pill.center().y() - 12, 24, 24);
            const QColor iconColor = selected ? tg.accent : tg.textSoft;
            const QColor labelColor = selected ? tg.textMain : tg.textSoft;
            const QColor& videoColor = selected ? video.selected.iconColor : video.unselected.iconColor;
            // At a blend of 0 the theme colours are used unmixed. Above it, icon and label both
            // move toward the video theme's icon colour.
            home_icons::paint(p, icon, home_icons::forTab(item.tab), t > 0 ? mixColor(iconColor, videoColor, t) : iconColor,
                              selected);
            p.setFont(uiFont(12, selected ? 600 : 500));
            p.setPen(t > 0 ? mixColor(labelColor, videoColor, t) : labelColor);
            p.drawText(QRect(r.left(), int(pill.bottom()) + 2, r.width(), 18), Qt::AlignHCenter | Qt::AlignTop,
                       item.label);
            if (!selected || keepsBadgeSelected(item.tab)) paintBadge(p, QPointF(icon.right() - 6, icon.top() + 1), item.badge, item.dot, tg);
        }
    }
}

void TabStrip::mouseMoveEvent(QMouseEvent* event) {
    const int at = indexAt(event->position().toPoint());
    // Repaints when the pointer enters another cell, not on every move within one.
    if (at != hover_) {
        hover_ = at;
        update();
    }
}

void TabStrip::leaveEvent(QEvent*) {
    hover_ = -1;
    update();
}

// The cell under the release counts, so pressing one tab and sliding to another picks the second.
// A release outside the cells is dropped. current_ does not change here: the selection moves when
// setItems() is called with the new id.
void TabStrip::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int at = indexAt(event->position().toPoint());
    if (at >= 0) emit picked(items_[at].tab);
}

}  // namespace fenk::ui

#include "moc_tab_strip.cpp"
