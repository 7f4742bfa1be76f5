/*
 * Shows one person's posts as an album, painted row by row: the cover, an optional link row, posts
 * grouped by albumRows(), a note and a footer. AlbumPage owns the PostList that fetches pages and
 * the AlbumView that draws them; signals from the list make the view regroup and lay out again.
 * Heights, painting and clicks use the same row numbering and the same entry rectangles, so a
 * change to one must be made in the others. A real widget, the shelf, floats over the lower part
 * of the cover row and is moved along by hand.
 */
#include "ui/moments/album_page.h"

#include "ui/feed/collection_shelf.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

#include "api/biz_api.h"
#include "engine/clock.h"
#include "im/moments/moments_store.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chats/chats_env.h"
#include "ui/kit/navigator.h"
#include "util/json_safe.h"
#include "ui/moments/detail_page.h"
#include "ui/moments/following_page.h"
#include "ui/moments/moment_images.h"
#include "ui/moments/moments_pages.h"
#include "ui/moments/post_list.h"
#include "ui/moments/post_tile.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/avatar_painter.h"

#include "ui/moments/moments_font.h"

namespace fenk::ui::moments {

using fenk::moments::Moments;

// Starts at 26 px beside a small part or 22 px alone and shrinks by one until the large part fits
// the column. At 12 px it stops, even if the text is still wider; the small part is not measured.
QFont albumLabelFont(const QString& large, bool withSmall, int columnWidth) {
    int px = withSmall ? 26 : 22;
    QFont f = momentsFont(px, QFont::Bold);
    while (px > 12 && QFontMetrics(f).horizontalAdvance(large) > columnWidth) f = momentsFont(--px, QFont::Bold);
    return f;
}

namespace {
constexpr int kAlbumLabel = 72, kAlbumSquare = 72, kAlbumPad = 16;
// The post's pictures in a 72 x 72 square: one, two side by side, one and two
// stacked, or two rows of two.
void paintSquare(QPainter& p, const QRect& box, const MomentPost& post, MomentImages& images, const Tg& tg) {
    const auto& m = post.media;
    // Two halves and the gap fill the square exactly: 35 + 2 + 35 = 72.
    const int half = (kAlbumSquare - 2) / 2;
    QList<QRect> cells;
    if (m.size() == 1) cells = {box};
    else if (m.size() == 2) cells = {QRect(box.left(), box.top(), half, kAlbumSquare), QRect(box.left() + half + 2, box.top(), half, kAlbumSquare)};
    else if (m.size() == 3)
        cells = {QRect(box.left(), box.top(), half, kAlbumSquare), QRect(box.left() + half + 2, box.top(), half, half),
                 QRect(box.left() + half + 2, box.top() + half + 2, half, half)};
    else
        for (int i = 0; i < 4; ++i) cells << QRect(box.left() + (i % 2) * (half + 2), box.top() + (i / 2) * (half + 2), half, half);
    // Bounded by both counts: a fifth picture has no cell, and a post without pictures, which got
    // four cells above, paints none.
    for (int i = 0; i < cells.size() && i < m.size(); ++i) images.paint(p, cells[i], m[i].cover(), tg.line, tg.textMuted);
    // Only the first item is asked, so a video further back gets no ring.
    if (!m.isEmpty() && m.first().isVideo()) {
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(box.center() - QPointF(14, 14), QSizeF(28, 28)));
    }
}
// "Following": a heart outline, the title and a chevron.
void paintFollowingRow(QPainter& p, const QRect& rect, const Tg& tg) {
    const QRectF heart(rect.left() + kAlbumPad, rect.center().y() - 10, 20, 20);
    QPainterPath path;
    path.moveTo(heart.center().x(), heart.bottom() - 2);
    path.cubicTo(heart.left() - 4, heart.top() + 8, heart.left() + 4, heart.top() - 4, heart.center().x(), heart.top() + 5);
    path.cubicTo(heart.right() - 4, heart.top() - 4, heart.right() + 4, heart.top() + 8, heart.center().x(), heart.bottom() - 2);
    p.setPen(QPen(tg.textMain, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setFont(momentsFont(16));
    p.drawText(QRect(int(heart.right()) + 14, rect.top(), rect.width() - 100, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
               i18n::t("feed.me.following"));
    p.setPen(QPen(tg.textMuted, 1.6));
    const QPointF tip(rect.right() - kAlbumPad - 4, rect.center().y());
    p.drawPolyline(QPolygonF({tip + QPointF(-5, -6), tip, tip + QPointF(-5, 6)}));
    // QRect::bottom() is the last pixel row inside the rectangle, so starting half a pixel below
    // its top keeps the hairline within this row.
    p.fillRect(QRectF(rect.left() + kAlbumPad, rect.bottom() + 0.5, rect.width() - 2 * kAlbumPad, 0.5), tg.line);
}
}  // namespace

AlbumView::AlbumView(QString userID, PostList& list, bool fromMeTab, QWidget* parent)
    : PaintedList(parent), userID_(std::move(userID)), list_(list), fromMeTab_(fromMeTab) {
    setObjectName("momentsAlbum");
    avatars_ = new AvatarPainter([this] { viewport()->update(); }, this);
    images_ = new MomentImages([this] { viewport()->update(); }, this);
    connect(&list_, &PostList::changed, this, [this] { regroup(); });
    connect(&list_, &PostList::appended, this, [this] { regroup(); });
    connect(&list_, &PostList::stateChanged, this, [this] { regroup(); });
    Moments::I().settings.watch(this, [this](const fenk::moments::MomentSettings&) { viewport()->update(); });
    Moments::I().peopleTick.watch(this, [this](int) { viewport()->update(); });
    // The list may already hold posts, and no signal will come for those.
    regroup();
}

// Compared afresh at each call, so nothing has to be updated when the signed-in id changes.
bool AlbumView::own() const {
    return chats::im().userID.get() == userID_;
}

// The rows hold index ranges into list_.posts(), not posts, so they must be rebuilt whenever the
// posts change and before anything is painted from them. The current time is passed along because
// the grouping depends on it.
void AlbumView::regroup() {
    rows_ = albumRows(list_.posts(), Clock::I().now(), own());
    relayoutRows();
}

// Waits for the last page: while next() still holds a cursor, more posts may follow and the note
// would stand in the middle.
bool AlbumView::strangerNote() const {
    return !own() && !Moments::I().isFriend(userID_) && !list_.posts().isEmpty() && !list_.next();
}

// Note and footer are always counted and take height 0 when they have nothing to show, which keeps
// the numbering simple. With lead() at 2 and five groups there are nine rows: 0 and 1 lead, 2 to 6
// are groups, 7 is the note and 8 the footer.
int AlbumView::rowCount() const {
    return lead() + int(rows_.size()) + 2;  // cover, following, rows, stranger note, footer
}

int AlbumView::entryHeight(int postIndex, int width) const {
    const MomentPost& post = list_.posts()[postIndex];
    if (!post.media.isEmpty()) return kAlbumSquare;
    const QFontMetrics fm(momentsFont(15));
    // Must match the text width paintRow() uses: at a width of 400, entries() gives a box of 296
    // and the 8 px inset on both sides leaves 280, the same as 400 - 32 - 72 - 16 here. Otherwise
    // lines would wrap differently from what was measured.
    const int w = std::max(40, width - 2 * kAlbumPad - kAlbumLabel - 16);
    const QRect text = fm.boundingRect(QRect(0, 0, w, fm.lineSpacing() * 3), Qt::TextWordWrap, post.text);
    // At most three lines count; the 16 is the inset above and below. With 18 px lines, one line
    // gives 34 and a long text 70.
    return std::min(text.height(), fm.lineSpacing() * 3) + 16;
}

int AlbumView::underCoverHeight() const {
    // isHidden() concerns the view's own state, so a shown shelf keeps its height while the page
    // around it is off screen.
    return underCover_ && !underCover_->isHidden() ? underCover_->sizeHint().height() : 0;
}

void AlbumView::setUnderCover(QWidget* view) {
    underCover_ = view;
    view->setParent(viewport());
    view->installEventFilter(this);
    // The row is measured again before the view is placed, since placeUnderCover() reads the new
    // rectangle of row 0.
    rowResized(0);
    placeUnderCover();
}

void AlbumView::placeUnderCover() {
    if (!underCover_) return;
    const QRect cover = rowRect(0);
    const int h = underCoverHeight();
    // Aligned to the bottom of the cover row: with a row 400 high at the top of the viewport and a
    // shelf of 100, bottom() is 399 and the shelf starts at 300.
    underCover_->setGeometry(0, cover.bottom() + 1 - h, viewport()->width(), h);
}

bool AlbumView::eventFilter(QObject* watched, QEvent* event) {
    // These three events can change underCoverHeight(), which is part of row 0. The event is only
    // observed and still goes on to the base class.
    if (watched == underCover_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide ||
                                   event->type() == QEvent::LayoutRequest)) {
        rowResized(0);
        placeUnderCover();
    }
    return PaintedList::eventFilter(watched, event);
}

void AlbumView::resizeEvent(QResizeEvent* event) {
    // The base class goes first so that rowRect(0) already reflects the new width.
    PaintedList::resizeEvent(event);
    placeUnderCover();
}

int AlbumView::rowHeight(int row, int width) const {
    if (row == 0) return coverHeaderHeight(width) + underCoverHeight();
    if (row < lead()) return 52;
    const int at = row - lead();
    if (at < rows_.size()) {
        const AlbumRow& r = rows_[at];
        if (r.kind == AlbumRow::year) return 20 + 34;
        // The same sum as a day with one picture: 12 above, the 72 square, 8 after it and 12
        // below, 104 in all.
        if (r.kind == AlbumRow::today) return 12 + kAlbumSquare + 8 + 12;
        // Mirrors the steps in entries(): 12 above and below, 8 after each entry. A picture post
        // of 72 and a one-line text of 34 make 24 + 80 + 42 = 146.
        int h = 24;
        for (int i = r.first; i < r.first + r.count; ++i) h += entryHeight(i, width) + 8;
        return h;
    }
    if (at == rows_.size()) return strangerNote() ? 40 : 0;
    // The order of these tests goes with the footer branches in paintRow(). With more pages to
    // come the row is just 48 px of empty space.
    if (list_.loading()) return 56;
    if (list_.error() && list_.posts().isEmpty()) return 80;
    if (!list_.loaded()) return 0;
    if (list_.posts().isEmpty()) return own() ? 24 : 80;
    return list_.next() ? 48 : 24;
}

// The one source of entry rectangles for painting, clicks and entryRect(). They come in the
// coordinates of the given row rectangle, in post order, so box k belongs to post row.first + k.
QList<QRect> AlbumView::entries(const AlbumRow& row, const QRect& rect) const {
    QList<QRect> out;
    int y = rect.top() + 12;
    const int x = rect.left() + kAlbumPad + kAlbumLabel;
    const int w = rect.width() - 2 * kAlbumPad - kAlbumLabel;
    if (row.kind == AlbumRow::today) return {QRect(x, y, kAlbumSquare, kAlbumSquare)};
    for (int i = row.first; i < row.first + row.count; ++i) {
        const int h = entryHeight(i, rect.width());
        out << QRect(x, y, w, h);
        y += h + 8;
    }
    return out;
}

// Scrolls as a side effect. The rectangle is computed after the scroll and holds only until the
// next one; a post that is in no day row gives a null rectangle without scrolling.
QRect AlbumView::entryRect(int postIndex) {
    for (int r = 0; r < rows_.size(); ++r) {
        const AlbumRow& row = rows_[r];
        if (row.kind != AlbumRow::day || postIndex < row.first || postIndex >= row.first + row.count) continue;
        scrollToRow(r + lead());
        return entries(row, rowRect(r + lead())).value(postIndex - row.first);
    }
    return {};
}

void AlbumView::paintRow(QPainter& p, int row, const QRect& rect, RowState) {
    const Tg& tg = TgX::tg(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (row == 0) {
        TilePaint env;
        env.tg = &tg;
        env.avatars = avatars_;
        env.images = images_;
        // The shelf's height is taken off so that the header is painted above it, not beneath it.
        // The owner's cover comes from the live settings; another person's is the one the page
        // stored from the first reply.
        paintCoverHeader(p, rect.adjusted(0, 0, 0, -underCoverHeight()), userID_,
                         own() ? Moments::I().settings.get().cover : cover, own(), env);
        return;
    }
    if (row < lead()) {
        paintFollowingRow(p, rect, tg);
        return;
    }
    const int at = row - lead();
    if (at < rows_.size()) {
        const AlbumRow& r = rows_[at];
        if (r.kind == AlbumRow::year) {
            p.setFont(momentsFont(22, QFont::Bold));
            p.setPen(tg.textMain);
            p.drawText(rect.adjusted(kAlbumPad, 20, -kAlbumPad, 0), Qt::AlignLeft | Qt::AlignVCenter, r.large);
            return;
        }
        // The day's label: large part bold, the small part after a space.
        p.setFont(albumLabelFont(r.large, !r.small.isEmpty(), kAlbumLabel));
        p.setPen(tg.textMain);
        const QRect label(rect.left() + kAlbumPad, rect.top() + 8, kAlbumLabel, 36);
        p.drawText(label, Qt::AlignLeft | Qt::AlignTop, r.large);
        if (!r.small.isEmpty()) {
            // Measured before the font changes: the small part has to start after the large text
            // and a space in the large font. The 12 px shift then lowers it.
            const int w = QFontMetrics(p.font()).horizontalAdvance(r.large + QLatin1Char(' '));
            p.setFont(momentsFont(12));
            p.drawText(label.adjusted(w, 12, 0, 0), Qt::AlignLeft | Qt::AlignTop, r.small);
        }
        const auto boxes = entries(r, rect);
        if (r.kind == AlbumRow::today) {
            p.fillRect(boxes.first(), tg.fill);
            p.setPen(QPen(tg.textMuted, 1.6));
            const QRectF cam(boxes.first().center() - QPointF(13, 9), QSizeF(26, 18));
            p.drawRoundedRect(cam, 3, 3);
            p.drawEllipse(cam.center(), 5, 5);
            return;
        }
        for (int k = 0; k < boxes.size(); ++k) {
            const MomentPost& post = list_.posts()[r.first + k];
            const QRect box = boxes[k];
            if (post.media.isEmpty()) {
                p.fillRect(box, tg.fill);
                p.setFont(momentsFont(15));
                p.setPen(tg.textMain);
                p.drawText(box.adjusted(8, 8, -8, -8), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, post.text);
                continue;
            }
            paintSquare(p, QRect(box.topLeft(), QSize(kAlbumSquare, kAlbumSquare)), post, *images_, tg);
            const QRect side = box.adjusted(kAlbumSquare + 8, 0, 0, 0);
            // Text and caption share the 72 px height. The text may take 54, which puts y at top +
            // 55, just where the caption's limit of side.bottom() - 16 lies, so the two do not
            // overlap even at full length.
            int y = side.top();
            if (!post.text.isEmpty()) {
                p.setFont(momentsFont(15));
                p.setPen(tg.textMain);
                const QFontMetrics fm(p.font());
                const QRect text(side.left(), y, side.width(), std::min(fm.lineSpacing() * 3, side.height() - 18));
                p.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, post.text);
                y = text.bottom() + 2;
            }
            // A single picture needs no caption; a video first gets its kind, several pictures get
            // their count.
            if (post.media.size() > 1 || post.media.first().isVideo()) {
                p.setFont(momentsFont(12));
                p.setPen(tg.textMuted);
                p.drawText(QRect(side.left(), std::min(y, side.bottom() - 16), side.width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
                           post.media.first().isVideo() ? i18n::t("favorites.kindVideo")
                                                        : i18n::t("app.moments.albumPage.count", {{"n", post.media.size()}}));
            }
        }
        return;
    }
    p.setFont(momentsFont(13));
    p.setPen(tg.textMuted);
    if (at == rows_.size()) {
        if (strangerNote()) p.drawText(rect, Qt::AlignCenter, i18n::t("app.moments.albumPage.strangerTen"));
        return;
    }
    // Loading hides any older message, and an error is shown only when there are no posts to show
    // instead. An empty album of one's own gets no text.
    if (list_.loading()) {
        p.setPen(QPen(tg.accent, 2.5));
        p.drawArc(QRectF(rect.center().x() - 11, rect.center().y() - 11, 22, 22), 90 * 16, 270 * 16);
    } else if (list_.error() && list_.posts().isEmpty()) {
        p.drawText(rect, Qt::AlignCenter | Qt::TextWordWrap, *list_.error());
    } else if (list_.loaded() && list_.posts().isEmpty() && !own()) {
        p.drawText(rect, Qt::AlignCenter, i18n::t("app.moments.albumPage.empty"));
    } else if (list_.loaded() && !list_.next() && !list_.posts().isEmpty()) {
        p.drawText(rect, Qt::AlignCenter, i18n::t("app.moments.widgets.noMore"));
    }
}

void AlbumView::mouseReleaseEvent(QMouseEvent* event) {
    PaintedList::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QPoint pos = event->position().toPoint();
    const int row = rowAt(pos.y());
    if (row == 0) {
        // The same reduced rectangle as in paintRow(), so a release beside the shelf's content
        // does not count as a click on the cover.
        const QRect rect = rowRect(0).adjusted(0, 0, 0, -underCoverHeight());
        if (!rect.contains(pos)) return;
        // The avatar is tested first because it lies on the cover. Only the owner can change the
        // cover, and its lowest 44 px or so do not react.
        if (coverAvatarRect(rect).contains(pos))
            openProfile(this, userID_);
        else if (own() && pos.y() < rect.bottom() - 44)
            changeCover(QPointer<QWidget>(this));
        return;
    }
    if (row >= 1 && row < lead()) {
        if (auto* nav = Navigator::of(this)) nav->push(new FollowingPage);
        return;
    }
    const int at = row - lead();
    // Drops clicks on the note and the footer, which lie past the last group, and on no row at
    // all.
    if (at < 0 || at >= rows_.size()) return;
    const AlbumRow& r = rows_[at];
    const auto boxes = entries(r, rowRect(row));
    for (int k = 0; k < boxes.size(); ++k) {
        if (!boxes[k].contains(pos)) continue;
        if (r.kind == AlbumRow::today) {
            startCompose(QPointer<QWidget>(this));
        } else {
            // The detail page is given the post itself along with its id, taken as a copy from the
            // list.
            const MomentPost post = list_.posts()[r.first + k];
            if (auto* nav = Navigator::of(this)) nav->push(new MomentDetailPage(post.id, post));
        }
        return;
    }
}

void AlbumView::scrollContentsBy(int dx, int dy) {
    PaintedList::scrollContentsBy(dx, dy);
    // The shelf is not a painted row, so it has to be put back over row 0 after each scroll.
    placeUnderCover();
    auto* bar = verticalScrollBar();
    // Asks for the next page before the end is reached: with a maximum of 2000, a value of 1401
    // leaves 599 and triggers it, 1400 does not. It is asked again at each scroll step within that
    // range.
    if (std::max(0, bar->maximum() - bar->value()) < 600) list_.more();
}

AlbumPage::AlbumPage(QString userID, bool fromMeTab, QWidget* parent)
    : Page({}, "bg", parent), userID_(std::move(userID)) {
    setObjectName("momentsAlbumPage");
    const QString owner = userID_;
    // The first callback fetches one page of posts after the given cursor; the second answers
    // whether a post was written by this album's owner.
    list_ = new PostList(
        [self = QPointer<AlbumPage>(this), owner](std::optional<QString> cursor) -> QCoro::Task<fenk::ui::moments::PostPage> {
            auto job = chats::im().biz().momentsOf(owner, cursor);
            const Json reply = co_await job;
            // Only a request without a cursor, the one for the first page, sets the cover; later
            // pages leave it untouched.
            if (!cursor && self) self->view_->cover = QString::fromStdString(jsafe::text(reply, "cover"));
            co_return readPostPage(reply);
        },
        [owner](const MomentPost& post) { return post.author == owner; }, this);
    view_ = new AlbumView(userID_, *list_, fromMeTab, body());
    bodyLayout()->addWidget(view_);
    // Set after the view has joined the layout; setUnderCover() makes the shelf a child of the
    // viewport.
    view_->setUnderCover(new fenk::ui::feed::CollectionShelf(userID_));
    const auto title = [this] {
        setTitle(chats::im().userID.get() == userID_ ? i18n::t("app.moments.albumPage.mine") : Moments::I().nameOf(userID_));
    };
    // The name may become known only later, so the title is worked out again at each tick. The
    // watch is in place before ensurePeople() is called, so a tick caused by it is not missed.
    Moments::I().peopleTick.watch(this, [title](int) { title(); });
    title();
    if (chats::im().userID.get() == userID_) addBarAction(makeMenuButton(this, false));
    Moments::I().ensurePeople({userID_});
    // Comes last: the fetch writes to view_, and the view must be connected to the list before its
    // signals arrive.
    list_->refresh();
}

// Does nothing for an empty id or when context is under no Navigator.
void openAlbum(QWidget* context, const QString& userID) {
    if (userID.isEmpty()) return;
    if (auto* nav = Navigator::of(context)) nav->push(new AlbumPage(userID));
}

}  // namespace fenk::ui::moments

#include "moc_album_page.cpp"
