#include "ui/home/tab_order_list.h"

#include <QMouseEvent>
#include <QPainter>

#include "services/i18n.h"
#include "ui/home/home_icons.h"
#include "ui/home/home_tabs.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

namespace fenk::ui {

TabOrderList::TabOrderList(QWidget* parent) : QWidget(parent) {
    setObjectName("tabOrderList");
    setMouseTracking(true);
    themes().changed.watch(this, [this](const quint64&) { update(); });
}

QSize TabOrderList::sizeHint() const { return {360, int(rows_.size()) * kRowHeight}; }

void TabOrderList::setRows(std::vector<Row> rows) {
    rows_ = std::move(rows);
    setFixedHeight(int(rows_.size()) * kRowHeight);
    update();
}

QRect TabOrderList::switchRect(int row) const {
    return QRect(width() - metrics::kListPaddingH - 46, row * kRowHeight + (kRowHeight - 28) / 2,
                 46, 28);
}

QRect TabOrderList::handleRect(int row) const {
    return QRect(metrics::kListPaddingH - 8, row * kRowHeight, 40, kRowHeight);
}

std::vector<int> TabOrderList::moved(std::vector<int> order, int from, int to) {
    if (from < 0 || from >= int(order.size())) return order;
    const int tab = order[size_t(from)];
    order.erase(order.begin() + from);
    int at = from < to ? to - 1 : to;
    at = std::clamp(at, 0, int(order.size()));
    order.insert(order.begin() + at, tab);
    return order;
}

int TabOrderList::gapAt(int y) const {
    return std::clamp((y + kRowHeight / 2) / kRowHeight, 0, int(rows_.size()));
}

void TabOrderList::paintEvent(QPaintEvent*) {
    const Tg& tg = TgX::tg(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), tg.bg);
    auto paintRow = [&](int i, int top, bool lifted) {
        const Row& row = rows_[size_t(i)];
        const QRect r(0, top, width(), kRowHeight);
        if (lifted) {
            p.setPen(QPen(tg.line, 1));
            p.setBrush(tg.bg);
            p.drawRoundedRect(QRectF(r).adjusted(4, 2, -4, -2), 10, 10);
        } else if (i + 1 < int(rows_.size())) {
            p.fillRect(QRect(metrics::kListPaddingH + 40, r.bottom(), width(), 1), tg.line);
        }
        // Drag handle: three short bars.
        p.setPen(QPen(tg.textMuted, 2, Qt::SolidLine, Qt::RoundCap));
        const int hx = metrics::kListPaddingH, hy = r.center().y();
        for (int k = -1; k <= 1; ++k) p.drawLine(hx, hy + k * 5, hx + 16, hy + k * 5);
        home_icons::paint(p, QRectF(hx + 30, hy - 11, 22, 22), home_icons::forTab(row.tab),
                          tg.textSoft);
        p.setPen(tg.textMain);
        p.setFont(uiFont(15));
        p.drawText(QRect(hx + 64, r.top(), width() - hx - 200, kRowHeight),
                   Qt::AlignVCenter | Qt::AlignLeft,
                   i18n::t(home_page::tabInfo(row.tab).labelKey));
        if (row.locked) {
            p.setPen(tg.textMuted);
            p.setFont(uiFont(13));
            p.drawText(QRect(0, r.top(), width() - metrics::kListPaddingH, kRowHeight),
                       Qt::AlignVCenter | Qt::AlignRight, i18n::t("settings.tabBarLocked"));
            return;
        }
        QRectF track = switchRect(0).translated(0, top).adjusted(1, 1, -1, -1);
        p.setPen(row.on ? Qt::NoPen : QPen(tg.line, 2));
        p.setBrush(row.on ? tg.accent : Qt::transparent);
        p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        const qreal d = row.on ? 20 : 14;
        const QPointF c(row.on ? track.right() - 4 - d / 2 : track.left() + 6 + d / 2, track.center().y());
        p.setPen(Qt::NoPen);
        p.setBrush(row.on ? tg.onAccent : tg.textMuted);
        p.drawEllipse(c, d / 2, d / 2);
    };
    for (int i = 0; i < int(rows_.size()); ++i)
        if (i != dragging_) paintRow(i, i * kRowHeight, false);
    if (dragging_ >= 0) {
        const int gap = gapAt(dragY_ - grabOffset_ + kRowHeight / 2);
        p.fillRect(QRect(metrics::kListPaddingH, gap * kRowHeight - 1, width() - 2 * metrics::kListPaddingH, 2),
                   tg.accent);
        paintRow(dragging_, dragY_ - grabOffset_, true);
    }
}

void TabOrderList::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const int row = pos.y() / kRowHeight;
    if (row < 0 || row >= int(rows_.size())) return;
    if (handleRect(row).contains(pos)) {
        dragging_ = row;
        dragY_ = pos.y();
        grabOffset_ = pos.y() - row * kRowHeight;
        update();
    }
}

void TabOrderList::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (dragging_ >= 0) {
        dragY_ = std::clamp(pos.y(), 0, height());
        update();
        return;
    }
    const int row = pos.y() / kRowHeight;
    const bool hand = row >= 0 && row < int(rows_.size()) &&
                      (handleRect(row).contains(pos) ||
                       (!rows_[size_t(row)].locked && switchRect(row).contains(pos)));
    setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TabOrderList::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (dragging_ >= 0) {
        const int from = dragging_;
        const int gap = gapAt(dragY_ - grabOffset_ + kRowHeight / 2);
        dragging_ = -1;
        update();
        std::vector<int> order;
        for (const auto& r : rows_) order.push_back(r.tab);
        auto next = moved(order, from, gap);
        if (next != order) emit reordered(next);
        return;
    }
    const int row = pos.y() / kRowHeight;
    if (row < 0 || row >= int(rows_.size()) || rows_[size_t(row)].locked) return;
    if (switchRect(row).contains(pos)) emit toggled(rows_[size_t(row)].tab, !rows_[size_t(row)].on);
}

}  // namespace fenk::ui

#include "moc_tab_order_list.cpp"
