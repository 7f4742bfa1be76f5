#include "ui/moments/timeline_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "im/moments/moments_store.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chats/chats_env.h"
#include "ui/moments/moment_images.h"
#include "ui/moments/moments_host.h"
#include "ui/moments/post_actions.h"
#include "ui/moments/post_list.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/avatar_painter.h"
#include "ui/widgets/common.h"
#include "ui/widgets/glyphs.h"

#include "ui/moments/moments_font.h"

namespace fenk::ui::moments {

using fenk::moments::Moments;

namespace {
constexpr int kLoadMoreZone = 600;
}  // namespace

TimelineView::TimelineView(PostList& list, MomentsHost& host, TimelineActions actions, bool withHeader,
                           QWidget* parent)
    : PaintedList(parent), list_(list), host_(host), actions_(std::move(actions)), headerRows_(withHeader ? 2 : 0) {
    setObjectName("momentsTimeline");
    avatars_ = new AvatarPainter([this] { viewport()->update(); }, this);
    images_ = new MomentImages([this] { viewport()->update(); }, this);
    emptyText = i18n::t("app.moments.feedPage.empty");
    connect(&list_, &PostList::reloaded, this, [this] { tiles_.clear(); });
    connect(&list_, &PostList::changed, this, [this](int index) { listChanged(index); });
    // A further page: only its rows are added; the footer follows the state.
    connect(&list_, &PostList::appended, this, [this](int first, int n) { rowsInserted(postRow(first), n); });
    connect(&list_, &PostList::stateChanged, this, [this] { rowResized(rowCount() - 1); });
    auto& store = Moments::I();
    store.peopleTick.watch(this, [this](int) {
        tiles_.clear();
        relayoutRows();
    });
    store.unread.watch(this, [this](qint64) {
        if (headerRows_ > 1) rowResized(1);
    });
    store.latestActor.watch(this, [this](const std::optional<QString>&) { viewport()->update(); });
    store.settings.watch(this, [this](const fenk::moments::MomentSettings&) { viewport()->update(); });
    host_.menuFor.watch(this, [this, open = std::optional<QString>()](const std::optional<QString>& now) mutable {
        if (open) retile(*open);
        if (now) retile(*now);
        open = now;
    });
    relayoutRows();
}

bool TimelineView::dark() const {
    return themes().brightness() == Brightness::Dark;
}

int TimelineView::rowCount() const {
    return headerRows_ + int(list_.posts().size()) + 1;
}

TileInput TimelineView::inputFor(const MomentPost& post) const {
    TileInput in;
    in.me = chats::im().userID.get().value_or(QString());
    in.expanded = expanded_.contains(post.id);
    in.menuOpen = host_.menuFor.get() == post.id;
    in.dark = dark();
    in.nameOf = [](const QString& id) { return Moments::I().nameOf(id); };
    return in;
}

const TileLayout& TimelineView::tile(int index, int width) const {
    const MomentPost& post = list_.posts()[index];
    Tile& t = tiles_[post.id];
    const TileInput in = inputFor(post);
    const int tick = Moments::I().peopleTick.get();
    if (!t.fresh || t.width != width || t.peopleTick != tick || t.dark != in.dark || t.menuOpen != in.menuOpen ||
        t.expanded != in.expanded) {
        t.layout = layoutTile(post, width, in);
        t.width = width;
        t.peopleTick = tick;
        t.dark = in.dark;
        t.menuOpen = in.menuOpen;
        t.expanded = in.expanded;
        t.fresh = true;
    }
    return t.layout;
}

std::optional<TileLayout> TimelineView::tileOf(const QString& postID) {
    const int at = list_.indexOf(postID);
    if (at < 0) return std::nullopt;
    return tile(at, viewport()->width());
}

QPoint TimelineView::pointIn(const QString& postID, const QRect& inTile) {
    const int at = list_.indexOf(postID);
    if (at < 0) return {};
    scrollToRow(postRow(at));
    return rowRect(postRow(at)).topLeft() + inTile.center();
}

int TimelineView::coverHeight(int width) const {
    return coverHeaderHeight(width);
}

int TimelineView::pillHeight() const {
    return Moments::I().unread.get() >= 1 ? 40 + 10 : 0;
}

int TimelineView::footerHeight() const {
    if (list_.loading()) return 56;
    if (list_.error() && list_.posts().isEmpty()) return 96;
    if (!list_.loaded()) return 0;
    if (list_.posts().isEmpty()) return 120;
    return list_.next() ? 48 : 56;
}

int TimelineView::rowHeight(int row, int width) const {
    if (row < headerRows_) return row == 0 ? coverHeight(width) : row == 1 ? pillHeight() : lead_ ? lead_->height() : 0;
    const int index = row - headerRows_;
    if (index >= int(list_.posts().size())) return footerHeight();
    return tile(index, width).height + 1;
}

int TimelineView::estimatedRowHeight(int row, int width) const {
    const int index = row - headerRows_;
    if (index < 0 || index >= int(list_.posts().size())) return -1;
    const MomentPost& post = list_.posts()[index];
    const auto it = tiles_.constFind(post.id);
    if (it != tiles_.constEnd() && it->fresh && it->width == width) return it->layout.height + 1;
    int guess = 120;
    if (!post.text.isEmpty()) guess += 44;
    if (!post.media.isEmpty()) guess += post.media.size() == 1 ? 180 : ((std::min<int>(int(post.media.size()), 9) + 2) / 3) * 96;
    if (!post.likes.isEmpty() || !post.comments.isEmpty()) guess += 32 + 20 * int(post.comments.size());
    return guess;
}

void TimelineView::retile(const QString& postID) {
    const int at = list_.indexOf(postID);
    if (at < 0) return;
    tiles_.remove(postID);
    rowResized(postRow(at));
}

void TimelineView::listChanged(int index) {
    if (index >= 0) {
        if (index < list_.posts().size()) retile(list_.posts()[index].id);
        return;
    }
    relayoutRows();
}

void TimelineView::paintRow(QPainter& p, int row, const QRect& rect, RowState) {
    const Tg& tg = TgX::tg(this);
    if (row == 2 && row < headerRows_) {
        // The lead widget draws itself; follow the row when it moved.
        if (lead_ && lead_->geometry() != rect) QMetaObject::invokeMethod(this, [this] { placeLead(); }, Qt::QueuedConnection);
        return;
    }
    if (row < headerRows_) return row == 0 ? paintCover(p, rect) : paintPill(p, rect);
    const int index = row - headerRows_;
    if (index >= int(list_.posts().size())) return paintFooter(p, rect);
    const MomentPost& post = list_.posts()[index];
    TilePaint env;
    env.tg = &tg;
    env.dark = dark();
    env.avatars = avatars_;
    env.images = images_;
    env.faceOf = [](const QString& id) { return Moments::I().faceOf(id); };
    paintTile(p, tile(index, rect.width()), post, rect.topLeft(), env);
    p.fillRect(QRectF(rect.left(), rect.bottom() + 0.5, rect.width(), 0.5), tg.line);
}

void TimelineView::paintCover(QPainter& p, const QRect& rect) {
    TilePaint env;
    env.tg = &TgX::tg(this);
    env.avatars = avatars_;
    env.images = images_;
    paintCoverHeader(p, rect, chats::im().userID.get().value_or(QString()), Moments::I().settings.get().cover,
                     bool(actions_.onCover), env);
}

void TimelineView::paintPill(QPainter& p, const QRect& rect) {
    const qint64 unread = Moments::I().unread.get();
    if (unread < 1) return;
    const QString text = i18n::t("moments.newMessages", {{"n", unread}});
    p.setFont(momentsFont(14));
    const int w = 6 + 28 + 10 + QFontMetrics(p.font()).horizontalAdvance(text) + 14;
    const QRect pill(rect.center().x() - w / 2, rect.top(), w, 40);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF4C4C4C));
    p.drawRoundedRect(pill, 6, 6);
    const QRect face(pill.left() + 6, pill.top() + 6, 28, 28);
    if (const auto actor = Moments::I().latestActor.get())
        avatars_->paint(p, face, *actor, Moments::I().nameOf(*actor), Moments::I().faceOf(*actor));
    else
        paintGlyph(p, Glyph::mutedBell, face, Qt::white);
    p.setPen(Qt::white);
    p.drawText(pill.adjusted(6 + 28 + 10, 0, -14, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
}

void TimelineView::paintFooter(QPainter& p, const QRect& rect) {
    const Tg& tg = TgX::tg(this);
    p.setFont(momentsFont(13));
    p.setPen(tg.textMuted);
    retryRect_ = {};
    if (list_.loading()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(tg.accent, 2.5));
        p.drawArc(QRectF(rect.center().x() - 11, rect.center().y() - 11, 22, 22), 90 * 16, 270 * 16);
    } else if (list_.error() && list_.posts().isEmpty()) {
        p.drawText(rect.adjusted(16, 12, -16, -48), Qt::AlignCenter | Qt::TextWordWrap, *list_.error());
        const QString retry = i18n::t("common.retry");
        const int w = QFontMetrics(p.font()).horizontalAdvance(retry) + 24;
        retryRect_ = QRect(rect.center().x() - w / 2, rect.bottom() - 44, w, 32);
        p.setPen(tg.accent);
        p.drawText(retryRect_, Qt::AlignCenter, retry);
    } else if (!list_.loaded() || list_.next()) {
        // nothing, or room for the next page
    } else if (list_.posts().isEmpty()) {
        p.drawText(rect, Qt::AlignCenter, emptyText.isEmpty() ? i18n::t("app.moments.widgets.emptyDefault") : emptyText);
    } else {
        p.drawText(rect, Qt::AlignCenter, i18n::t("app.moments.widgets.noMore"));
    }
}

