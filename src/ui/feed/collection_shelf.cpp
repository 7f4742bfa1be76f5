/*
 * Fetches a user's collections once and paints them as a row of fixed-size cards that scrolls
 * sideways. load fills colls_ and makes the widget visible only when the list is not empty.
 * Painting and clicking both take card positions from cardRect, which already subtracts scroll_,
 * so the card under the pointer is the one that opens.
 */
#include "ui/feed/collection_shelf.h"

#include "api/biz_api.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chats/chats_env.h"
#include "ui/feed/collection_page.h"
#include "ui/kit/navigator.h"
#include "ui/moments/moment_images.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "util/detach.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>

namespace fenk::ui::feed {

CollectionShelf::CollectionShelf(QString userID, QWidget* parent) : QWidget(parent), userID_(std::move(userID)) {
    setObjectName(QStringLiteral("coll-shelf"));
    images_ = new moments::MomentImages([this] { update(); }, this);
    setCursor(Qt::PointingHandCursor);
    // Starts hidden, so the shelf takes no room until load has found at least one collection.
    hide();
    fenk::detach(load(), "collection shelf");
}

// The shelf can be deleted while the request runs, so self is checked after the wait before any
// member is touched. loaded also fires after a failure: it says that the wait is over, not that
// there are cards.
QCoro::Task<> CollectionShelf::load() {
    QPointer<CollectionShelf> self(this);
    try {
        auto job = chats::im().biz().userCollections(userID_);
        QList<api::CollSummary> colls = co_await job;
        if (!self) co_return;
        colls_ = std::move(colls);
        setVisible(!colls_.isEmpty());
        update();
    } catch (...) {
        // Stays out of sight.
    }
    if (self) emit self->loaded();
}

QRect CollectionShelf::cardRect(int index) const {
    return QRect(kSide + index * (kCard + kGap) - scroll_, kHead, kCard, kStrip - 6);
}

// The largest scroll_ allowed. Each card adds kCard + kGap, less the gap after the last: five
// cards take 32 + 5 * 106 - 10 = 552 pixels, so a shelf 400 wide scrolls by up to 152. Zero when
// everything fits.
int CollectionShelf::maxScroll() const {
    const int content = kSide * 2 + int(colls_.size()) * (kCard + kGap) - kGap;
    return std::max(0, content - width());
}

void CollectionShelf::paintEvent(QPaintEvent*) {
    const Tg& tg = TgX::tg(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(uiFont(12, 600));
    p.setPen(tg.textMuted);
    p.drawText(QRect(kSide, 0, width() - 2 * kSide, kHead), Qt::AlignVCenter | Qt::AlignLeft,
               i18n::t(QStringLiteral("feed.coll.section")));
    QColor tint = tg.accent;
    tint.setAlphaF(0.1);
    for (int i = 0; i < colls_.size(); ++i) {
        const QRect card = cardRect(i);
        if (card.right() < 0 || card.left() > width()) continue;
        const auto& c = colls_[i];
        const QRect cover(card.left(), card.top(), kCard, kCover);
        if (c.cover.isEmpty()) {
            p.setPen(Qt::NoPen);
            p.setBrush(tint);
            p.drawRoundedRect(cover, 8, 8);
        } else {
            images_->paint(p, cover, c.cover, tint, tg.textMuted, 8);
        }
        p.setFont(uiFont(13, 500));
        p.setPen(tg.textMain);
        p.drawText(QRect(card.left(), cover.bottom() + 4, kCard, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(p.font()).elidedText(c.name, Qt::ElideRight, kCard));
        p.setFont(uiFont(11));
        p.setPen(tg.textMuted);
        p.drawText(QRect(card.left(), cover.bottom() + 22, kCard, 14), Qt::AlignLeft | Qt::AlignVCenter,
                   i18n::t(QStringLiteral("feed.coll.count"), {{"n", int(c.count)}}));
    }
}

void CollectionShelf::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    for (int i = 0; i < colls_.size(); ++i) {
        if (!cardRect(i).contains(event->position().toPoint())) continue;
        // Pushed on the nearest navigator itself, not through the split pane.
        if (auto* nav = Navigator::of(this)) nav->push(new CollectionPage(colls_[i].id));
        return;
    }
}

void CollectionShelf::wheelEvent(QWheelEvent* event) {
    // Sideways only: an upright wheel scrolls the page the shelf sits in.
    const int delta = event->angleDelta().x();
    const int before = scroll_;
    // Half the wheel angle becomes pixels, so 120 moves the row by 60. If the offset stays the
    // same, at either end or on an upright turn, the event is ignored and can reach the parent.
    scroll_ = std::clamp(scroll_ - delta / 2, 0, maxScroll());
    if (scroll_ == before) {
        event->ignore();
        return;
    }
    update();
}

}  // namespace fenk::ui::feed

#include "moc_collection_shelf.cpp"
