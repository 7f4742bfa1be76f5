/*
 * Lists the followed authors and lets each be unfollowed or followed again in place. load fills
 * users_ once, and the rows are painted from it, with names and faces taken from the moments
 * store. toggle leaves users_ alone and records unfollowed ids in dropped_, which alone decides
 * how a row's button looks. The button is painted rather than a widget, so mouseReleaseEvent tests
 * the tap against buttonRect before the base class sees it.
 */
#include "ui/moments/following_page.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "api/biz_api.h"
#include "im/moments/moments_store.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chats/chats_env.h"
#include "ui/moments/moments_font.h"
#include "ui/moments/moments_pages.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/avatar_painter.h"
#include "ui/widgets/common.h"

namespace fenk::ui::moments {

using fenk::moments::Moments;

namespace {
constexpr int kFollowRowH = 64, kFollowAvatar = 40, kFollowPad = 16, kFollowButtonW = 88, kFollowButtonH = 30;
}  // namespace

FollowingList::FollowingList(QWidget* parent) : PaintedList(parent) {
    setObjectName("momentsFollowingList");
    avatars_ = new AvatarPainter([this] { viewport()->update(); }, this);
    // Row heights don't depend on names or faces, so a repaint is enough.
    Moments::I().peopleTick.watch(this, [this](int) { viewport()->update(); });
    // The placeholder row can be activated too. The checks drop it, as no user stands behind it.
    connect(this, &PaintedList::activated, this, [this](int row) {
        if (users_ && row < users_->size()) openProfile(this, users_->at(row));
    });
    relayoutRows();
}

void FollowingList::load() {
    // The list is passed as a parameter, not captured: parameters live in the coroutine's frame,
    // while the captures of this temporary lambda would be gone after the first suspension.
    [](QPointer<FollowingList> self) -> QCoro::Task<> {
        QStringList users;
        try {
            auto job = chats::im().biz().followingList();
            users = co_await job;
        } catch (...) {
            if (self) common::toast(self, common::errText(std::current_exception()));
        }
        if (!self) co_return;
        Moments::I().ensurePeople(users);
        // After a failed request users is empty here but still set, so the spinner ends and
        // loaded() is emitted as well.
        self->users_ = users;
        self->relayoutRows();
        emit self->loaded();
    }(this);
}

void FollowingList::toggle(const QString& userID) {
    // A dropped author is followed again, a followed one is dropped; nothing
    // changes on screen before the server's answer.
    const bool wasDropped = dropped_.contains(userID);
    // on is the state to reach. For an author not in dropped_ it is false, so setFollow(id, false)
    // is sent and the id then goes into dropped_. A second tap before the answer sends the same
    // value again.
    [](QPointer<FollowingList> self, QString id, bool on) -> QCoro::Task<> {
        try {
            auto job = chats::im().biz().setFollow(id, on);
            co_await job;
        } catch (...) {
            if (self) common::toast(self, common::errText(std::current_exception()));
            co_return;
        }
        if (!self) co_return;
        if (on)
            self->dropped_.remove(id);
        else
            self->dropped_.insert(id);
        self->viewport()->update();
        emit self->toggled(id);
    }(this, userID, wasDropped);
}

int FollowingList::rowCount() const {
    // Loading and an empty list both need one row, for the spinner or the text.
    return users_ && !users_->isEmpty() ? int(users_->size()) : 1;
}

int FollowingList::rowHeight(int, int) const {
    return users_ && !users_->isEmpty() ? kFollowRowH : 120;
}

QRect FollowingList::buttonRect(int row) const {
    const QRect rect = rowRect(row);
    // In a row 400 wide at 0,0 the button starts at 399 - 16 - 88 = 295 and at 31 - 15 = 16 from
    // the top.
    return QRect(rect.right() - kFollowPad - kFollowButtonW, rect.center().y() - kFollowButtonH / 2, kFollowButtonW,
                 kFollowButtonH);
}

void FollowingList::paintRow(QPainter& p, int row, const QRect& rect, RowState state) {
    const Tg& tg = TgX::tg(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (!users_) {
        p.setPen(QPen(tg.accent, 2.5));
        // Qt counts angles in sixteenths of a degree: the arc starts at the top and covers three
        // quarters of the circle.
        p.drawArc(QRectF(rect.center().x() - 11, rect.center().y() - 11, 22, 22), 90 * 16, 270 * 16);
        return;
    }
    if (users_->isEmpty()) {
        p.setFont(momentsFont(14));
        p.setPen(tg.textMuted);
        p.drawText(rect, Qt::AlignCenter | Qt::TextWordWrap, i18n::t("feed.me.followingEmpty"));
        return;
    }
    const QString& id = users_->at(row);
    if (state.hovered) p.fillRect(rect, tg.fill);
    const QString name = Moments::I().nameOf(id);
    avatars_->paint(p, QRect(rect.left() + kFollowPad, rect.top() + (kFollowRowH - kFollowAvatar) / 2, kFollowAvatar, kFollowAvatar),
                    id, name, Moments::I().faceOf(id));
    // Must stay the same formula as buttonRect, or taps would miss the painted button.
    const QRect button(rect.right() - kFollowPad - kFollowButtonW, rect.center().y() - kFollowButtonH / 2, kFollowButtonW,
                       kFollowButtonH);
    const int x = rect.left() + kFollowPad + kFollowAvatar + 12;
    p.setFont(momentsFont(15, QFont::DemiBold));
    p.setPen(tg.textMain);
    // In a row 400 wide x is 68 and the button starts at 295, which leaves 295 - 12 - 68 = 215 for
    // the name.
    const int nameW = button.left() - 12 - x;
    p.drawText(QRect(x, rect.top(), nameW, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(p.font()).elidedText(name, Qt::ElideRight, nameW));
    // Outlined while followed, filled once dropped (a tap follows again).
    const bool follow = dropped_.contains(id);
    // Moved in by half a pixel so that the outline, one pixel wide, falls on whole pixels.
    const QRectF pill = QRectF(button).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(follow ? Qt::NoPen : QPen(tg.line, 1));
    p.setBrush(follow ? QBrush(tg.accent) : Qt::NoBrush);
    p.drawRoundedRect(pill, kFollowButtonH / 2.0, kFollowButtonH / 2.0);
    p.setFont(momentsFont(13, QFont::DemiBold));
    p.setPen(follow ? QColor(Qt::white) : tg.textMain);
    p.drawText(button, Qt::AlignCenter, i18n::t(follow ? "feed.follow" : "feed.following"));
    p.fillRect(QRectF(x, rect.bottom() + 0.5, rect.width() - x, 0.5), tg.line);
}

void FollowingList::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const int row = rowAt(pos.y());
    if (event->button() == Qt::LeftButton && users_ && row >= 0 && row < users_->size() && buttonRect(row).contains(pos)) {
        toggle(users_->at(row));
        return;  // the button, not the row
    }
    PaintedList::mouseReleaseEvent(event);
}

FollowingPage::FollowingPage(QWidget* parent) : Page(i18n::t("feed.me.following"), "bg", parent) {
    setObjectName("momentsFollowingPage");
    list_ = new FollowingList(body());
    bodyLayout()->addWidget(list_);
    list_->load();
}

}  // namespace fenk::ui::moments

#include "moc_following_page.cpp"