void TimelineView::setLead(QWidget* lead) {
    if (headerRows_ < 2 || lead_ || !lead) return;
    lead_ = lead;
    lead->setParent(viewport());
    headerRows_ = 3;
    relayoutRows();
    placeLead();
    lead->show();
}

void TimelineView::placeLead() {
    if (!lead_) return;
    const QRect at = rowRect(2);
    lead_->setGeometry(at.left(), at.top(), viewport()->width(), lead_->height());
}

void TimelineView::resizeEvent(QResizeEvent* event) {
    PaintedList::resizeEvent(event);
    placeLead();
}

void TimelineView::scrollContentsBy(int dx, int dy) {
    PaintedList::scrollContentsBy(dx, dy);
    placeLead();
    host_.menuFor.set(std::nullopt);
    auto* bar = verticalScrollBar();
    if (std::max(0, bar->maximum() - bar->value()) < kLoadMoreZone) list_.more();
}

void TimelineView::mouseMoveEvent(QMouseEvent* event) {
    PaintedList::mouseMoveEvent(event);
    const QPoint pos = event->position().toPoint();
    const int row = rowAt(pos.y());
    bool hand = false;
    const int index = row - headerRows_;
    if (row >= 0 && row < headerRows_ && (row == 0 || pillHeight() > 0)) {
        hand = true;
    } else if (index >= 0 && index < int(list_.posts().size())) {
        const auto hit = hitTile(tile(index, viewport()->width()), list_.posts()[index], pos - rowRect(row).topLeft());
        hand = hit.kind != TileHit::none && hit.kind != TileHit::text;
    } else if (retryRect_.contains(pos)) {
        hand = true;
    }
    viewport()->setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TimelineView::mousePressEvent(QMouseEvent* event) {
    pressRow_ = rowAt(event->position().toPoint().y());
    PaintedList::mousePressEvent(event);
}

void TimelineView::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const int row = rowAt(pos.y());
    const bool click = event->button() == Qt::LeftButton && row >= 0 && row == std::exchange(pressRow_, -1);
    PaintedList::mouseReleaseEvent(event);
    if (!click) return;
    const int index = row - headerRows_;
    if (row < headerRows_) return clickHeader(row, pos - rowRect(row).topLeft(), rowRect(row));
    if (index < int(list_.posts().size())) return clickPost(index, pos - rowRect(row).topLeft());
    if (retryRect_.contains(pos)) {
        list_.refresh();
        return;
    }
    host_.menuFor.set(std::nullopt);
    if (host_.target.get()) host_.target.set(std::nullopt);
}

