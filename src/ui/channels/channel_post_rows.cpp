/*
 * Paints channel posts as rounded cards in a list that grows to its full height and leaves the
 * scrolling to the page around it. Each card is a child object of the list and reports changes
 * through its repaint signal, on which rows are measured again and the minimum height follows.
 * Measuring, painting and hit testing share the same margins, so a change to one of the three has
 * to be made in the others too.
 */
#include "ui/channels/channel_post_rows.h"

#include "im/session/im_async.h"
#include "ui/channels/comment_list.h"
#include "ui/nav/links.h"
#include "ui/theme/theme_controller.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace fenk::ui::channel_ui {

namespace {
// Around each card: the list's side margin, the card's padding, the gap below.
constexpr int kRecentSide = 12, kRecentPad = 12, kRecentGap = 10;
}  // namespace

RecentPostList::RecentPostList(const QList<imsdk::ImMessage>& posts, QString me, QWidget* parent)
    : PaintedList(parent) {
    setObjectName("recentPostList");
    setFrameShape(QFrame::NoFrame);
    for (const imsdk::ImMessage& m : posts) {
        auto* card = new ChannelPostCard(m, me, this);
        // A picture that arrived may change the card's height.
        connect(card, &ChannelPostCard::repaint, this, [this] {
            relayoutRows();
            fitHeight();
            viewport()->update();
        });
        cards_.push_back(card);
    }
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    relayoutRows();
}

void RecentPostList::resizeEvent(QResizeEvent* event) {
    PaintedList::resizeEvent(event);
    fitHeight();
}

void RecentPostList::fitHeight() {
    int total = 0;
    for (int i = 0; i < rowCount(); ++i) total += rowHeight(i, viewport()->width());
    // Heights depend on the width, so this runs on each resize; an unchanged total is left alone
    // and causes no further layout.
    if (minimumHeight() != total) setMinimumHeight(total);
}

int RecentPostList::rowHeight(int row, int width) const {
    // At a width of 400 the content gets 400 - 24 - 24 = 352; content 200 high then makes a row of
    // 200 + 24 + 10 = 234.
    const int inner = std::max(80, width - 2 * kRecentSide - 2 * kRecentPad);
    return cards_[size_t(row)]->layout(inner).height() + 2 * kRecentPad + kRecentGap;
}

QRect RecentPostList::cardRect(int row) const {
    const QRect r = rowRect(row);
    // This must be the same rectangle paintRow() hands to the card, 24 in from the left and 12
    // down, or clicks would land beside what is drawn.
    return QRect(r.left() + kRecentSide + kRecentPad, r.top() + kRecentPad, r.width() - 2 * kRecentSide - 2 * kRecentPad,
                 r.height() - 2 * kRecentPad - kRecentGap);
}

void RecentPostList::paintRow(QPainter& p, int row, const QRect& rect, RowState) {
    const Tg& tg = TgX::tg(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect box(rect.left() + kRecentSide, rect.top(), rect.width() - 2 * kRecentSide, rect.height() - kRecentGap);
    p.setPen(Qt::NoPen);
    p.setBrush(tg.fill);
    p.drawRoundedRect(box, 12, 12);
    cards_[size_t(row)]->paint(p, box.adjusted(kRecentPad, kRecentPad, -kRecentPad, -kRecentPad));
}

void RecentPostList::mouseReleaseEvent(QMouseEvent* event) {
    PaintedList::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    const int row = rowAt(at.y());
    if (row < 0) return;
    ChannelPostCard* card = cards_[size_t(row)];
    // The card tests points relative to its own top left corner, so the card's position is taken
    // off first.
    const chat::RowHit hit = card->hit(at - cardRect(row).topLeft());
    if (!hit.link.isEmpty())
        im_async::spawn(links::openMessageLink(this, hit.link));
    else if (!hit.action.isEmpty())
        openPostPart(this, *card, hit.action, hit.value);
}

QWidget* channelPostList(const QList<imsdk::ImMessage>& posts, const QString& me) {
    // Made without a parent: the layout it is added to takes it over.
    return new RecentPostList(posts, me);
}

}  // namespace fenk::ui::channel_ui