void TimelineView::clickHeader(int row, QPoint local, const QRect& rect) {
    if (row == 1) {
        if (pillHeight() > 0 && actions_.onInbox) actions_.onInbox();
        return;
    }
    const int h = rect.height() - 44;
    const QRect avatar = coverAvatarRect(QRect(QPoint(0, 0), rect.size()));
    if (avatar.contains(local)) {
        if (actions_.onAvatar) actions_.onAvatar();
    } else if (local.y() < h) {
        if (actions_.onCover) actions_.onCover();
    }
}

void TimelineView::clickPost(int index, QPoint local) {
    const MomentPost post = list_.posts()[index];
    const TileHit hit = hitTile(tile(index, viewport()->width()), post, local);
    const QString me = chats::im().userID.get().value_or(QString());
    const QPointer<QWidget> self(this);
    switch (hit.kind) {
    case TileHit::avatar:
    case TileHit::name:
        if (actions_.openProfile) actions_.openProfile(post.author);
        return;
    case TileHit::liker:
        if (actions_.openProfile && hit.index < post.likes.size()) actions_.openProfile(post.likes[hit.index].user);
        return;
    case TileHit::expand:
        if (expanded_.contains(post.id))
            expanded_.remove(post.id);
        else
            expanded_.insert(post.id);
        retile(post.id);
        return;
    case TileHit::media:
        if (actions_.openMedia) actions_.openMedia(post, hit.index);
        return;
    case TileHit::remove:
        deletePost(self, post);
        return;
    case TileHit::more:
        host_.menuFor.set(host_.menuFor.get() == post.id ? std::nullopt : std::optional<QString>(post.id));
        return;
    case TileHit::like:
        host_.menuFor.set(std::nullopt);
        toggleLike(self, post);
        return;
    case TileHit::comment:
        host_.menuFor.set(std::nullopt);
        host_.target.set(CommentTarget::make(post));
        return;
    case TileHit::commentRow: {
        const auto& comment = post.comments[hit.index];
        if (isSending(comment)) return;
        if (comment.user == me)
            deleteComment(self, post, comment);
        else
            host_.target.set(CommentTarget::make(post, comment));
        return;
    }
    default:
        host_.menuFor.set(std::nullopt);
        if (host_.target.get()) host_.target.set(std::nullopt);
        return;
    }
}

void TimelineView::contextMenuEvent(QContextMenuEvent* event) {
    // A right click is this desktop's long press.
    const int row = rowAt(event->pos().y());
    const int index = row - headerRows_;
    if (row < headerRows_ || index >= int(list_.posts().size())) return;
    const MomentPost post = list_.posts()[index];
    const TileHit hit = hitTile(tile(index, viewport()->width()), post, event->pos() - rowRect(row).topLeft());
    const std::optional<QString> me = chats::im().userID.get();
    if (hit.kind == TileHit::commentRow) {
        const auto& comment = post.comments[hit.index];
        if (!isSending(comment) && fenk::moments::canDeleteComment(post, comment, me)) {
            deleteComment(QPointer<QWidget>(this), post, comment);
            return;
        }
        QApplication::clipboard()->setText(comment.text);
        common::toast(this, i18n::t("common.copied"));
    } else if (hit.kind == TileHit::text) {
        QApplication::clipboard()->setText(post.text);
        common::toast(this, i18n::t("common.copied"));
    }
}

}  // namespace fenk::ui::moments

#include "moc_timeline_view.cpp"
